#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/date_time.h"

namespace engine_link {

// A file of the listing as the lists show it: its name's bytes, and its size and time where the
// listing gives them in its form ("ByteSize"n, "DateTimeStamp"n).
struct ListedEntry
{
    std::string name;
    std::optional<std::uint64_t> byteSize;
    std::optional<basics::DateTime> modified; // local time

    friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};

// What the poll tick and the Refresh button need from the window.
class WindowPort
{
  public:
    virtual ~WindowPort() = default;

    // Databank name of the return databank, as start-up read it.
    virtual std::string returnFilePath() const = 0;
    // The remote directory of the listing on show; paths of later clicks are built from it.
    virtual void setCurrentRemoteDir(const std::string& directory) = 0;

    // The Remote pane's two lists, RFileList (files) and RDirList (directories). Emptying or filling
    // them must not raise their click handling.
    virtual int remoteFileCount() const = 0;
    virtual int remoteDirectoryCount() const = 0;
    virtual void clearRemoteFiles() = 0;
    virtual void clearRemoteDirectories() = 0;
    // Appends entries after the list's last entry, all in one go, in the order they came.
    virtual void appendRemoteFiles(const std::vector<ListedEntry>& files) = 0;
    virtual void appendRemoteDirectories(const std::vector<std::string>& names) = 0;
    // The whole listing is in the lists: the time to put them in the order they are shown in.
    virtual void remoteListsFilled() {}

    // A modal message box chosen by a Windows message-box style number; gives the Windows number of
    // the button that closed it (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
    virtual int showMessage(const std::string& text, std::int32_t style, const std::string& title) = 0;
    // One line of the program log; the window ends it with CR LF.
    virtual void log(std::string_view line) = 0;
    // Lets the window system handle what is pending, once.
    virtual void processEvents() = 0;
    // Whether the window has gone so long without handling its events (about a frame, 16 ms) that
    // it should be let catch up now, lest clicks wait and the lists look frozen.
    virtual bool eventsDue() = 0;

    // The status bar: the node and directory of the listing a refresh shows, and how far it has
    // filled the lists (shown of total entries, total UnknownTotal while the listing is still read;
    // shown reaches total when it is done).
    virtual void showListingPlace(const std::string& /*node*/, const std::string& /*directory*/) {}
    // Whether the lists stand empty because another node was picked and its listing has not come
    // yet: empty lists then ask for no refresh, which would bring back the node left.
    virtual bool listingAwaited() const { return false; }
    // A step of the tick failed (a flag it could not set): text says which and why, for the user.
    virtual void tellFailure(const std::string& /*text*/) {}
    virtual void showFillProgress(std::int64_t /*shown*/, std::int64_t /*total*/) {}
};

// A number as the program log writes it, here and in the window's own handlers: the place of the
// sign (a blank, or "-"), the digits, and one blank after them: " 1 ", "-3 ".
inline std::string logNumber(std::int64_t number)
{
    return (number < 0 ? "" : " ") + std::to_string(number) + " ";
}

} // namespace engine_link

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace databank {
class Data;
}

namespace protocol {

// The return databank ("VORN_MOX_Return" of the location databank): the engine's answers to the
// window, a listing and a message box, with the flags of the handshake between the two.
namespace return_key {
// The listing, written by the engine. The numbered keys run from 1; an empty "File"n ends it.
inline constexpr const char* CurrentNode = "CurrentNode";     // the node listed (the engine's own)
inline constexpr const char* CurrentDir = "CurrentDir";       // the directory listed
inline constexpr const char* File = "File";                   // + n: an entry's name
inline constexpr const char* IsADir = "IsADir";               // + n: "Yes" for a directory, "No" for a file
inline constexpr const char* ByteSize = "ByteSize";           // + n: the size in bytes
inline constexpr const char* DateTimeStamp = "DateTimeStamp"; // + n: "DD.MM.YYYY HH:MM:SS", local time
// The flags: "New" is set by the engine with each listing and cleared by the window once shown;
// "Old" is set by the window once it shows the listing and cleared to ask for it again.
inline constexpr const char* New = "New";
inline constexpr const char* Old = "Old";
// The message box, written by the engine ("MSGBOX" last) and cleared by the window once shown.
inline constexpr const char* MessageBox = "MSGBOX";
inline constexpr const char* MessageText = "MSGBOX_Text";
inline constexpr const char* MessageType = "MSGBOX_Type"; // a Windows message-box style number
inline constexpr const char* MessageTitle = "MSGBOX_Title";
// The compare of two folders: the engine sets "CompareFile" to the compare databank's path and then
// "CompareNew" = "Yes" once it is written whole; the window sets "CompareNew" = "No" once it read it.
inline constexpr const char* CompareFile = "CompareFile";
inline constexpr const char* CompareNew = "CompareNew";
} // namespace return_key

// The values of the flags and of "IsADir"n.
inline constexpr const char* Yes = "Yes";
inline constexpr const char* No = "No";

// Whether a flag says "Yes" (blanks and letter case do not count).
bool isYes(const std::string& flag);
// text as one databank line: each CR and LF becomes a blank.
std::string onOneLine(std::string text);

// One version of the listing in the return databank, as one reading of the whole file found it. The
// engine publishes each listing by putting a new file in place of the old one, so one reading never
// mixes two listings. A version grows line by line as its reading goes (ListingReading), so that the
// entries read first can be shown before the file is read whole.
class ListingVersion
{
  public:
    // Takes the file's next line (split as Data::ReadLines splits them).
    void add(std::string line);
    // Ends the reading. identity is what the file system recorded of the file the lines came from,
    // given only when its times had settled before the reading (FileSystem::timesSettled): then any
    // later change of the file shows in its metadata. readFrom, when given, is that file, held open
    // until release(): while it is, the file at the databank's path is that very file as long as its
    // inode and device say so (see stillReadFrom).
    void finish(std::optional<platform::FileStat> identity, std::shared_ptr<platform::File> readFrom);
    // Whether the lines added so far settle the listing's place ("CurrentNode" and "CurrentDir"), or
    // entry number's name, kind, size and time: their first entries are among them, so that no later
    // line can change what value() gives for them. A finished version settles everything.
    bool placeRead() const;
    bool entryRead(std::size_t number) const;

    // The value of key as Query finds it in this version: that of the first entry with the key
    // (trimmed, regardless of case), trimmed; empty when none has it.
    std::string value(const std::string& key) const;
    // value(stem + number), found without building the key: for going through the numbered
    // entries of a long listing.
    std::string value(const std::string& stem, std::size_t number) const;
    // Whether the databank name holds this version's listing now: the same listing lines
    // (ReturnWriter::isListingLine), "New" and blank lines aside, in the same order. The flags and
    // the message box may differ. Reads no further than the first line that tells them apart.
    bool heldBy(databank::Data& data, const std::string& name) const;
    // Whether the file's metadata now shows the very file this version was read from, unchanged
    // since: always false for a version read while the file's times were unsettled.
    bool sameFileAs(const std::optional<platform::FileStat>& now) const;
    // Whether the file's metadata now shows the file this version was read from and still holds
    // open, at the length it had then. Its listing lines are then those read, whatever its times
    // say: the engine publishes each listing by putting a new file in place, and the writes that
    // change a file in place (Data::Set) change one flag's value within its room or append.
    bool stillReadFrom(const std::optional<platform::FileStat>& now) const;
    // Lets go of the file this version was read from.
    void release();
    // The serial n of the listed entry named name ("File"n = name), found as Data::SerialOf finds
    // it in a file holding these lines: the last entry whose key holds "File" and whose value is
    // name, both regardless of case, values trimmed; 0 when none is. Throws platform::Failure when
    // that key's number does not fit 32 bits.
    std::int32_t serialOf(const std::string& name) const;

  private:
    // Where a key's value stands: its line and its span there, blanks trimmed. The values stay in
    // the lines they came in, so that a listing of 100,000 entries costs no allocation per value.
    struct Place
    {
        std::size_t line = std::string::npos; // none: no entry has the key
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    // The upper-cased form of key, split as the listing numbers its entries.
    struct NumberedKey
    {
        std::string stem; // "FILE" of "FILE12"
        std::size_t number = 0;
    };
    // A key ending in a number without a leading zero that the lines could number ("FILE12" when
    // there are at least 12 lines): its stem and number. Keys numbered otherwise are kept whole, so
    // "FILE01" stays a key of its own, as Query sees it.
    std::optional<NumberedKey> numbered(const std::string& upperKey) const;
    // numbered() whatever the number of lines.
    static std::optional<NumberedKey> numberedForm(const std::string& upperKey);
    void keep(std::string upperKey, const Place& place);
    std::string textAt(const Place& place) const;

    // Indexes line index by its key.
    void index(std::size_t index);
    // Whether the key stem + number has its first entry among the lines added.
    bool read(const std::string& upperStem, std::size_t number) const;

    std::vector<std::string> m_lines;
    bool m_finished = false;
    // A numbered key came before there were as many lines as its number: it was kept whole, as a
    // file with as few lines keeps it, and the version is indexed again once finished.
    bool m_indexAgain = false;
    std::unordered_map<std::string, Place> m_values; // keys that numbered() does not split
    // By stem, then by number - 1.
    std::unordered_map<std::string, std::vector<Place>> m_numbered;
    std::vector<std::size_t> m_listingLines; // lines (indexes into m_lines) that tell listings apart
    std::optional<platform::FileStat> m_identity;
    std::shared_ptr<platform::File> m_readFrom;
    std::optional<platform::FileStat> m_readFromStat; // its metadata once the lines were read
};

// The window's side. Each member is one databank call and throws platform::Failure when it fails,
// so that the caller can run each as a step of its own.
class ReturnReader
{
  public:
    ReturnReader(databank::Data& data, std::string name);

    // Whether a message box waits to be shown ("MSGBOX" is "Yes").
    bool messageWaiting();
    // The waiting message box's text, style number and title, trimmed.
    std::string messageText();
    std::int32_t messageStyle();
    std::string messageTitle();
    // Marks the message box shown ("MSGBOX" = "No").
    void messageShown();

    // Whether the engine wrote a listing not yet shown ("New" is "Yes").
    bool listingNew();
    // Whether the window shows the listing in the databank ("Old" is "Yes").
    bool listingShown();
    void setListingNew(bool isNew);
    void setListingShown(bool shown);

    // The flags the window reads: messageWaiting(), listingNew() and listingShown().
    enum class Flag { MessageWaiting, ListingNew, ListingShown };
    // Reads flags in turn, giving each to take as its own member reads it and stopping after the
    // first for which take gives false; one databank call (Data::QueryEach), so that one pass over
    // the file serves them all where each would scan it. A failing read ends the call, thrown,
    // once the flags before it were given.
    void readFlags(std::span<const Flag> flags, const std::function<bool(Flag, bool)>& take);
    // The listing as it stands, read at once (ListingReading to the end), holding no file open.
    ListingVersion listing();
    // Runs work if the databank still holds version's listing, holding the databank's swap-file
    // guard from that look until work is done, so that no other writer comes between them and what
    // work writes describes that version. The file is read again only when neither its metadata nor
    // the file version still holds open (ListingVersion::stillReadFrom) can vouch that its listing
    // is unchanged since version was read. Gives whether work ran.
    bool whileListingIs(const ListingVersion& version, const std::function<void()>& work);

  private:
    databank::Data& m_data;
    std::string m_name;
};

// The metadata of the databank name's file, nothing when no ordinary file stands there.
std::optional<platform::FileStat> databankStat(databank::Data& data, const std::string& name);

// The local date and time of a moment (seconds since the epoch) as "DateTimeStamp"n gives it:
// "DD.MM.YYYY HH:MM:SS".
std::string dateTimeStamp(std::int64_t secondsSinceEpoch);
// The form of "DateTimeStamp"n (basics::dateTimeText).
inline constexpr const char* ListingStampForm = "DD.MM.YYYY hh:mm:ss";

// One entry of a listing as the engine writes it.
struct ListedEntry
{
    std::string name;
    bool isDirectory = false;
    std::uint64_t byteSize = 0;
    std::string dateTimeStamp; // "DD.MM.YYYY HH:MM:SS"
};

struct ListingAnswer
{
    std::string node;
    std::string directory; // "C:" or "C:\a\b"
    std::vector<ListedEntry> entries;
};

// The engine's side.
class ReturnWriter
{
  public:
    ReturnWriter(databank::Data& data, std::string name);

    // Writes a message box: its text, style and title through Set, then "MSGBOX" = "Yes". A line
    // break in the text or the title becomes a blank, since it would end the databank line.
    void writeMessageBox(const std::string& text, std::int32_t style, const std::string& title);
    // Whether the window has yet to show the message box written last ("MSGBOX" is "Yes"); the next
    // one waits until it has.
    bool messageWaiting();
    // Replaces the listing (every listing line, see isListingLine) with listing's lines after the
    // lines kept: "CurrentNode", "CurrentDir", "New" = "Yes" and the numbered entries; a databank
    // without "MSGBOX" gets "MSGBOX" = "No" before them.
    void writeListing(const ListingAnswer& listing);
    // The entries of a listing, handed one at a time to take, in the order listed.
    using ListedEntries = std::function<void(const std::function<void(const ListedEntry&)>& take)>;
    // writeListing with the entries written as they are handed over, so that a listing is never held
    // a second time as lines: the same bytes as writeListing of the same entries.
    void writeListing(const std::string& node, const std::string& directory, const ListedEntries& entries);

    // Tells the window that the compare databank at path holds a new compare: "CompareFile", then
    // "CompareNew" = "Yes".
    void announceCompare(const std::string& path);

    // The node and directory of the listing written last; empty when none was.
    std::string shownNode();
    std::string shownDirectory();

    // Whether a line belongs to a listing (and goes when the next listing is written): the keys
    // "CurrentNode", "CurrentDir", "New" and the numbered entry keys; blank lines go too.
    static bool isListingLine(const std::string& line);

  private:
    databank::Data& m_data;
    std::string m_name;
};

} // namespace protocol

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/said_once.h"
#include "engine_link/window_port.h"
#include "protocol/listing_reading.h"
#include "protocol/return_databank.h"

namespace databank {
class Data;
}

namespace engine_link {

// The window's side of the return databank's handshake. The engine writes a listing and sets "New"
// to "Yes", or fills the "MSGBOX_" keys and sets "MSGBOX" to "Yes"; each tick relays a waiting
// message box and, when the listing on show is not the one in the databank ("Old" is not "Yes"),
// refills the Remote pane's lists from it.
class ReturnPoller
{
  public:
    ReturnPoller(databank::Data& data, WindowPort& window);

    // One tick of the poll timer; guarded, so it never throws. A tick that comes while an earlier
    // one waits in its message box or fills the lists does nothing, so a message is never shown
    // twice and the lists are never filled by two ticks at once.
    void tick();
    // The Refresh button: marks the listing unseen so the next tick shows it again. Unguarded: the
    // first failing write ends it and is thrown.
    void forceRefresh();
    // Whether the databank holds something for the window that a tick would show: a listing not
    // yet shown ("New" = "Yes") or a message box ("MSGBOX" = "Yes"). The window's own writes set
    // neither, so a change it made itself calls for no tick. Guarded: false when it cannot tell.
    bool answerWaiting();
    // The version of the listing that the Remote pane's lists were last filled from (or are being
    // filled from): what a click on one of their entries refers to, whatever the databank holds
    // since. None before the first refresh.
    const protocol::ListingVersion* listingOnShow() const { return m_onShow.get(); }

  private:
    // What a tick learnt before its steps came to it; each step that finds nothing here does its
    // own reading or test.
    struct TickFlags
    {
        std::optional<bool> listsEmpty;
        std::optional<bool> messageWaiting;
        std::optional<bool> listingNew;
        std::optional<bool> listingShown;
    };
    // The tick's flag reads that follow one another with nothing in between, read in one call.
    TickFlags readFlagsAtOnce(protocol::ReturnReader& answers);
    // Whether the Remote pane's lists are empty; guarded, true when it cannot tell.
    bool remoteListsEmpty();
    // What a flag's own step takes when its reading fails.
    static bool onFailure(protocol::ReturnReader::Flag flag);
    void relayMessage(protocol::ReturnReader& answers, TickFlags& flags);
    bool refreshDue(protocol::ReturnReader& answers, const TickFlags& flags);
    void refresh(const std::string& returnFile);
    // Reads on until settled() or the end of the file; false when a reading fails (said as a
    // guarded step's failure is).
    bool readUntil(protocol::ListingReading& reading, const std::function<bool()>& settled);
    // Entries read but not yet in the lists.
    struct Batch
    {
        std::vector<ListedEntry> files;
        std::vector<std::string> directories;
    };
    // Puts batch into the lists, says how far they have filled of total entries, and lets the window
    // catch up, showing them.
    void showBatch(Batch& batch, std::int64_t total);
    // One line of the log, written as text followed by more; the line is put together in a buffer
    // kept from line to line, as a listing logs three lines an entry.
    void log(std::string_view text, std::string_view more = {});
    // Sets a flag of the return databank as a guarded step; one that cannot be set is said in the
    // log and to the window (WindowPort::tellFailure), once until a flag is set again or the cause
    // changes, lest a databank that stays unwritable fill the log at every tick.
    void setFlag(const char* flag, const std::function<void()>& set);

    databank::Data& m_data;
    WindowPort& m_window;
    bool m_ticking = false;
    std::shared_ptr<const protocol::ListingVersion> m_onShow;
    std::string m_logLine;
    basics::SaidOnce m_flagFailure; // the last flag failure said, until a flag is set again
};

} // namespace engine_link

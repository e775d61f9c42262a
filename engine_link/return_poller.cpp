#include "engine_link/return_poller.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "basics/date_time_text.h"
#include "databank/data.h"
#include "engine_link/engine_status.h"
#include "engine_link/guarding.h"
#include "protocol/listing_reading.h"
#include "protocol/return_databank.h"

namespace engine_link {

namespace {

// Clears a flag when the scope ends, however it ends.
class Busy
{
  public:
    explicit Busy(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Busy() { m_flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    bool& m_flag;
};

// The entries of a listing that go into the lists: files and directories up to its first empty
// name.
std::int64_t entryCount(const protocol::ListingVersion& version)
{
    std::int64_t count = 0;
    for (std::size_t n = 1; !version.value(protocol::return_key::File, n).empty(); ++n) {
        const std::string kind = version.value(protocol::return_key::IsADir, n);
        if (kind == protocol::Yes || kind == protocol::No)
            ++count;
    }
    return count;
}

// The file with serial n, its size and time where the listing gives them in their forms.
ListedEntry listedEntry(const protocol::ListingVersion& version, std::size_t n, std::string name)
{
    ListedEntry entry{std::move(name), std::nullopt, std::nullopt};
    const std::string size = version.value(protocol::return_key::ByteSize, n);
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
    if (!size.empty() && error == std::errc() && end == size.data() + size.size())
        entry.byteSize = bytes;
    entry.modified = basics::readDateTimeText(version.value(protocol::return_key::DateTimeStamp, n),
                                              protocol::ListingStampForm);
    return entry;
}

} // namespace

using Flag = protocol::ReturnReader::Flag;

ReturnPoller::ReturnPoller(databank::Data& data, WindowPort& window) : m_data(data), m_window(window) {}

void ReturnPoller::tick()
{
    if (m_ticking)
        return;
    const Busy busy(m_ticking);
    const std::string returnFile = m_window.returnFilePath();
    protocol::ReturnReader answers(m_data, returnFile);
    TickFlags flags = readFlagsAtOnce(answers);
    relayMessage(answers, flags);
    if (refreshDue(answers, flags))
        refresh(returnFile);
}

void ReturnPoller::forceRefresh()
{
    protocol::ReturnReader answers(m_data, m_window.returnFilePath());
    answers.setListingShown(false);
    answers.setListingNew(true);
}

bool ReturnPoller::answerWaiting()
{
    protocol::ReturnReader answers(m_data, m_window.returnFilePath());
    bool waiting = false;
    const std::array order{Flag::ListingNew, Flag::MessageWaiting};
    return guardedTest(
        [&] {
            answers.readFlags(order, [&](Flag, bool value) {
                waiting = value;
                return !waiting;
            });
            return waiting;
        },
        false);
}

ReturnPoller::TickFlags ReturnPoller::readFlagsAtOnce(protocol::ReturnReader& answers)
{
    // Testing the lists changes nothing, so it may come before the flags are read: with lists that
    // are not empty no write comes between the reads of "MSGBOX", "New" and "Old" unless a message
    // is waiting or the listing is new, and the reading stops there.
    TickFlags flags;
    flags.listsEmpty = remoteListsEmpty();
    std::vector<Flag> order{Flag::MessageWaiting};
    if (!*flags.listsEmpty)
        order.insert(order.end(), {Flag::ListingNew, Flag::ListingShown});

    std::size_t given = 0;
    const auto take = [&](Flag flag, bool value) {
        ++given;
        switch (flag) {
        case Flag::MessageWaiting:
            flags.messageWaiting = value;
            return !value;
        case Flag::ListingNew:
            flags.listingNew = value;
            return !value;
        case Flag::ListingShown:
            flags.listingShown = value;
            return false;
        }
        return false;
    };
    // A flag whose reading failed takes what its own step takes on failure; the flags after it are
    // read at their turn.
    bool read = false;
    runStep(Guarding::Guarded, [&] {
        answers.readFlags(order, take);
        read = true;
    });
    if (!read && given < order.size())
        take(order[given], onFailure(order[given]));
    return flags;
}

bool ReturnPoller::remoteListsEmpty()
{
    // A test that cannot be evaluated counts as calling for a refresh.
    return guardedTest([&] { return m_window.remoteFileCount() + m_window.remoteDirectoryCount() == 0; },
                       true);
}

bool ReturnPoller::onFailure(Flag flag)
{
    // A message that cannot be read shows nothing; a "New" that cannot be read calls for a refresh,
    // and so does an "Old" that cannot.
    return flag == Flag::ListingNew;
}

void ReturnPoller::relayMessage(protocol::ReturnReader& answers, TickFlags& flags)
{
    // A flag that cannot be read shows nothing: an empty box every second would tell the user
    // nothing and keep coming back.
    bool waiting = false;
    if (flags.messageWaiting)
        waiting = *flags.messageWaiting;
    else
        runStep(Guarding::Guarded, [&] { waiting = answers.messageWaiting(); });
    if (!waiting)
        return;
    // The window handles its events while the message is shown: the lists may differ after it, and
    // so may the databank.
    flags.listsEmpty.reset();
    std::string text;
    std::int32_t style = 0;
    std::string title;
    runStep(Guarding::Guarded, [&] { text = answers.messageText(); });
    runStep(Guarding::Guarded, [&] { style = answers.messageStyle(); });
    runStep(Guarding::Guarded, [&] { title = answers.messageTitle(); });
    runStep(Guarding::Guarded, [&] { m_window.showMessage(text, style, title); });
    setFlag(protocol::return_key::MessageBox, [&] { answers.messageShown(); });
}

bool ReturnPoller::refreshDue(protocol::ReturnReader& answers, const TickFlags& flags)
{
    const bool listsEmpty = flags.listsEmpty ? *flags.listsEmpty : remoteListsEmpty();
    if (listsEmpty && !m_window.listingAwaited())
        setFlag(protocol::return_key::Old, [&] { answers.setListingShown(false); });

    bool fresh = true;
    if (flags.listingNew)
        fresh = *flags.listingNew;
    else
        runStep(Guarding::Guarded, [&] { fresh = answers.listingNew(); });
    if (fresh)
        setFlag(protocol::return_key::Old, [&] { answers.setListingShown(false); });

    bool shown = false;
    if (flags.listingShown)
        shown = *flags.listingShown;
    else
        runStep(Guarding::Guarded, [&] { shown = answers.listingShown(); });
    return !shown;
}

void ReturnPoller::refresh(const std::string& returnFile)
{
    log("Determined to refresh (3)");
    // The listing is read from one file, held open, so that the lists show one version of it however
    // the engine replaces the databank while they fill, and a part at a time, so that its first
    // entries are shown while the rest is read. A reading that fails ends the refresh without
    // marking the listing shown, so the next tick shows it again. Should the engine have put another
    // listing in place since, the closing flags below are not written, and the next tick shows that
    // one.
    protocol::ReturnReader answers(m_data, returnFile);
    auto reading = guardedRead([&] { return protocol::ListingReading(m_data, returnFile); });
    if (!reading)
        return;
    const auto version = reading->version();
    if (!readUntil(*reading, [&] { return version->placeRead(); }))
        return;
    const std::string directory = version->value(protocol::return_key::CurrentDir);
    runStep(Guarding::Guarded, [&] { m_window.setCurrentRemoteDir(directory); });
    runStep(Guarding::Guarded,
            [&] { m_window.showListingPlace(version->value(protocol::return_key::CurrentNode), directory); });
    log("3 - Got current remote directory path: ", directory);
    log("3 - About to clear the boxes");
    m_onShow = version;
    runStep(Guarding::Guarded, [&] { m_window.clearRemoteFiles(); });
    runStep(Guarding::Guarded, [&] { m_window.clearRemoteDirectories(); });

    // The listing ends at its first empty or absent name, however long it is. Entries go into the
    // lists a batch at a time, whenever the window is due to handle its events: adding and showing
    // them one by one had the lists laid out and painted again after every entry. How many there are
    // is known once the file is read to its end.
    Batch batch;
    std::int64_t total = UnknownTotal;
    for (std::size_t n = 1;; ++n) {
        if (!readUntil(*reading, [&] { return version->entryRead(n); }))
            return;
        if (total == UnknownTotal && reading->ended())
            total = entryCount(*version);
        log("3 - Current serial number: ", logNumber(static_cast<std::int64_t>(n)));
        std::string name = version->value(protocol::return_key::File, n);
        log("3 - Got entry: ", name);
        const std::string kind = version->value(protocol::return_key::IsADir, n);
        const bool last = name.empty();
        if (kind == protocol::No) {
            batch.files.push_back(listedEntry(*version, n, std::move(name)));
            log("Added as a file");
        } else if (kind == protocol::Yes) {
            batch.directories.push_back(std::move(name));
            log("Added as a directory");
        }
        if (last)
            break;
        if (guardedTest([&] { return m_window.eventsDue(); }, true))
            showBatch(batch, total);
    }
    showBatch(batch, total);
    runStep(Guarding::Guarded, [&] { m_window.remoteListsFilled(); });

    log("About to set <Old> entry to <Yes>");
    // The flags may say that the listing on show is the one in the databank only while it is: a
    // listing that the engine put in its place meanwhile keeps its "New" = "Yes", and the next
    // tick shows it.
    runStep(Guarding::Guarded, [&] {
        answers.whileListingIs(*version, [&] {
            setFlag(protocol::return_key::Old, [&] { answers.setListingShown(true); });
            setFlag(protocol::return_key::New, [&] { answers.setListingNew(false); });
        });
    });
    version->release();
    log("");
}

bool ReturnPoller::readUntil(protocol::ListingReading& reading, const std::function<bool()>& settled)
{
    // A few thousand lines at a time: a batch of entries for the lists, little to wait for.
    constexpr std::size_t LinesAtOnce = 4096;
    while (!reading.ended() && !settled()) {
        bool read = false;
        runStep(Guarding::Guarded, [&] {
            reading.readMore(LinesAtOnce);
            read = true;
        });
        if (!read)
            return false;
    }
    return true;
}

void ReturnPoller::showBatch(Batch& batch, std::int64_t total)
{
    if (!batch.files.empty())
        runStep(Guarding::Guarded, [&] { m_window.appendRemoteFiles(batch.files); });
    if (!batch.directories.empty())
        runStep(Guarding::Guarded, [&] { m_window.appendRemoteDirectories(batch.directories); });
    batch = Batch{};
    runStep(Guarding::Guarded, [&] {
        m_window.showFillProgress(m_window.remoteFileCount() + m_window.remoteDirectoryCount(), total);
    });
    runStep(Guarding::Guarded, [&] { m_window.processEvents(); });
}

void ReturnPoller::setFlag(const char* flag, const std::function<void()>& set)
{
    try {
        set();
        m_flagFailure.clear();
    } catch (const platform::Failure& failure) {
        const std::string said = flagNotSetText(flag, m_window.returnFilePath(), failure.what());
        if (!m_flagFailure.shouldSay(said))
            return;
        runStep(Guarding::Guarded, [&] { m_window.log(said); });
        runStep(Guarding::Guarded, [&] { m_window.tellFailure(said); });
    }
}

void ReturnPoller::log(std::string_view text, std::string_view more)
{
    m_logLine.assign(text);
    m_logLine += more;
    runStep(Guarding::Guarded, [&] { m_window.log(m_logLine); });
}

} // namespace engine_link

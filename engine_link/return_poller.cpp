#include "engine_link/return_poller.h"

#include <cstdint>
#include <limits>

#include "databank/data.h"
#include "engine_link/guarding.h"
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

} // namespace

ReturnPoller::ReturnPoller(databank::Data& data, WindowPort& window) : m_data(data), m_window(window) {}

void ReturnPoller::tick()
{
    if (m_ticking)
        return;
    const Busy busy(m_ticking);
    const std::string returnFile = m_window.returnFilePath();
    relayMessage(returnFile);
    if (refreshDue(returnFile))
        refresh(returnFile);
}

void ReturnPoller::forceRefresh()
{
    protocol::ReturnReader answers(m_data, m_window.returnFilePath());
    answers.setListingShown(false);
    answers.setListingNew(true);
}

void ReturnPoller::relayMessage(const std::string& returnFile)
{
    // A flag that cannot be read shows nothing: an empty box every second would tell the user
    // nothing and keep coming back.
    protocol::ReturnReader answers(m_data, returnFile);
    bool waiting = false;
    runStep(Guarding::Guarded, [&] { waiting = answers.messageWaiting(); });
    if (!waiting)
        return;
    std::string text;
    std::int32_t style = 0;
    std::string title;
    runStep(Guarding::Guarded, [&] { text = answers.messageText(); });
    runStep(Guarding::Guarded, [&] { style = answers.messageStyle(); });
    runStep(Guarding::Guarded, [&] { title = answers.messageTitle(); });
    runStep(Guarding::Guarded, [&] { m_window.showMessage(text, style, title); });
    runStep(Guarding::Guarded, [&] { answers.messageShown(); });
}

bool ReturnPoller::refreshDue(const std::string& returnFile)
{
    protocol::ReturnReader answers(m_data, returnFile);
    // A test that cannot be evaluated counts as calling for a refresh.
    bool listsEmpty = true;
    runStep(Guarding::Guarded,
            [&] { listsEmpty = m_window.remoteFileCount() + m_window.remoteDirectoryCount() == 0; });
    if (listsEmpty)
        runStep(Guarding::Guarded, [&] { answers.setListingShown(false); });

    bool fresh = true;
    runStep(Guarding::Guarded, [&] { fresh = answers.listingNew(); });
    if (fresh)
        runStep(Guarding::Guarded, [&] { answers.setListingShown(false); });

    bool shown = false;
    runStep(Guarding::Guarded, [&] { shown = answers.listingShown(); });
    return !shown;
}

void ReturnPoller::refresh(const std::string& returnFile)
{
    log("Determined to refresh (3)");
    // A read that fails ends the refresh without marking the listing shown, so the next tick tries
    // again; going on would list the previous entry again for every failed read.
    const auto directory = read(returnFile, protocol::return_key::CurrentDir);
    if (!directory)
        return;
    runStep(Guarding::Guarded, [&] { m_window.setCurrentRemoteDir(*directory); });
    log("3 - Got current remote directory path: " + *directory);
    log("3 - About to clear the boxes");
    runStep(Guarding::Guarded, [&] { m_window.clearRemoteFiles(); });
    runStep(Guarding::Guarded, [&] { m_window.clearRemoteDirectories(); });

    // The entry counter is 16 bits wide; a listing longer than that ends at its last number.
    for (std::int16_t n = 1;; ++n) {
        const std::string number = std::to_string(n);
        log("3 - Current serial number: " + logNumber(n));
        const auto name = read(returnFile, protocol::return_key::File + number);
        if (!name)
            return;
        log("3 - Got entry: " + *name);
        const auto kind = read(returnFile, protocol::return_key::IsADir + number);
        if (!kind)
            return;
        if (*kind == protocol::No) {
            runStep(Guarding::Guarded, [&] { m_window.appendRemoteFile(*name); });
            log("Added as a file");
        } else if (*kind == protocol::Yes) {
            runStep(Guarding::Guarded, [&] { m_window.appendRemoteDirectory(*name); });
            log("Added as a directory");
        }
        runStep(Guarding::Guarded, [&] { m_window.processEvents(); });
        if (name->empty() || n == std::numeric_limits<std::int16_t>::max())
            break;
    }

    log("About to set <Old> entry to <Yes>");
    protocol::ReturnReader answers(m_data, returnFile);
    runStep(Guarding::Guarded, [&] { answers.setListingShown(true); });
    runStep(Guarding::Guarded, [&] { answers.setListingNew(false); });
    log("");
}

std::optional<std::string> ReturnPoller::read(const std::string& returnFile, const std::string& key)
{
    return guardedRead([&] { return m_data.Query(returnFile, key); });
}

void ReturnPoller::log(const std::string& line)
{
    runStep(Guarding::Guarded, [&] { m_window.log(line); });
}

} // namespace engine_link

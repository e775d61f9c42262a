#include "databank/text.h"
#include "engine_link/request.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window/status_bar.h"

namespace window {

namespace {

// Nodes are named as the engine finds them: blanks around the name and letter case do not count.
bool sameNode(const std::string& a, const std::string& b)
{
    return databank::equalsIgnoringCase(databank::trimBlanks(a), databank::trimBlanks(b));
}

// The directory above a remote one: everything before its last backslash, or the directory itself
// when it has none ("C:").
std::string parentDirectory(const std::string& directory)
{
    const auto cut = directory.rfind('\\');
    return cut == std::string::npos ? directory : directory.substr(0, cut);
}

} // namespace

// A node pick always starts at the node's top directory, whatever was shown before. Another node's
// lists may not stay beside the name picked: a command would then act on a node other than the one
// the box names. They go until the new node's listing comes.
void Window::onTargetCompClick()
{
    const std::string node = m_controls.TargetComp->text();
    guarded([&] {
        if (!sameNode(node, m_state.CurrentRemoteNode))
            m_remotePane.awaitListing(node);
    });
    requestListing("C:", node);
}

// The directory clicked is one of the listing on show, so it is asked of that listing's node.
void Window::onRDirListClick()
{
    std::string directory;
    guarded([&] { directory = m_state.remotePathOf(m_controls.RDirList->text()); });
    requestListing(directory, m_state.CurrentRemoteNode);
}

void Window::requestListing(const std::string& directory, const std::string& node)
{
    guarded([&] { engine_link::startListingCommand(m_data, directory); });
    sendRequest(protocol::listingRequest(m_state.ReturnFilePath, node, directory),
                engine_link::Guarding::Guarded);
}

// Unlike the other navigation handlers this one stops at its first failure, and says so.
void Window::onLowerClick()
{
    const std::string directory = parentDirectory(m_state.CurrentRemoteDir);
    try {
        engine_link::startListingCommand(m_data, directory);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The listing command could not be started for \"" + directory + "\".",
                    failure);
        return;
    }
    try {
        sendRequest(protocol::listingRequest(m_state.ReturnFilePath, std::nullopt, directory),
                    engine_link::Guarding::Unguarded);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The request for the listing of \"" + directory + "\" could not be written.",
                    failure);
    }
}

void Window::onRFileListClick()
{
    std::string name;
    guarded([&] { name = m_controls.RFileList->text(); });
    guarded([&] { m_controls.RFilename->setBytes(m_state.remotePathOf(name)); });
    guarded([&] { m_controls.RFilename->setTag(name); });
}

std::optional<std::string> Window::nodeOnShow()
{
    if (!m_state.CurrentRemoteNode.empty())
        return m_state.CurrentRemoteNode;
    const std::string awaited = m_state.AwaitedNode.empty() ? "the node picked" : m_state.AwaitedNode;
    m_dialogs.show("No remote listing is on show yet.\r\nWait for the listing of " + awaited +
                       ", then pick the file again.",
                   style::Ok + style::Information, "MOXDESK");
    return std::nullopt;
}

// A request that did not reach the engine whole is said in the log and the status bar, and the
// engine's state is not told as if it had one more request to take.
void Window::sendRequest(const protocol::Request& request, engine_link::Guarding guarding)
{
    engine_link::WrittenRequest written;
    try {
        written = engine_link::writeRequest(m_data, request, guarding);
    } catch (const platform::Failure& failure) {
        tellRequestNotWritten(request, failure.what());
        throw;
    }
    if (!written.whole())
        tellRequestNotWritten(request,
                              written.failure.empty() ? "no request file was made" : written.failure);
    showEngineState(written.whole());
}

void Window::tellRequestNotWritten(const protocol::Request& request, const std::string& cause)
{
    tellFailure(std::string("The ") + protocol::actionName(request.action) +
                " request could not be written: " + cause);
}

void Window::tellFailure(const std::string& said)
{
    guarded([&] { m_log.write(said); });
    guarded([&] { m_log.flush(); });
    m_controls.Status->showNotice(said);
}

// The log's lines reach its file at the end of every tick, so that it is whole between ticks.
void Window::onRRefreshTimer()
{
    if (m_ticking)
        return;
    m_ticking = true;
    m_changedWhileTicking = false;
    m_remotePane.eventsHandled();
    m_poller.tick();
    m_ticking = false;
    m_log.flush();
    guarded([&] { m_returnWatch->rearm(); });
    showEngineState(false);
    // A change seen while the tick filled the lists may be a newer listing than the one it showed,
    // which the tick then left marked new. It is looked at once the window has handled what came
    // meanwhile: looking while the lists fill would read the databank again for nothing.
    if (m_changedWhileTicking)
        QMetaObject::invokeMethod(this, &Window::onReturnChanged, Qt::QueuedConnection);
}

// A change that brings an answer is shown at once.
void Window::onReturnChanged()
{
    if (m_ticking) {
        m_changedWhileTicking = true;
        return;
    }
    if (m_poller.answerWaiting())
        onRRefreshTimer();
}

void Window::showEngineState(bool requestJustWritten)
{
    guarded([&] {
        const engine_link::EngineState state = m_engineWatch.look();
        m_controls.Status->showEngineState(
            engine_link::engineStatusText(state, m_services.clock.now(), requestJustWritten));
    });
}

// Unlike the poll tick this handler stops at its first failure, and says so.
void Window::onForceRefreshClick()
{
    try {
        m_poller.forceRefresh();
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs,
                    "The listing in \"" + m_state.ReturnFilePath + "\" could not be marked for a refresh.",
                    failure);
    }
}

} // namespace window

#include "engine_link/request.h"
#include "window/list_controls.h"
#include "window/main_window.h"

namespace window {

namespace {

// The directory above a remote one: everything before its last backslash, or the directory itself
// when it has none ("C:").
std::string parentDirectory(const std::string& directory)
{
    const auto cut = directory.rfind('\\');
    return cut == std::string::npos ? directory : directory.substr(0, cut);
}

} // namespace

// A node pick always starts at the node's top directory, whatever was shown before.
void Window::onTargetCompClick()
{
    requestListing("C:", m_controls.TargetComp->text());
}

void Window::onRDirListClick()
{
    std::string directory;
    guarded([&] { directory = m_state.remotePathOf(m_controls.RDirList->text()); });
    requestListing(directory, m_controls.TargetComp->text());
}

void Window::requestListing(const std::string& directory, const std::string& node)
{
    guarded([&] { engine_link::startListingCommand(m_data, directory); });
    engine_link::writeRequest(m_data, protocol::listingRequest(m_state.ReturnFilePath, node, directory),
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
        engine_link::writeRequest(m_data,
                                  protocol::listingRequest(m_state.ReturnFilePath, std::nullopt, directory),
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

// The log's lines reach its file at the end of every tick, so that it is whole between ticks.
void Window::onRRefreshTimer()
{
    m_poller.tick();
    m_log.flush();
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

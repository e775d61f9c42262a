#include "window/last_shown.h"

#include <algorithm>
#include <vector>

#include <QSignalBlocker>

#include "basics/name_match.h"
#include "databank/data.h"
#include "databank/text.h"
#include "window/list_controls.h"
#include "window/main_window.h"

namespace window {

namespace {

// Beside the key "Window" of the window's size and place.
constexpr const char* NodeKey = "Last Node";
constexpr const char* RemoteDirectoryKey = "Last Remote Dir";
constexpr const char* LocalDirectoryKey = "Last Local Dir";

} // namespace

LastShown readLastShown(databank::Data& data, const std::string& databank)
{
    return {data.Query(databank, NodeKey), data.Query(databank, RemoteDirectoryKey),
            data.Query(databank, LocalDirectoryKey)};
}

void keepLastShown(databank::Data& data, const std::string& databank, const LastShown& shown)
{
    // The node and its directory go together: one without the other would open a directory of
    // another node.
    if (!shown.node.empty() && !shown.remoteDirectory.empty()) {
        data.Set(databank, NodeKey, shown.node);
        data.Set(databank, RemoteDirectoryKey, shown.remoteDirectory);
    }
    if (!shown.localDirectory.empty())
        data.Set(databank, LocalDirectoryKey, shown.localDirectory);
}

void Window::pickStartingNode(const LastShown& last)
{
    const std::vector<std::string> nodes = entriesOf(*m_controls.TargetComp);
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const std::string& node) {
        return basics::equalsIgnoringCase(databank::trimBlanks(node), databank::trimBlanks(last.node));
    });
    if (last.remoteDirectory.empty() || found == nodes.end()) {
        if (!nodes.empty())
            m_controls.TargetComp->pick(0);
        return;
    }
    {
        // The box's click handling would ask for the node's top directory.
        const QSignalBlocker quiet(m_controls.TargetComp);
        m_controls.TargetComp->pick(static_cast<int>(found - nodes.begin()));
    }
    m_remotePane.awaitListing(m_controls.TargetComp->text());
    requestListing(last.remoteDirectory, m_controls.TargetComp->text());
}

// The folder is made the current directory, as a first start makes the home directory, so that the
// lists, and the drive list's way back to this drive, start there.
void Window::reopenLocalFolder(const std::string& folder)
{
    if (folder.empty() || !m_services.files.isDirectory(folder))
        return;
    m_services.drives.setCurrentDirectory(folder);
    showCurrentLocalDirectory();
}

void Window::keepWhatIsShown()
{
    keepLastShown(m_data, placementDatabank(),
                  {m_state.CurrentRemoteNode, m_state.CurrentRemoteDir, m_controls.LFileList->path()});
}

} // namespace window

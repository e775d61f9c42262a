#include <QCoreApplication>
#include <QGroupBox>
#include <QTimer>

#include "basics/windows_path.h"
#include "engine_link/engine_status.h"
#include "engine_link/listed_file.h"
#include "platform/failure.h"
#include "protocol/location.h"
#include "protocol/return_databank.h"
#include "window/display_text.h"
#include "window/list_controls.h"
#include "window/main_window.h"

namespace window {

void Window::load()
{
    std::string settings;
    std::vector<std::string> nodes;
    LastShown last;

    guarded([&] { m_log.openWhereWritable(m_services); });
    guarded([&] { processPendingEvents(); });
    guarded([&] { m_state.ReturnFilePath = protocol::returnDatabank(m_data); });
    guarded([&] { settings = protocol::clusterSettings(m_data); });
    guarded([&] { m_state.LocalDescription = protocol::localDescription(m_data, settings); });
    guarded([&] {
        m_controls.LFrame->setTitle(QStringLiteral("Local (") + displayText(m_state.LocalDescription) +
                                    QStringLiteral(")"));
    });
    guarded([&] { m_log.write("MOX return file: " + m_state.ReturnFilePath); });
    // The listing in the return databank is not the one on show yet.
    try {
        engine_link::markListingUnseen(m_data, m_state.ReturnFilePath);
    } catch (const platform::Failure& failure) {
        tellFailure(
            engine_link::flagNotSetText(protocol::return_key::Old, m_state.ReturnFilePath, failure.what()));
    }
    guarded([&] { m_log.write("About to read OLM cluster nodes (1)"); });
    guarded([&] { processPendingEvents(); });
    guarded([&] {
        nodes = m_services.files.listFiles(basics::joinText(protocol::clusterNodesDirectory(m_data), "*"));
    });
    guarded([&] {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            AddNodeEntry(nodes[i]);
            if (i > 0)
                processPendingEvents();
        }
    });
    // Picking a node asks for its listing at once, inside this step: the node and directory on show
    // when the window was last closed, else the first node's top.
    guarded([&] { last = readLastShown(m_data, placementDatabank()); });
    guarded([&] { pickStartingNode(last); });
    guarded([&] { m_log.write(""); });
    guarded([&] { m_returnWatch->watch(m_data.ResolvePath(m_state.ReturnFilePath)); });
    m_log.flush();
    guarded([&] { m_controls.RRefresh->start(); });
    guarded([&] { restorePlacement(); });
    guarded([&] { reopenLocalFolder(last.localDirectory); });
}

void Window::AddNodeEntry(const std::string& name)
{
    switch (protocol::classifyNodeFile(name)) {
    case protocol::NodeFileKind::Blank:
        m_log.write("1 - Found blank entry");
        break;
    case protocol::NodeFileKind::DirCheck:
        m_log.write("1 - Found dircheck file");
        break;
    case protocol::NodeFileKind::LocalNode:
        m_log.write("1 - Found local node file");
        break;
    case protocol::NodeFileKind::Node:
        // The box offers the nodes by name, while the log keeps the directory's order.
        m_controls.TargetComp->addNodeByName(name);
        m_log.write("1 - Found and added node: " + name);
        break;
    }
}

void Window::processPendingEvents()
{
    QCoreApplication::processEvents();
}

} // namespace window

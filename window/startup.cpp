#include <QCoreApplication>
#include <QGroupBox>
#include <QTimer>

#include "databank/text.h"
#include "window/display_text.h"
#include "window/list_controls.h"
#include "window/main_window.h"

namespace window {

void Window::load()
{
    std::string settings;
    std::vector<std::string> nodes;

    guarded([&] { m_log.open(m_services.files, m_services.environment.programDirectory()); });
    guarded([&] { processPendingEvents(); });
    guarded(
        [&] { m_state.ReturnFilePath = m_data.Query(databank::Data::LocationDatabank, "VORN_MOX_Return"); });
    guarded([&] { settings = m_data.Query(databank::Data::LocationDatabank, "OLMK Settings"); });
    guarded([&] { m_state.LocalDescription = m_data.Query(settings, "Describtion"); });
    guarded([&] {
        m_controls.LFrame->setTitle(QStringLiteral("Local (") + displayText(m_state.LocalDescription) +
                                    QStringLiteral(")"));
    });
    guarded([&] { m_log.write("MOX return file: " + m_state.ReturnFilePath); });
    // The listing in the return databank is not the one on show yet.
    guarded([&] { m_data.Set(m_state.ReturnFilePath, "Old", "No"); });
    guarded([&] { m_log.write("About to read OLM cluster nodes (1)"); });
    guarded([&] { processPendingEvents(); });
    guarded([&] {
        const std::string directory = m_data.Query(databank::Data::LocationDatabank, "OLMK Cluster Nodes");
        nodes = m_services.files.listFiles(directory + "\\*");
    });
    guarded([&] {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            AddNodeEntry(nodes[i]);
            if (i > 0)
                processPendingEvents();
        }
    });
    // Picking the first node asks for its listing at once, inside this step.
    guarded([&] {
        if (m_controls.TargetComp->count() > 0)
            m_controls.TargetComp->pick(0);
    });
    guarded([&] { m_log.write(""); });
    guarded([&] { m_controls.RRefresh->start(); });
}

void Window::AddNodeEntry(const std::string& name)
{
    const std::string node = databank::upperCase(databank::trimBlanks(name));
    if (node.empty()) {
        m_log.write("1 - Found blank entry");
    } else if (node == "OLMCREATE.DIR") { // the directory's dircheck file
        m_log.write("1 - Found dircheck file");
    } else if (node == "0.0.0.0") {
        m_log.write("1 - Found local node file");
    } else {
        m_controls.TargetComp->addEntry(name);
        m_log.write("1 - Found and added node: " + name);
    }
}

void Window::processPendingEvents()
{
    QCoreApplication::processEvents();
}

} // namespace window

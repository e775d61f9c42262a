/*
 * Fills in the window fixture. writeCluster lays out the location and settings databanks and one
 * node file per name, each mapping C to /srv/<name>. makeWindow replaces any former window over
 * the fixture's data, fakes and dialogs, and startWindow also runs its load handling.
 */
#include "tests/support/window_fixture.h"

namespace windowtest {

void WindowTest::writeCluster(const std::vector<std::string>& nodeFiles, const std::string& description) const
{
    writeDatabank("FileLoc", {{"VORN_MOX_Input", "C:\\MOX\\Input"},
                              {"VORN_MOX_Return", "C:\\MOX\\Return"},
                              {"VORN_MOX_DRLS", "lister --quiet"},
                              {"OLMK Settings", "C:\\MOX\\Settings"},
                              {"OLMK Cluster Nodes", "C:\\MOX\\Nodes"},
                              {"Temporary path", "C:\\MOX\\Temp"}});
    writeDatabank("MOX/Settings", {{"Describtion", description}});
    // The .keep file makes C:\MOX\Temp exist as a folder.
    write("MOX/Temp/.keep", "");
    for (const std::string& name : nodeFiles)
        write("MOX/Nodes/" + name, "C=/srv/" + name + "\r\n");
}

window::Window& WindowTest::makeWindow()
{
    m_window = std::make_unique<window::Window>(m_data, services(), m_dialogs);
    return *m_window;
}

window::Window& WindowTest::startWindow()
{
    makeWindow().load();
    return *m_window;
}

} // namespace windowtest

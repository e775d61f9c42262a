#include <filesystem>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "tests/support/list_views.h"
#include "tests/support/window_fixture.h"
#include "window/display_text.h"
#include "window/failure_report.h"
#include "window/list_controls.h"
#include "window/local_copies.h"
#include "window/local_pane.h"
#include "window/pane_layout.h"
#include "window/program_log.h"
#include "window/remote_pane.h"

namespace {

constexpr int Patience = 20000; // ms

using Names = std::vector<std::string>;

// The panes on a bare widget, without the window: no status bar, no start-up, no poll tick. The Local
// pane shows C:\work.
class PanesAloneTest : public windowtest::WindowTest
{
  protected:
    PanesAloneTest()
    {
        write("work/a.txt", "alpha");
        write("work/sub/c.txt", "charlie");
        m_drives.setCurrentDirectory("C:\\work");
    }

    window::LocalPane& makeLocalPane()
    {
        m_local = new window::LocalPane(&m_holder, m_layout, services(), m_dialogs);
        m_holder.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_holder));
        return *m_local;
    }

    template <typename Control> Control* control(const char* name) const
    {
        return m_holder.findChild<Control*>(QString::fromLatin1(name));
    }

    void clickEntry(const char* list, const std::string& name) const
    {
        testsupport::clickShownEntry(*control<QAbstractItemView>(list), name);
    }

    QWidget m_holder;
    window::Stretch m_stretch;
    window::Layout m_layout{window::Twips(96), m_stretch};
    window::LocalPane* m_local = nullptr;
};

// The Local pane needs nothing of the engine's: its commands go to the file system, and what it has
// to say goes out as a notice for whoever shows it.
TEST_F(PanesAloneTest, TheLocalPaneCopiesOnItsOwnAndTellsWhenItsFolderGoes)
{
    window::LocalPane& pane = makeLocalPane();
    std::vector<std::string> notices;
    QObject::connect(&pane, &window::LocalPane::notice,
                     [&](const std::string& text) { notices.push_back(text); });
    ASSERT_EQ(pane.directory(), "C:\\work");
    ASSERT_EQ(pane.entries(), Names{"a.txt"});

    clickEntry("LFileList", "a.txt");
    control<window::TextBox>("LFilename")->setText(QStringLiteral("copy.txt"));
    QTest::mouseClick(control<QPushButton>("LCopy"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.copies().running() == 0; }, Patience));

    EXPECT_EQ(read("work/copy.txt"), "alpha");
    EXPECT_EQ(pane.entries(), (Names{"a.txt", "copy.txt"}));
    EXPECT_EQ(m_dialogs.shown().size(), 0u);

    std::filesystem::remove_all(hostC("work"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, Patience));
    EXPECT_EQ(notices, Names{"C:\\work is gone: showing C:\\"});
    EXPECT_EQ(pane.directory(), "C:\\");
}

// The Remote pane acts on the listing it was given through its port, as the poll tick gives it, and
// a download lands in the folder the Local pane beside it shows.
TEST_F(PanesAloneTest, TheRemotePaneAsksForWhatItsListingShowsAndDownloadsToTheLocalPanesFolder)
{
    writeCluster({"node-a"});
    write("MOX/Input/.keep", "");
    window::ProgramLog log;
    window::FailureReport failures(log);
    window::LocalPane& local = makeLocalPane();
    auto* remote =
        new window::RemotePane(&m_holder, m_layout, m_data, services(), m_dialogs, log, failures, local);
    std::vector<std::string> places;
    QObject::connect(remote, &window::RemotePane::listingShown,
                     [&](const std::string& node, const std::string& directory) {
                         places.push_back(node + " " + directory);
                     });
    remote->setReturnFile("C:\\MOX\\Return");
    remote->setLocalDescription("Desk One");

    remote->setCurrentRemoteDir("C:\\data");
    remote->appendRemoteDirectories({"sub"});
    remote->appendRemoteFiles({{"b.txt", std::nullopt, std::nullopt}});
    remote->showListingPlace("node-a", "C:\\data");
    EXPECT_EQ(places, Names{"node-a C:\\data"});
    EXPECT_EQ(remote->state().CurrentRemoteNode, "node-a");

    clickEntry("RDirList", "sub");
    EXPECT_EQ(read("MOX/Input/1"), "ReturnFile=C:\\MOX\\Return\r\nToName=node-a\r\nToPath=C:\\data\\sub\r\n"
                                   "moxAction=Call_Directory\r\n");
    ASSERT_EQ(m_processes.starts().size(), 1u);
    EXPECT_EQ(m_processes.starts()[0].argument, "C:\\data\\sub");

    clickEntry("RFileList", "b.txt");
    QTest::mouseClick(control<QPushButton>("Download"), Qt::LeftButton);
    EXPECT_EQ(read("MOX/Input/2"),
              "ReturnFile=C:\\MOX\\Return\r\nFromName=node-a\r\nFromPath=C:\\data\\b.txt\r\n"
              "ToName=Desk One\r\nToPath=C:\\work\\b.txt\r\nmoxAction=Copy\r\n");
}

} // namespace

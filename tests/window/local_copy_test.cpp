#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "tests/support/fault_file_system.h"
#include "tests/support/host_helpers.h"
#include "tests/support/list_views.h"
#include "tests/support/local_pane_fixture.h"
#include "window/dialogs.h"
#include "window/local_copies.h"
#include "window/transfers_model.h"
#include "window/transfers_window.h"

// A local copy moves its bytes beside the window's thread: the window goes on handling its events
// while a large file is copied, the copy shows in the Transfers window as a row of its own, and one
// cancelled or given up as the window closes leaves nothing under the target's name.

namespace {

using testsupport::Call;
using window::TransfersModel;

constexpr int Patience = 60000; // ms; a bound for a test that fails, no measure
constexpr std::size_t Block = 1 << 20;
constexpr std::size_t BigLength = 8 * Block;

// Holds the copy's thread at a write until the test lets it go.
class Gate
{
  public:
    void hold()
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        // Bounded, so that a window that waits for the copy itself does not hang the test for good.
        m_changed.wait_for(lock, std::chrono::milliseconds(Patience), [&] { return m_open; });
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void reset()
    {
        const std::lock_guard lock(m_mutex);
        m_reached = m_open = false;
    }
    bool reached()
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

// C:\work holds big.bin, eight blocks of the copy, and old.bin; the window works through a file
// system whose writes the test can hold.
class LocalCopyTest : public windowtest::LocalPaneFixture
{
  protected:
    LocalCopyTest()
    {
        for (std::size_t n = 0; n < BigLength; ++n)
            m_big.push_back(static_cast<char>(n * 7 / 5));
        write("work/big.bin", m_big);
        write("work/old.bin", "the old one");
        m_drives.setCurrentDirectory("C:\\work");
    }
    ~LocalCopyTest() override { m_window.reset(); }

    void startOverTheSeam()
    {
        m_window = std::make_unique<window::Window>(
            m_data, platform::Services{m_drives, m_seam, m_clock, m_environment, m_processes}, m_dialogs);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_transfers = m_window->findChild<window::TransfersWindow*>(QStringLiteral("TransfersWindow"));
        ASSERT_NE(m_transfers, nullptr);
    }

    // Starts a copy of big.bin to target, its thread held before its third block is written.
    void startHeldCopy(const std::string& target)
    {
        m_seam.before(Call::TreeWrite, [this](const testsupport::CallSeen&) {
            if (++m_writes == 3)
                m_gate.hold();
        });
        clickFile("big.bin");
        type(target);
        QTest::mouseClick(control<QPushButton>("LCopy"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate.reached(); }, Patience));
    }

    void waitForTheEnd()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return copies().running() == 0; }, Patience));
    }

    window::LocalCopies& copies() const { return *m_window->findChild<window::LocalCopies*>(); }
    QTableView* transfersList() const
    {
        return m_transfers->findChild<QTableView*>(QStringLiteral("TransfersList"));
    }
    // The texts of the Transfers window's one row, as it shows them now.
    std::vector<std::string> transfersRow() const
    {
        m_transfers->poll();
        const QAbstractItemModel* model = transfersList()->model();
        std::vector<std::string> texts;
        if (model->rowCount() != 1)
            return texts;
        for (int column = 0; column < TransfersModel::ColumnCount; ++column)
            texts.push_back(model->index(0, column).data().toString().toStdString());
        return texts;
    }

    testsupport::FaultFileSystem m_seam{m_files};
    std::string m_big;
    std::atomic<int> m_writes = 0;
    Gate m_gate;
    window::TransfersWindow* m_transfers = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(LocalCopyTest, ALargeCopyLeavesTheWindowAnsweringAndEndsWhole)
{
    startOverTheSeam();

    startHeldCopy("C:\\work\\copy.bin");
    // The copy stands half way: the window's own timers still tick.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, Patience));
    EXPECT_EQ(copies().running(), 1u);
    EXPECT_FALSE(onDisk("work/copy.bin"))
        << "nothing stands under the target's name before the copy is whole";
    EXPECT_EQ(transfersRow(),
              (Texts{"Copy", "C:\\work\\big.bin", "C:\\work\\copy.bin", "25%", "", "", "Running", "Cancel"}));

    m_gate.open();
    waitForTheEnd();

    EXPECT_EQ(read("work/copy.bin"), m_big);
    EXPECT_EQ(testsupport::namesIn(hostC("work")), (Texts{"big.bin", "copy.bin", "old.bin"}));
    EXPECT_EQ(transfersRow(),
              (Texts{"Copy", "C:\\work\\big.bin", "C:\\work\\copy.bin", "100%", "", "", "Done", ""}));
    EXPECT_TRUE(m_dialogs.shown().empty());
    const auto listed = this->listed();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "copy.bin"), listed.end());
}

// Given up half way, by its Cancel or by closing the window, a copy leaves no file under the target's
// name and no hidden copy beside it, and a file it was to replace as it was.
TEST_F(LocalCopyTest, ACopyGivenUpHalfWayLeavesNoTarget)
{
    enum class How { Cancel, Close };
    const struct
    {
        const char* what;
        How how;
        const char* target;
        std::vector<int> answers;
        Texts names; // in C:\work afterwards
    } cases[] = {
        {"cancelled", How::Cancel, "C:\\work\\copy.bin", {}, {"big.bin", "old.bin"}},
        {"cancelled, to replace a file",
         How::Cancel,
         "C:\\work\\old.bin",
         {window::button::Yes},
         {"big.bin", "old.bin"}},
        {"the window closed", How::Close, "C:\\work\\copy.bin", {}, {"big.bin", "old.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_writes = 0;
        m_gate.reset();
        m_dialogs = testsupport::FakeDialogs();
        for (const int answer : c.answers)
            m_dialogs.setNextAnswer(answer);
        startOverTheSeam();
        startHeldCopy(c.target);

        if (c.how == How::Cancel) {
            m_transfers->open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_transfers));
            m_transfers->poll();
            const QModelIndex cell = transfersList()->model()->index(0, TransfersModel::CancelColumn);
            ASSERT_EQ(cell.data().toString(), QStringLiteral("Cancel"));
            QTest::mouseClick(transfersList()->viewport(), Qt::LeftButton, {},
                              transfersList()->visualRect(cell).center());
        } else {
            m_window->close();
        }
        m_gate.open();
        waitForTheEnd();
        if (c.how == How::Cancel) {
            EXPECT_EQ(transfersRow()[TransfersModel::OutcomeColumn], "Cancelled");
        }
        m_window.reset();

        EXPECT_EQ(testsupport::namesIn(hostC("work")), c.names);
        EXPECT_EQ(read("work/old.bin"), "the old one");
        EXPECT_EQ(m_dialogs.shown().size(), c.answers.size()) << "no failure is told";
        m_seam.clear(Call::TreeWrite);
    }
}

// Several files selected have no one target in the name box: LCopy asks for the folder they go into
// and copies each there under its own name; the folder on show is refused as the same name is, and an
// answer that names no folder copies nothing.
class LocalCopyOfSeveral : public windowtest::LocalPaneFixture
{
};

TEST_F(LocalCopyOfSeveral, CopiesEachSelectedFileIntoTheFolderAskedFor)
{
    const struct
    {
        const char* what;
        std::optional<std::string> answer;
        Texts inDest; // C:\work\dest afterwards
        Texts told;   // the boxes' texts
    } cases[] = {
        {"a folder typed against the one on show", "dest", {"a.txt", "b.txt", "keep.txt"}, {}},
        {"a full path", "C:\\work\\dest", {"a.txt", "b.txt", "keep.txt"}, {}},
        {"cancelled", std::nullopt, {"keep.txt"}, {}},
        {"a folder that is not there",
         "nowhere",
         {"keep.txt"},
         {"There is no local folder \"C:\\work\\nowhere\"."}},
        {"the folder on show", ".", {"keep.txt"}, {"Pick a diffirent filename!"}},
    };
    write("work/a.txt", "one");
    write("work/b.txt", "two");
    m_drives.setCurrentDirectory("C:\\work");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(hostC("work/dest"));
        write("work/dest/keep.txt", "kept");
        m_dialogs = testsupport::FakeDialogs();
        start();
        fileList()->refresh();
        testsupport::clickShownEntry(*fileList(), "a.txt");
        testsupport::clickShownEntry(*fileList(), "b.txt", Qt::ControlModifier);
        ASSERT_EQ(typed(), "2 files");
        m_dialogs.setNextText(c.answer);

        click("LCopy");

        EXPECT_EQ(m_dialogs.textsAsked(), (Texts{"Copy the selected files into which local folder?"}));
        EXPECT_EQ(testsupport::namesIn(hostC("work/dest")), c.inDest);
        if (c.inDest.size() > 1) {
            EXPECT_EQ(read("work/dest/a.txt"), "one");
            EXPECT_EQ(read("work/dest/b.txt"), "two");
        }
        Texts told;
        for (const auto& box : m_dialogs.shown())
            told.push_back(box.text);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(testsupport::namesIn(hostC("work")), (Texts{"a.txt", "b.txt", "dest"}));
        m_window.reset();
    }
}

} // namespace

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "databank/data.h"
#include "protocol/request.h"
#include "tests/support/engine_process.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/host_helpers.h"
#include "tests/support/host_prefix.h"
#include "tests/support/temp_prefix.h"
#include "window/main_window.h"
#include "window/transfers_model.h"
#include "window/transfers_window.h"

namespace {

namespace fs = std::filesystem;

// The machine running the tests is shared and slow at times: waits end when the window shows what
// is awaited, and give up only after this long.
constexpr int WaitMs = 60000;

using Column = window::TransfersModel::Column;
constexpr int SourceColumn = Column::SourceColumn;
constexpr int TargetColumn = Column::TargetColumn;
constexpr int ProgressColumn = Column::ProgressColumn;
constexpr int SpeedColumn = Column::SpeedColumn;
constexpr int TimeLeftColumn = Column::TimeLeftColumn;
constexpr int OutcomeColumn = Column::OutcomeColumn;
constexpr int CancelColumn = Column::CancelColumn;

// A copy that lasts: the source takes little room (see testsupport::makeLastingFile), and is far
// larger than any copy gets before the test cancels it.
constexpr std::uintmax_t LargeSourceBytes = std::uintmax_t{32} << 30;

// MOXDESK in this process, offscreen, and the real mox-engine as a child process on the same prefix:
// the local node "Desk One", whose C: is the prefix's, and node-a, whose C: is a host folder.
class TransfersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        write(hostC("FileLoc"), "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                                "OLMK Settings=C:\\MOX\\Settings\r\nOLMK Cluster Nodes=C:\\MOX\\Nodes\r\n"
                                "Temporary path=C:\\MOX\\Temp\r\n");
        write(hostC("MOX/Settings"),
              "Describtion=Desk One\r\nTransfers At Once=" + std::to_string(transfersAtOnce()) + "\r\n");
        fs::create_directories(hostC("MOX/Input"));
        fs::create_directories(hostC("MOX/Temp"));
        fs::create_directories(hostC("Prog"));
        write(hostC("MOX/Nodes/OLMCREATE.DIR"), "");
        write(hostC("MOX/Nodes/node-a"), "Drive C=" + nodeA("") + "\r\n");
        write(nodeA("small.txt"), "small\r\n");
        ASSERT_EQ(writeLargeSource("large.bin"), "");
        write(hostC("Documents/large.bin"), "the old copy\r\n");

        ASSERT_TRUE(m_engine.start(MOX_ENGINE, m_host.prefix.prefix(), WaitMs)) << m_engine.error();

        m_host.drives.setCurrentDirectory("C:\\Documents");
        m_window = std::make_unique<window::Window>(m_data, m_host.services(), m_dialogs);
        m_window->load();
        m_window->show();
        m_transfers = m_window->findChild<window::TransfersWindow*>(QStringLiteral("TransfersWindow"));
        ASSERT_NE(m_transfers, nullptr);
    }

    // One transfer at once, so that a second download waits while the first runs.
    virtual int transfersAtOnce() const { return 1; }

    void TearDown() override
    {
        m_window.reset();
        EXPECT_TRUE(m_engine.stop(WaitMs)) << "mox-engine did not stop on SIGTERM";
        if (HasFailure())
            std::cerr << "--- mox-engine output ---\n" << m_engine.output() << "--- end ---\n";
    }

    std::string hostC(const std::string& relative) const { return m_host.prefix.driveC() + "/" + relative; }

    // A source on node-a that no copy gets to the end of before the test cancels it; gives why it
    // cannot be made.
    std::string writeLargeSource(const std::string& name) const
    {
        return testsupport::makeLastingFile(nodeA(name), LargeSourceBytes);
    }
    std::string nodeA(const std::string& relative) const
    {
        return m_host.prefix.root() + "/cluster/node-a/c/" + relative;
    }
    static void write(const std::string& hostPath, const std::string& bytes)
    {
        testsupport::TempPrefix::writeFile(hostPath, bytes);
    }

    // A download from node-a into C:\Documents, written as the window writes its requests.
    void download(const std::string& name, bool overwrite)
    {
        protocol::Request request = protocol::downloadRequest("C:\\MOX\\Return", "node-a", "C:\\" + name,
                                                              "Desk One", "C:\\Documents\\" + name);
        request.overwrite = overwrite ? protocol::OverwriteChoice::Replace : protocol::OverwriteChoice::Refuse;
        const std::string written = protocol::writeRequest(m_data, request, [](const auto& step) { step(); });
        ASSERT_FALSE(written.empty());
    }

    QTableView* list() const { return m_transfers->findChild<QTableView*>(QStringLiteral("TransfersList")); }
    const QAbstractItemModel* rows() const { return list()->model(); }

    // The row of the download to C:\Documents\name, when the window shows one.
    std::optional<int> rowOf(const std::string& name) const
    {
        const QString target = QString::fromStdString("C:\\Documents\\" + name + " on Desk One");
        for (int row = 0; row < rows()->rowCount(); ++row) {
            if (rows()->index(row, TargetColumn).data().toString() == target)
                return row;
        }
        return std::nullopt;
    }

    QVariant data(const std::string& name, int column, int role = Qt::DisplayRole) const
    {
        const auto row = rowOf(name);
        return row ? rows()->index(*row, column).data(role) : QVariant();
    }
    std::string cell(const std::string& name, int column) const
    {
        return data(name, column).toString().toStdString();
    }
    // How far the row's progress bar shows the download to name; -1 without a row.
    int percent(const std::string& name) const
    {
        const QVariant shown = data(name, ProgressColumn, window::TransfersModel::PercentRole);
        return shown.isValid() ? shown.toInt() : -1;
    }

    // Clicks the Cancel in the row of the download to name, as the user does.
    void cancel(const std::string& name)
    {
        ASSERT_EQ(cell(name, CancelColumn), "Cancel");
        m_transfers->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_transfers));
        const QModelIndex button = rows()->index(*rowOf(name), CancelColumn);
        list()->scrollTo(button);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(button).center());
    }

    bool partialsLeft() const
    {
        for (const auto& entry : fs::directory_iterator(hostC("Documents"))) {
            if (entry.path().filename().string().find("mox-part") != std::string::npos)
                return true;
        }
        return false;
    }

    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    testsupport::FakeDialogs m_dialogs;
    std::unique_ptr<window::Window> m_window;
    window::TransfersWindow* m_transfers = nullptr;
    testsupport::EngineProcess m_engine;
};

TEST_F(TransfersTest, TheStatusBarOpensTheWindowAndItShowsAFinishedDownload)
{
    EXPECT_FALSE(m_transfers->isVisible());
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("TransfersButton")), Qt::LeftButton);
    EXPECT_TRUE(m_transfers->isVisible());

    download("small.txt", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell("small.txt", OutcomeColumn) == "Done"; }, WaitMs))
        << cell("small.txt", OutcomeColumn);
    EXPECT_EQ(testsupport::TempPrefix::readFile(hostC("Documents/small.txt")), "small\r\n");
    EXPECT_EQ(cell("small.txt", SourceColumn), "C:\\small.txt on node-a");
    EXPECT_EQ(percent("small.txt"), 100);
    EXPECT_EQ(cell("small.txt", CancelColumn), "") << "a finished transfer cannot be cancelled";

    // A failure shows its reason.
    download("missing.txt", false);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return cell("missing.txt", OutcomeColumn).starts_with("Failed: "); }, WaitMs));
    EXPECT_NE(cell("missing.txt", OutcomeColumn).find("does not exist"), std::string::npos);
}

// A long download opens the window by itself and shows its progress while a second one waits; the
// waiting one is cancelled, then the running one, which leaves the old copy as it was.
TEST_F(TransfersTest, ALongTransferShowsItsProgressAndBothCancelsWork)
{
    download("large.bin", true);
    download("small.txt", false);

    ASSERT_TRUE(QTest::qWaitFor([&] { return m_transfers->isVisible(); }, WaitMs))
        << "the window opens by itself for a transfer that runs for more than a second";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return cell("large.bin", OutcomeColumn) == "Running" && !cell("large.bin", SpeedColumn).empty() &&
                   !cell("large.bin", TimeLeftColumn).empty() &&
                   cell("small.txt", OutcomeColumn) == "Waiting";
        },
        WaitMs))
        << cell("large.bin", OutcomeColumn) << " / " << cell("small.txt", OutcomeColumn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return percent("large.bin") > 0; }, WaitMs)) << "the progress moves";
    if (const char* directory = std::getenv("MOXDESK_SCREENSHOT_DIR")) {
        fs::create_directories(directory);
        EXPECT_TRUE(
            m_transfers->grab().save(QString::fromLocal8Bit(directory) + QStringLiteral("/transfers.png")));
    }

    cancel("small.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell("small.txt", OutcomeColumn) == "Cancelled"; }, WaitMs))
        << cell("small.txt", OutcomeColumn);
    EXPECT_EQ(cell("large.bin", OutcomeColumn), "Running") << "the running one goes on";

    cancel("large.bin");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell("large.bin", OutcomeColumn) == "Cancelled"; }, WaitMs))
        << cell("large.bin", OutcomeColumn);
    EXPECT_EQ(testsupport::TempPrefix::readFile(hostC("Documents/large.bin")), "the old copy\r\n");
    EXPECT_FALSE(partialsLeft());
    EXPECT_FALSE(fs::exists(hostC("Documents/small.txt")));
    EXPECT_TRUE(fs::is_empty(hostC("MOX/Input"))) << "both requests are gone";
}

// Two transfers at once.
class TransfersSideBySideTest : public TransfersTest
{
  protected:
    int transfersAtOnce() const override { return 2; }
};

// Two long downloads run side by side, each with its own row and progress; a cancel stops only its
// own, and the other goes on.
TEST_F(TransfersSideBySideTest, TwoLongTransfersRunTogetherEachWithItsOwnProgress)
{
    ASSERT_EQ(writeLargeSource("second.bin"), "");
    download("large.bin", true);
    download("second.bin", false);

    // Each shows its own progress. The copies write real blocks (the test's prefix may stand in
    // memory), so the test cancels them as soon as both have shown it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return cell("large.bin", OutcomeColumn) == "Running" &&
                   cell("second.bin", OutcomeColumn) == "Running" &&
                   !cell("large.bin", SpeedColumn).empty() && !cell("second.bin", SpeedColumn).empty();
        },
        WaitMs))
        << cell("large.bin", OutcomeColumn) << " / " << cell("second.bin", OutcomeColumn);
    for (const char* name : {"large.bin", "second.bin"})
        EXPECT_GE(percent(name), 0) << name;

    cancel("second.bin");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell("second.bin", OutcomeColumn) == "Cancelled"; }, WaitMs))
        << cell("second.bin", OutcomeColumn);
    EXPECT_EQ(cell("large.bin", OutcomeColumn), "Running") << "the other goes on";

    cancel("large.bin");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell("large.bin", OutcomeColumn) == "Cancelled"; }, WaitMs))
        << cell("large.bin", OutcomeColumn);
    EXPECT_EQ(testsupport::TempPrefix::readFile(hostC("Documents/large.bin")), "the old copy\r\n");
    EXPECT_FALSE(fs::exists(hostC("Documents/second.bin")));
    EXPECT_FALSE(partialsLeft());
}

} // namespace

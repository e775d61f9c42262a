#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include "databank/text.h"
#include "tests/support/window_fixture.h"
#include "window/dialogs.h"

namespace {

// The engine's message about a machine whose host key is unknown, as it relays it.
const std::string hostKeyMessage =
    "CurrentNode=node-a\r\nCurrentDir=C:\r\nFile1=\r\nNew=No\r\nOld=Yes\r\n"
    "MSGBOX_Text=request 3 (Call_Directory) failed: node-b: the machine's host key is not in the "
    "known-hosts file /home/u/.ssh/known_hosts\r\nMSGBOX_Type=16\r\nMSGBOX_Title=MOX\r\nMSGBOX=Yes\r\n";

// A window with the toolkit's own message boxes, closed the ways a user closes them, while the poll
// tick that shows an engine's message waits in the box. The program must go on, and the message
// must be marked shown, so that it does not come again at the next start.
class RelayedMessageBoxTest : public windowtest::WindowTest
{
  protected:
    RelayedMessageBoxTest()
    {
        writeCluster({"node-a"});
        write("MOX/Input/.keep", "");
        QApplication::setQuitOnLastWindowClosed(true);
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [this] { m_lastWindowClosed = true; });
    }
    ~RelayedMessageBoxTest() override
    {
        QObject::disconnect(qApp, &QGuiApplication::lastWindowClosed, nullptr, nullptr);
    }

    void startWithRealBoxes()
    {
        m_window = std::make_unique<window::Window>(m_data, services(), m_boxes);
        m_boxes.setParent(m_window.get());
        m_window->load();
        m_window->show();
        QCoreApplication::processEvents();
    }

    // Runs one poll tick, doing dismiss to the box as soon as it shows.
    void tickAndDismiss(const std::function<void(QMessageBox&)>& dismiss)
    {
        bool shown = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && !shown) {
                shown = true;
                dismiss(*box);
            }
        });
        watcher.start(10);
        auto* timer = m_window->findChild<QTimer*>(QStringLiteral("RRefresh"));
        timer->start(24 * 3600 * 1000);
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
        timer->stop();
        watcher.stop();
        EXPECT_TRUE(shown) << "no box came";
    }

    std::string flag() const
    {
        const std::string bank = read("MOX/Return");
        const auto at = bank.find("MSGBOX=");
        // A flag may be written in place, padded with blanks.
        return at == std::string::npos
                   ? ""
                   : databank::trimBlanks(bank.substr(at + 7, bank.find("\r\n", at) - at - 7));
    }

    window::MessageBoxDialogs m_boxes;
    bool m_lastWindowClosed = false;
};

TEST_F(RelayedMessageBoxTest, EachWayOfClosingTheBoxLeavesTheWindowRunningAndTheMessageShown)
{
    const std::pair<const char*, std::function<void(QMessageBox&)>> ways[] = {
        {"OK clicked", [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); }},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"closed by the window system", [](QMessageBox& box) { box.close(); }},
    };
    startWithRealBoxes();
    for (const auto& [way, dismiss] : ways) {
        SCOPED_TRACE(way);
        write("MOX/Return", hostKeyMessage);

        tickAndDismiss(dismiss);

        EXPECT_EQ(flag(), "No");
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_FALSE(m_lastWindowClosed);
    }
}

} // namespace

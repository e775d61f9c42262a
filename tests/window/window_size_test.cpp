#include <string>
#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "tests/support/window_fixture.h"

namespace {

// 15 twips a pixel: the tests run on a screen of 96 dots per inch.
int pixels(int twips)
{
    return (twips + 7) / 15;
}

class WindowSizeTest : public windowtest::WindowTest
{
  protected:
    void show()
    {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void resizeTo(QSize size)
    {
        m_window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->size() == size; }));
    }

    QRect placeOf(const char* name) const
    {
        const auto* widget = control<QWidget>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget != nullptr ? widget->geometry() : QRect();
    }

    // The size the window opens at, and the least it takes: the menu bar's height, the path boxes' strip,
    // then the panes and the status bar at the layout's size.
    QSize startingSize() const
    {
        return {pixels(10470), control<QWidget>("MenuBar")->sizeHint().height() + pixels(375) + pixels(4920)};
    }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

// How far an edge of a control moved from where it starts, relative to its holder.
struct Growth
{
    const char* name;
    int left, top, width, height;
};

// Made 200 pixels wider and 150 higher: each pane takes half the width, shared by its two lists, and
// its path box follows it; the lists take the height, and what stands under them moves down.
TEST_F(WindowSizeTest, TheListsAndNameBoxesGrowWithTheWindow)
{
    makeWindow();
    show();
    std::vector<std::pair<Growth, QRect>> before;
    const Growth growths[] = {
        {"LFrame", 0, 0, 100, 150},    {"Label2", 0, 0, 0, 0},         {"LFileList", 0, 0, 50, 150},
        {"Label1", 50, 0, 50, 0},      {"LDirList", 50, 0, 50, 150},   {"Label7", 0, 150, 0, 0},
        {"LFilename", 0, 150, 100, 0}, {"Label3", 0, 150, 0, 0},       {"Drive", 0, 150, 100, 0},
        {"Frame3", 0, 150, 100, 0},    {"LRename", 0, 0, 0, 0},        {"Upload", 0, 0, 0, 0},
        {"Frame2", 100, 0, 100, 150},  {"RFileList", 0, 0, 50, 150},   {"Label6", 50, 0, 50, 0},
        {"Lower", 100, 0, 0, 0},       {"RDirList", 50, 0, 50, 150},   {"Label8", 0, 150, 100, 0},
        {"RFilename", 0, 150, 100, 0}, {"TargetComp", 0, 150, 100, 0}, {"Frame4", 0, 150, 100, 0},
        {"Download", 0, 0, 0, 0},      {"StatusBar", 0, 150, 200, 0},  {"MenuBar", 0, 0, 200, 0},
        {"PathBoxes", 0, 0, 200, 0},   {"LPath", 0, 0, 100, 0},        {"RNode", 100, 0, 0, 0},
        {"RPath", 100, 0, 100, 0},     {"Panes", 0, 0, 200, 150},
    };
    for (const Growth& growth : growths)
        before.emplace_back(growth, placeOf(growth.name));

    resizeTo(startingSize() + QSize(200, 150));

    for (const auto& [growth, start] : before) {
        const QRect now = placeOf(growth.name);
        EXPECT_EQ(now.left() - start.left(), growth.left) << growth.name;
        EXPECT_EQ(now.top() - start.top(), growth.top) << growth.name;
        EXPECT_EQ(now.width() - start.width(), growth.width) << growth.name;
        EXPECT_EQ(now.height() - start.height(), growth.height) << growth.name;
    }
}

// At any size, odd ones too, every control stays inside its holder, the panes and the lists of a
// pane stay apart, and the status bar keeps to the window's foot.
TEST_F(WindowSizeTest, NothingOverlapsOrLeavesItsHolderAtAnySize)
{
    makeWindow();
    show();
    for (const QSize extra : {QSize(1, 1), QSize(3, 7), QSize(61, 0), QSize(0, 45), QSize(101, 99)}) {
        resizeTo(startingSize() + extra);
        for (const QWidget* widget : m_window->findChildren<QWidget*>()) {
            if (widget->objectName().isEmpty() || !widget->isVisible() || widget->isWindow())
                continue;
            EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
                << widget->objectName().toStdString() << " at " << extra.width() << "x" << extra.height();
        }
        EXPECT_LT(placeOf("LFrame").right(), placeOf("Frame2").left());
        EXPECT_LT(placeOf("LFileList").right(), placeOf("LDirList").left());
        EXPECT_LT(placeOf("RFileList").right(), placeOf("RDirList").left());
        const QWidget* status = control<QWidget>("StatusBar");
        EXPECT_EQ(status->mapTo(m_window.get(), status->rect().bottomLeft()).y(), m_window->height() - 1);
        EXPECT_EQ(placeOf("StatusBar").width(), m_window->width());
    }
}

TEST_F(WindowSizeTest, TheWindowOpensAtItsStartingSizeAndNeverGetsSmaller)
{
    makeWindow();
    show();
    EXPECT_EQ(m_window->size(), startingSize());
    EXPECT_EQ(m_window->minimumSize(), startingSize());

    m_window->resize(startingSize() - QSize(100, 50));
    EXPECT_EQ(m_window->size(), startingSize());
    m_window->resize(startingSize().width() + 40, 10);
    EXPECT_EQ(m_window->size(), QSize(startingSize().width() + 40, startingSize().height()));
}

TEST_F(WindowSizeTest, SizeAndPlaceAreKeptForTheNextStart)
{
    startWindow();
    show();
    resizeTo(startingSize() + QSize(20, 80));
    m_window->move(40, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->pos() == QPoint(40, 30); }));
    const QRect kept = m_window->geometry();
    m_window->close();
    m_window.reset();

    startWindow();
    show();

    EXPECT_EQ(m_window->geometry(), kept);
    EXPECT_EQ(placeOf("StatusBar").width(), kept.width()) << "the controls follow the kept size";
}

// A place kept on another screen, or that was never sound, still opens a whole window on this
// screen, never smaller than its starting size.
TEST_F(WindowSizeTest, AKeptPlaceThatNoLongerFitsTheScreenIsBroughtOntoIt)
{
    const QRect screen = available();
    // The window system's border round the inside of a window.
    makeWindow();
    show();
    const QSize border = m_window->frameGeometry().size() - m_window->size();
    const QSize starting = startingSize();
    m_window.reset();
    const struct
    {
        const char* name;
        QRect kept;
        QSize size; // the window's size at the next start
    } cases[] = {
        {"larger than the screen", QRect(0, 0, 5000, 4000), screen.size() - border},
        {"off the screen", QRect(6000, 5000, 760, 400), QSize(760, 400)},
        {"partly off the screen", QRect(-300, screen.bottom() - 300, 760, 400), QSize(760, 400)},
        {"smaller than the starting size", QRect(20, 20, 100, 50), starting},
    };
    for (const auto& c : cases) {
        write("Prog/MOXDESK.DAT", "Window=" + std::to_string(c.kept.left()) + " " +
                                      std::to_string(c.kept.top()) + " " + std::to_string(c.kept.width()) +
                                      " " + std::to_string(c.kept.height()) + "\r\n");

        startWindow();
        show();

        EXPECT_EQ(m_window->size(), c.size) << c.name;
        const QRect place = m_window->frameGeometry();
        EXPECT_TRUE(screen.contains(place)) << c.name << ": " << place.x() << "," << place.y();
        m_window.reset();
    }
}

TEST_F(WindowSizeTest, AKeptPlaceThatCannotBeReadIsPassedOver)
{
    write("Prog/MOXDESK.DAT", "Window=not a place\r\n");

    startWindow();
    show();

    EXPECT_EQ(m_window->size(), startingSize());
    EXPECT_TRUE(m_dialogs.shown().empty());
}

} // namespace

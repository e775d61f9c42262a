/*
 * Checks how the main window is built and laid out. Each row of a table gives a control's name, Qt
 * class, caption, tooltip, holder and place in twips, and becomes one parameterized test run
 * against a fresh window. The plain tests on the same fixture check the window's own size, title
 * and frame buttons. They also check that the Machines button stays clear of its pane's other
 * controls as the window is resized, the poll timer's settings, and the Tab order. The pixels
 * helper turns twips into pixels, and captionOf reads whichever text a control shows, so both can
 * be compared with the table.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "tests/support/window_fixture.h"

namespace {

// Where a control stands, in twips relative to the control that holds it.
struct ControlCase
{
    const char* name;
    const char* kind; // the Qt class it is built on
    const char* caption;
    const char* tooltip;
    // The object name of the widget's parent, compared with parentWidget()->objectName(), not with
    // any further ancestor.
    const char* holder;
    // In twips. Each value goes through pixels() before it is compared with geometry(), which is
    // relative to the holder.
    int left, top, width, height;
};

// One test per row, named after the row's name, so each name must be unique and usable as a test
// name. A kind of "picture" marks a QPushButton that shows an icon instead of a caption.
const ControlCase controls[] = {
    {"LFrame", "QGroupBox", "Local", "", "Panes", 0, 0, 5175, 4575},
    {"Label2", "QLabel", "Files:", "", "LFrame", 120, 240, 2295, 255},
    {"LFileList", "QTreeView", "", "", "LFrame", 120, 480, 2295, 1845},
    {"Label1", "QLabel", "Directory tree:", "", "LFrame", 2520, 240, 2295, 255},
    {"LDirList", "QTreeWidget", "", "", "LFrame", 2520, 480, 2295, 2115},
    {"Label7", "QLabel", "(New) Path\\Filename:", "", "LFrame", 120, 2520, 2295, 255},
    {"LFilename", "QLineEdit", "C:\\Dummy.txt", "", "LFrame", 120, 2760, 4935, 285},
    {"Label3", "QLabel", "Drive:", "", "LFrame", 120, 3120, 2295, 255},
    {"Drive", "QComboBox", "", "", "LFrame", 120, 3360, 4935, 315},
    {"Frame3", "QGroupBox", "Quick commands", "", "LFrame", 120, 3720, 4935, 735},
    {"LProperties", "picture", "", "Get local file properties", "Frame3", 120, 240, 375, 375},
    {"LCopy", "picture", "", "Duplicate local file", "Frame3", 600, 240, 375, 375},
    {"LDelete", "picture", "", "Delete local file (F8, Del)", "Frame3", 960, 240, 375, 375},
    {"LRename", "QPushButton", "Rename", "Rename local file (F2)", "Frame3", 1320, 240, 855, 375},
    {"Compare", "QPushButton", "Compare", "Compare local and remote file", "Frame3", 2280, 240, 1215, 375},
    {"Upload", "QPushButton", "Upload", "Upload local file (F5)", "Frame3", 3600, 240, 1215, 375},
    {"Frame2", "QGroupBox", "Remote", "", "Panes", 5280, 0, 5175, 4575},
    {"Label4", "QLabel", "Files:", "", "Frame2", 120, 240, 2295, 255},
    {"RFileList", "QTreeView", "", "", "Frame2", 120, 480, 2295, 1815},
    {"Label6", "QLabel", "Directoriy links:", "", "Frame2", 2520, 240, 2175, 255},
    {"Lower", "picture", "", "Click to go to lower directory (Backspace)", "Frame2", 4680, 240, 375, 255},
    {"RDirList", "QListWidget", "", "Click a direcory to browse to it", "Frame2", 2520, 480, 2535, 1815},
    {"Label8", "QLabel", "(New) Path\\Filename:", "", "Frame2", 120, 2520, 4935, 255},
    {"RFilename", "QLineEdit", "C:\\Dummy.txt", "", "Frame2", 120, 2760, 4935, 285},
    {"Label5", "QLabel", "Node:", "", "Frame2", 120, 3120, 2295, 255},
    {"Machines", "QToolButton", "Machines…", "Add, edit or remove a machine of the cluster", "Frame2", 3600,
     3075, 1455, 270},
    {"TargetComp", "QComboBox", "", "", "Frame2", 120, 3360, 4935, 315},
    {"Frame4", "QGroupBox", "Quick commands", "", "Frame2", 120, 3720, 4935, 735},
    {"RProperties", "picture", "", "Get remote file properties", "Frame4", 120, 240, 375, 375},
    {"RCopy", "picture", "", "Duplicate remote file", "Frame4", 600, 240, 375, 375},
    {"RDelete", "picture", "", "Delete remote file (F8, Del)", "Frame4", 960, 240, 375, 375},
    {"RRename", "QPushButton", "Rename", "Rename remote file (F2)", "Frame4", 1320, 240, 855, 375},
    {"ForceRefresh", "QPushButton", "Refresh", "Refresh above boxes (Ctrl+R)", "Frame4", 2280, 240, 1215,
     375},
    {"Download", "QPushButton", "Download", "Dowload remote file (F5)", "Frame4", 3600, 240, 1215, 375},
    {"StatusBar", "QStatusBar", "", "", "Panes", 0, 4590, 10470, 330},
    {"LPath", "QLineEdit", "C:\\", "The local folder on show: type a folder and press Enter to go there",
     "PathBoxes", 120, 45, 4935, 285},
    {"RNode", "QLabel", "", "", "PathBoxes", 5400, 60, 1335, 255},
    {"RPath", "QLineEdit", "", "The remote directory on show: type a directory and press Enter to go there",
     "PathBoxes", 6840, 45, 3495, 285},
};

// 15 twips a pixel: the tests run on a screen of 96 dots per inch.
int pixels(int twips)
{
    // Adding 7 before the integer division rounds to the nearest pixel: 7 twips gives 14/15 = 0,
    // and 8 twips gives 15/15 = 1. Values that are whole multiples of 15 map exactly, for example
    // 375 gives 382/15 = 25.
    return (twips + 7) / 15;
}

// Combo boxes, lists, trees and the status bar fall through to an empty string, which matches the
// table's "" captions for them.
QString captionOf(const QWidget* control)
{
    if (const auto* frame = qobject_cast<const QGroupBox*>(control))
        return frame->title();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* box = qobject_cast<const QLineEdit*>(control))
        return box->text();
    return {};
}

// The parameter interface is unused by the plain TEST_F tests below. They use only the window
// fixture's makeWindow and control lookups.
class LayoutTest : public windowtest::WindowTest, public ::testing::WithParamInterface<ControlCase>
{
};

TEST_P(LayoutTest, ControlStandsAtItsPlaceWithItsCaptionAndTooltip)
{
    const ControlCase& expected = GetParam();
    makeWindow();

    const auto* widget = control<QWidget>(expected.name);
    // ASSERT rather than EXPECT, so a missing control ends the test before widget is dereferenced.
    ASSERT_NE(widget, nullptr);
    const bool picture = std::string(expected.kind) == "picture";
    // No Qt class is named "picture", so picture rows are checked as QPushButton. The class name
    // is printed on failure.
    EXPECT_TRUE(widget->inherits(picture ? "QPushButton" : expected.kind))
        << widget->metaObject()->className();
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), expected.holder);
    // Every number is rounded on its own, so the width is pixels(width), not the difference of two
    // rounded edges.
    EXPECT_EQ(widget->geometry(), QRect(pixels(expected.left), pixels(expected.top), pixels(expected.width),
                                        pixels(expected.height)));
    EXPECT_EQ(captionOf(widget).toStdString(), expected.caption);
    EXPECT_EQ(widget->toolTip().toStdString(), expected.tooltip);
    // The static_cast relies on the inherits check above having passed for picture rows.
    if (picture) {
        const auto* button = static_cast<const QAbstractButton*>(widget);
        EXPECT_FALSE(button->icon().pixmap(button->iconSize()).isNull());
        // The icon must fit in the button's height. The Lower button, for example, is only 255
        // twips, which is 17 pixels, tall.
        EXPECT_LE(button->iconSize().height(), widget->height());
    }
}

INSTANTIATE_TEST_SUITE_P(Window, LayoutTest, ::testing::ValuesIn(controls),
                         [](const ::testing::TestParamInfo<ControlCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(LayoutTest, TheWindowHasItsCaptionIconAndStartingSize)
{
    window::Window& window = makeWindow();

    EXPECT_EQ(window.objectName().toStdString(), "Window");
    EXPECT_EQ(window.windowTitle().toStdString(), "MOXDESK");
    EXPECT_FALSE(window.windowIcon().isNull());
    // The menu bar, the path boxes' strip under it, then the panes and the status bar at their size.
    const int menuHeight = control<QWidget>("MenuBar")->height();
    EXPECT_GT(menuHeight, 0);
    EXPECT_EQ(control<QWidget>("MenuBar")->geometry(), QRect(0, 0, pixels(10470), menuHeight));
    EXPECT_EQ(control<QWidget>("PathBoxes")->geometry(), QRect(0, menuHeight, pixels(10470), pixels(375)));
    EXPECT_EQ(control<QWidget>("Panes")->geometry(),
              QRect(0, menuHeight + pixels(375), pixels(10470), pixels(4920)));
    // With the numbers used here the width is 10470 twips, which is 698 pixels. The height is the
    // menu bar plus 25 pixels for the path strip plus 328 pixels for the panes.
    EXPECT_EQ(window.size(), QSize(pixels(10470), menuHeight + pixels(375) + pixels(4920)));
    // The window grows (see window_size_test.cpp), so it may fill the screen.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // Set MOXDESK_SCREENSHOT to a file name to look at the window.
    if (const char* screenshot = std::getenv("MOXDESK_SCREENSHOT"))
        window.grab().save(QString::fromLocal8Bit(screenshot));
}

// The Machines button was added to the Remote pane's layout in the free space right of the "Node:"
// label and above the node box, flush with its right edge, and stays there as the window grows.
TEST_F(LayoutTest, TheMachinesButtonOverlapsNoControlOfItsPane)
{
    // The window is shown and exposed first, so that resize() and the layout take effect on a real
    // window.
    makeWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    const auto* machines = control<QWidget>("Machines");
    // The zero extra checks the minimum size, and the larger extras check growth. 61x7 is an
    // uneven step that does not divide into the other sizes.
    for (const QSize extra : {QSize(0, 0), QSize(200, 150), QSize(61, 7)}) {
        const QSize size = m_window->minimumSize() + extra;
        m_window->resize(size);
        // The new size is awaited because the platform may apply a resize after resize() returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->size() == size; }));
        for (const QWidget* sibling :
             control<QWidget>("Frame2")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Only named direct children of Frame2 are compared, and the Machines button never
            // with itself.
            if (sibling == machines || sibling->objectName().isEmpty())
                continue;
            EXPECT_FALSE(sibling->geometry().intersects(machines->geometry()))
                << sibling->objectName().toStdString() << " at " << extra.width() << "x" << extra.height();
        }
        // Together these three checks pin the button into the gap right of the "Node:" label,
        // above the node box, and flush with the box's right edge.
        EXPECT_GT(machines->geometry().left(), control<QWidget>("Label5")->geometry().right());
        EXPECT_LT(machines->geometry().bottom(), control<QWidget>("TargetComp")->geometry().top());
        EXPECT_EQ(machines->geometry().right(), control<QWidget>("TargetComp")->geometry().right());
    }
}

TEST_F(LayoutTest, ThePollTimerWaitsOnTheRemoteFrameAndTheNodeBoxCannotBeTypedIn)
{
    makeWindow();

    // The timer is looked up by object name like the widgets are. It is checked before any window
    // is shown, when it has not been started.
    const auto* timer = control<QTimer>("RRefresh");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->parent()->objectName().toStdString(), "Frame2");
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(control<QComboBox>("TargetComp")->isEditable());
}

} // namespace

// Tab walks the controls in the order they stand: the Local pane under its path box, then the Remote
// pane under its own, then the status bar's button; the panes being made apart must not change it.
TEST_F(LayoutTest, TabWalksTheLocalPaneThenTheRemotePaneThenTheStatusBar)
{
    makeWindow();

    std::vector<std::string> walked;
    // Follows the focus chain from the window until it comes back round to the window itself.
    for (QWidget* widget = m_window->nextInFocusChain(); widget != m_window.get();
         widget = widget->nextInFocusChain()) {
        // Only widgets that Tab can reach and that carry an object name count, so unnamed inner
        // widgets do not show in the list.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->objectName().isEmpty())
            walked.push_back(widget->objectName().toStdString());
    }
    // TransfersButton closes the list as the status bar's button, after all of the Remote pane's
    // controls.
    const std::vector<std::string> expected = {
        "LPath",    "LFileList",    "LDirList", "LFilename",      "Drive",       "LProperties", "LCopy",
        "LDelete",  "LRename",      "Compare",  "Upload",         "RPath",       "RFileList",   "Lower",
        "RDirList", "RFilename",    "Machines", "TargetComp",     "RProperties", "RCopy",       "RDelete",
        "RRename",  "ForceRefresh", "Download", "TransfersButton"};
    EXPECT_EQ(walked, expected);
}

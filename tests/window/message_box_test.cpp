/*
 * Checks that window::buildMessageBox turns a Windows-style number into a box's buttons, icon and
 * default button, each row of a table giving one number and what it must yield. Further tests
 * cover how the text and title come through, the number each standard button answers with, and how
 * long text is cut to 2,000 characters so that a shown box and its button stay on the screen.
 */
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "window/dialogs.h"

namespace {

using SB = QMessageBox::StandardButton;

// One row of the table: the style number handed to buildMessageBox, and the buttons, icon and
// default button the box it builds must have.
struct StyleCase
{
    int style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    SB defaultButton;
};

// Read from the rows: values up to 5 pick the buttons; 16, 32, 48 and 64 pick the icon; 256 and
// 512 move the default to the second or third button. So 3 + 512 + 48 gives Yes, No and Cancel
// with the Warning icon and Cancel as default. A value outside these sets, or a negative one,
// still yields a box with a default.
const StyleCase styles[] = {
    {0, SB::Ok, QMessageBox::NoIcon, SB::Ok},
    {1, SB::Ok | SB::Cancel, QMessageBox::NoIcon, SB::Ok},
    {2, SB::Abort | SB::Retry | SB::Ignore, QMessageBox::NoIcon, SB::Abort},
    {3, SB::Yes | SB::No | SB::Cancel, QMessageBox::NoIcon, SB::Yes},
    {4, SB::Yes | SB::No, QMessageBox::NoIcon, SB::Yes},
    {5, SB::Retry | SB::Cancel, QMessageBox::NoIcon, SB::Retry},
    {16, SB::Ok, QMessageBox::Critical, SB::Ok},
    {20, SB::Yes | SB::No, QMessageBox::Critical, SB::Yes},
    {32, SB::Ok, QMessageBox::Question, SB::Ok},
    {48, SB::Ok, QMessageBox::Warning, SB::Ok},
    {64, SB::Ok, QMessageBox::Information, SB::Ok},
    {68, SB::Yes | SB::No, QMessageBox::Information, SB::Yes},
    {4 + 256, SB::Yes | SB::No, QMessageBox::NoIcon, SB::No},
    {3 + 512 + 48, SB::Yes | SB::No | SB::Cancel, QMessageBox::Warning, SB::Cancel},
    {0 + 256, SB::Ok, QMessageBox::NoIcon, SB::Ok},            // no second button: the first is default
    {4 + 768, SB::Yes | SB::No, QMessageBox::NoIcon, SB::Yes}, // no fourth button either
    {6, SB::Ok, QMessageBox::NoIcon, SB::Ok},                  // a button set Windows does not define
    {4 + 80, SB::Yes | SB::No, QMessageBox::NoIcon, SB::Yes},  // an icon Windows does not define
    {-1, SB::Ok, QMessageBox::NoIcon, SB::Ok},
    {-20, SB::Ok, QMessageBox::NoIcon, SB::Ok},
    {4 + 4096, SB::Yes | SB::No, QMessageBox::NoIcon, SB::Yes}, // flags beyond these are ignored
};

class MessageBoxStyleTest : public ::testing::TestWithParam<StyleCase>
{
};

TEST_P(MessageBoxStyleTest, StyleNumberGivesButtonsIconAndDefault)
{
    const StyleCase& expected = GetParam();
    const auto box = window::buildMessageBox("Text", expected.style, "Title", nullptr);

    EXPECT_EQ(box->standardButtons(), expected.buttons);
    EXPECT_EQ(box->icon(), expected.icon);
    // Every style must leave a default, even one that names a button the box lacks, as 0 + 256
    // does; the assert stops the test before the next line reads through a null.
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->defaultButton()), expected.defaultButton);
}

// Names each instance by its row's index, so the 4 + 256 row, the thirteenth, runs as Style12.
INSTANTIATE_TEST_SUITE_P(Window, MessageBoxStyleTest, ::testing::ValuesIn(styles),
                         [](const ::testing::TestParamInfo<StyleCase>& param) {
                             return "Style" + std::to_string(param.index);
                         });

TEST(MessageBox, ShowsTextAndTitleWithLineBreaks)
{
    // Style 20 is Yes/No with the Critical icon; the \r\n in the text must come out as a lone \n,
    // while the backslash of the path stays as it is.
    const auto box = window::buildMessageBox("Are you sure??\r\nC:\\a.txt", 20, "Are you sure?", nullptr);

    EXPECT_EQ(box->text().toStdString(), "Are you sure??\nC:\\a.txt");
    EXPECT_EQ(box->windowTitle().toStdString(), "Are you sure?");
}

TEST(MessageBox, ButtonsAnswerWithWindowsNumbers)
{
    // Each standard button paired with the number it must answer with; a failure prints the button
    // that broke.
    const std::pair<SB, int> answers[] = {{SB::Ok, 1},     {SB::Cancel, 2}, {SB::Abort, 3}, {SB::Retry, 4},
                                          {SB::Ignore, 5}, {SB::Yes, 6},    {SB::No, 7}};
    for (const auto& [button, number] : answers)
        EXPECT_EQ(window::windowsButtonOf(button), number) << button;
}

// A box never lays out more than 2,000 characters and never stands taller than the screen, so that
// its button stays within reach, whatever the text it is given.
TEST(MessageBox, LongTextIsCutAndTheBoxFitsOnTheScreen)
{
    // Appends whole pieces until the text holds at least the wanted bytes, so the last piece can
    // overshoot by less than its own size, which the reserve allows for. The piece must not be
    // empty, or the loop never ends.
    const auto repeated = [](const std::string& piece, std::size_t bytes) {
        std::string text;
        text.reserve(bytes + piece.size());
        while (text.size() < bytes)
            text += piece;
        return text;
    };
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"33 KB of short lines", repeated("C:\\data\\file.txt\r\n", 33'000)},
        {"33 KB of words", repeated("word ", 33'000)},
        {"10 MB of words", repeated("failed ", 10'000'000)},
        {"10 MB of line breaks", repeated("\r\n", 10'000'000)},
        {"10 MB without a break", std::string(10'000'000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto box = window::buildMessageBox(c.text, 16, "MOX engine", nullptr);

        const QString text = box->text();
        // Every case is far over the limit, so each must come back cut and ending in the ellipsis
        // character.
        EXPECT_LE(text.size(), 2000);
        EXPECT_TRUE(text.endsWith(QChar(0x2026))) << "the cut is marked";
        // The box is shown and the events processed so that its frame and button have a real
        // geometry to measure.
        box->show();
        QApplication::processEvents();
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        QAbstractButton* ok = box->button(SB::Ok);
        ASSERT_NE(ok, nullptr);
        // The button's rectangle in global coordinates, the ones the screen's available geometry
        // uses, so that its centre can be tested against the screen.
        const QRect button(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        EXPECT_TRUE(screen.contains(button.center()))
            << "button at " << button.y() << " on a screen of " << screen.height();
        box->hide();
    }
}

TEST(MessageBox, TextThatFitsIsShownWhole)
{
    // Exactly 2,000 characters are shown whole; one character more is cut back to 2,000, so a cut
    // text is no longer than the limit either.
    const std::string text(2000, 'a');
    EXPECT_EQ(window::buildMessageBox(text, 0, "t", nullptr)->text().size(), 2000);
    EXPECT_EQ(window::buildMessageBox(text + "b", 0, "t", nullptr)->text().size(), 2000);
}

} // namespace

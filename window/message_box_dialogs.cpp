/*
 * Maps a Windows-style message box number onto a toolkit QMessageBox, and maps the pressed button
 * back to a Windows button number. buildMessageBox splits the style into its button-set, icon and
 * default-button bits and turns them into buttons with buttonSet and an icon with iconOf. show()
 * runs the built box modally and returns the button that was pressed, through windowsButtonOf.
 */
#include "window/message_box_dialogs.h"

#include <vector>

#include "window/display_text.h"

namespace window {

namespace {

using Buttons = std::vector<QMessageBox::StandardButton>;

// The button sets in Windows order, which is also the order the default-button flags count in.
Buttons buttonSet(int set)
{
    switch (set) {
    case style::OkCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case style::AbortRetryIgnore:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case style::YesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case style::YesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case style::RetryCancel:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    // Any set not listed gives a lone OK, so the list is never empty; buildMessageBox relies on
    // that when it picks a default button.
    default:
        return {QMessageBox::Ok};
    }
}

QMessageBox::Icon iconOf(int icon)
{
    switch (icon) {
    case style::Stop:
        return QMessageBox::Critical;
    case style::Question:
        return QMessageBox::Question;
    case style::Exclamation:
        return QMessageBox::Warning;
    case style::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Message texts break lines with CR LF; the toolkit breaks them with LF alone.
QString messageText(const std::string& text)
{
    return displayText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

std::unique_ptr<QMessageBox> buildMessageBox(const std::string& text, int style, const std::string& title,
                                             QWidget* parent)
{
    // A negative style is read as zero, so the masks below never see sign bits and the result is
    // OK with no icon.
    const int checked = style < 0 ? 0 : style;
    // The low four bits choose the button set and the next four choose the icon, each compared
    // whole against the style constants.
    const Buttons buttons = buttonSet(checked & 0xF);
    auto box = std::make_unique<QMessageBox>(iconOf(checked & 0xF0), displayText(title), messageText(text),
                                             QMessageBox::NoButton, parent);
    for (QMessageBox::StandardButton b : buttons)
        box->addButton(b);
    // Bits 0xF00 give the default button's place in the set. For example, 0x200 gives index 2;
    // with YesNo's two buttons that is past the end, so Yes, the first, becomes the default.
    const auto defaultIndex = static_cast<std::size_t>((checked & 0xF00) >> 8);
    box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
    return box;
}

int windowsButtonOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return button::Cancel;
    case QMessageBox::Abort:
        return button::Abort;
    case QMessageBox::Retry:
        return button::Retry;
    case QMessageBox::Ignore:
        return button::Ignore;
    case QMessageBox::Yes:
        return button::Yes;
    case QMessageBox::No:
        return button::No;
    default:
        return button::Ok;
    }
}

int MessageBoxDialogs::show(const std::string& text, int style, const std::string& title)
{
    const std::unique_ptr<QMessageBox> box = buildMessageBox(text, style, title, m_parent);
    box->exec();
    // clickedButton() is the button that closed the box. Its standard button is turned back into a
    // Windows number, and any button not listed reads as OK.
    return windowsButtonOf(box->standardButton(box->clickedButton()));
}

} // namespace window

#include "window/dialogs.h"

#include <algorithm>
#include <array>
#include <vector>

#include "window/display_text.h"

namespace window {

namespace {

using Buttons = std::vector<QMessageBox::StandardButton>;

// The button sets by their style numbers, each in Windows order, which is also the order the
// default-button flags count in.
const std::array<Buttons, 6> ButtonSets = {{
    {QMessageBox::Ok},
    {QMessageBox::Ok, QMessageBox::Cancel},
    {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
    {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
    {QMessageBox::Yes, QMessageBox::No},
    {QMessageBox::Retry, QMessageBox::Cancel},
}};

// The icons by their style numbers, counted in steps of style::Stop.
constexpr std::array<QMessageBox::Icon, 5> Icons = {QMessageBox::NoIcon, QMessageBox::Critical,
                                                    QMessageBox::Question, QMessageBox::Warning,
                                                    QMessageBox::Information};

// The standard buttons in the order of their Windows numbers, from button::Ok on.
constexpr std::array<QMessageBox::StandardButton, 7> ByWindowsNumber = {
    QMessageBox::Ok,     QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry,
    QMessageBox::Ignore, QMessageBox::Yes,    QMessageBox::No};

// Message texts break lines with CR LF; the toolkit breaks them with LF alone.
QString messageText(const std::string& text)
{
    return displayText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

std::unique_ptr<QMessageBox> buildMessageBox(const std::string& text, int style, const std::string& title,
                                             QWidget* parent)
{
    const auto checked = static_cast<std::size_t>(style < 0 ? 0 : style);
    const std::size_t set = checked & 0xF;
    const Buttons& buttons = ButtonSets[set < ButtonSets.size() ? set : 0];
    const std::size_t icon = (checked & 0xF0) / style::Stop;
    auto box =
        std::make_unique<QMessageBox>(icon < Icons.size() ? Icons[icon] : QMessageBox::NoIcon,
                                      displayText(title), messageText(text), QMessageBox::NoButton, parent);
    for (QMessageBox::StandardButton b : buttons)
        box->addButton(b);
    const std::size_t defaultIndex = (checked & 0xF00) / style::DefaultButton2;
    box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
    return box;
}

int windowsButtonOf(QMessageBox::StandardButton button)
{
    const auto found = std::find(ByWindowsNumber.begin(), ByWindowsNumber.end(), button);
    const auto index = found == ByWindowsNumber.end() ? 0 : found - ByWindowsNumber.begin();
    return button::Ok + static_cast<int>(index);
}

int MessageBoxDialogs::show(const std::string& text, int style, const std::string& title)
{
    const std::unique_ptr<QMessageBox> box = buildMessageBox(text, style, title, m_parent);
    box->exec();
    return windowsButtonOf(box->standardButton(box->clickedButton()));
}

bool confirmed(Dialogs& dialogs, const std::string& question, const std::string& path)
{
    return dialogs.show(question + "\r\n" + path, style::YesNo + style::Stop, "Are you sure?") == button::Yes;
}

void refuseSameName(Dialogs& dialogs)
{
    dialogs.show("Pick a diffirent filename!", style::Ok + style::Information, "Nonsense");
}

void showFailure(Dialogs& dialogs, const std::string& what, const platform::Failure& failure)
{
    dialogs.show(what + "\r\n" + failure.what(), style::Ok + style::Stop, "MOXDESK");
}

} // namespace window

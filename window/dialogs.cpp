#include "window/dialogs.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QInputDialog>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

#include "window/display_text.h"

namespace window {

namespace {

// The most characters a box shows of its text.
constexpr std::size_t MaxBoxCharacters = 2000;
// Height kept free above a box for the window's title bar and frame.
constexpr int TitleBarRoom = 80;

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

// text cut to at most length characters, the last of them an ellipsis; never between the two halves
// of a surrogate pair.
QString cutWithEllipsis(QString text, qsizetype length)
{
    text.truncate(std::max<qsizetype>(length - 1, 0));
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text + QChar(0x2026);
}

// Message texts break lines with CR LF; the toolkit breaks them with LF alone. A longer text is cut:
// laying out megabytes of text would freeze the window, and no one reads them in a box.
QString messageText(const std::string& text)
{
    // No character takes more than four bytes, and writing one visibly only lengthens it: the text's
    // start is all that can be shown.
    constexpr std::size_t enoughBytes = 4 * (MaxBoxCharacters + 1) + 4;
    const QString shown = shownLines(text.substr(0, enoughBytes));
    const auto max = static_cast<qsizetype>(MaxBoxCharacters);
    return shown.size() > max ? cutWithEllipsis(shown, max) : shown;
}

// The height box takes for its text at the narrowest width it gives a long text: no less than it
// takes when shown.
int tallestHeight(QMessageBox& box, const QRect& screen)
{
    box.layout()->invalidate();
    const int narrowest = std::min(screen.width() / 2, 500);
    return box.layout()->hasHeightForWidth() ? box.layout()->totalHeightForWidth(narrowest)
                                             : box.layout()->totalMinimumSize().height();
}

// Cuts the box's text further until the box fits on its screen with room for a title bar, so that
// its buttons stay within reach.
void fitOnScreen(QMessageBox& box)
{
    const QScreen* screen = box.screen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const int room = available.height() - TitleBarRoom;
    const QString text = box.text();
    if (tallestHeight(box, available) <= room)
        return;
    qsizetype fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        box.setText(cutWithEllipsis(text, middle));
        (tallestHeight(box, available) <= room ? fits : tooLong) = middle;
    }
    box.setText(cutWithEllipsis(text, fits));
}

} // namespace

std::unique_ptr<QMessageBox> buildMessageBox(const std::string& text, int style, const std::string& title,
                                             QWidget* parent)
{
    const auto checked = static_cast<std::size_t>(style < 0 ? 0 : style);
    const std::size_t set = checked & 0xF;
    const Buttons& buttons = ButtonSets[set < ButtonSets.size() ? set : 0];
    const std::size_t icon = (checked & 0xF0) / style::Stop;
    auto box = std::make_unique<QMessageBox>(icon < Icons.size() ? Icons[icon] : QMessageBox::NoIcon,
                                             shownText(title), QString(), QMessageBox::NoButton, parent);
    // Messages name files and repeat what engines and servers said: a link or an image in them is
    // shown as it stands, never followed or loaded.
    box->setTextFormat(Qt::PlainText);
    box->setText(messageText(text));
    for (QMessageBox::StandardButton b : buttons)
        box->addButton(b);
    const std::size_t defaultIndex = (checked & 0xF00) / style::DefaultButton2;
    box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
    fitOnScreen(*box);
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

std::optional<std::size_t> MessageBoxDialogs::choose(const std::string& text,
                                                     const std::vector<std::string>& choices,
                                                     const std::string& title)
{
    const std::unique_ptr<QMessageBox> box =
        buildMessageBox(text, style::Ok + style::Question, title, m_parent);
    for (QAbstractButton* standard : box->buttons())
        box->removeButton(standard);
    std::vector<QPushButton*> buttons;
    for (const std::string& choice : choices)
        buttons.push_back(box->addButton(shownText(choice), QMessageBox::AcceptRole));
    if (!buttons.empty())
        box->setDefaultButton(buttons.front());
    box->exec();
    const auto taken = std::find(buttons.begin(), buttons.end(), box->clickedButton());
    if (taken == buttons.end())
        return std::nullopt;
    return static_cast<std::size_t>(taken - buttons.begin());
}

std::optional<std::string> MessageBoxDialogs::askText(const std::string& question, const std::string& title)
{
    bool given = false;
    const QString typed = QInputDialog::getText(m_parent, shownText(title), shownText(question),
                                                QLineEdit::Normal, QString(), &given);
    if (!given)
        return std::nullopt;
    return typed.toLocal8Bit().toStdString();
}

bool confirmed(Dialogs& dialogs, const std::string& question, const std::string& path)
{
    return dialogs.show(question + "\r\n" + path, style::YesNo + style::Stop, "Are you sure?") == button::Yes;
}

bool confirmedOnNode(Dialogs& dialogs, const std::string& question, const std::string& path,
                     const std::string& node, DefaultAnswer answer)
{
    const int defaultButton = answer == DefaultAnswer::No ? style::DefaultButton2 : 0;
    return dialogs.show(question + "\r\n" + path + " on " + node, style::YesNo + style::Stop + defaultButton,
                        "Are you sure?") == button::Yes;
}

void refuseSameName(Dialogs& dialogs)
{
    dialogs.show("Pick a diffirent filename!", style::Ok + style::Information, "Nonsense");
}

void showFailure(Dialogs& dialogs, const std::string& what, const platform::Failure& failure)
{
    showFailure(dialogs, what, std::string(failure.what()));
}

void showFailure(Dialogs& dialogs, const std::string& what, const std::string& cause)
{
    dialogs.show(what + "\r\n" + cause, style::Ok + style::Stop, "MOXDESK");
}

} // namespace window

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMessageBox>

#include "platform/failure.h"

namespace window {

// Windows message-box style numbers: a button set, an icon and a default button, added together.
namespace style {
enum : int {
    // The button sets, numbered in Windows order.
    Ok = 0,
    OkCancel,
    AbortRetryIgnore,
    YesNoCancel,
    YesNo,
    RetryCancel,
    // The icons.
    Stop = 0x10,
    Question = 0x20,
    Exclamation = 0x30,
    Information = 0x40,
    // The default button when it is not the first one.
    DefaultButton2 = 0x100,
    DefaultButton3 = 0x200,
};
} // namespace style

// Windows message-box button numbers, as Dialogs::show() gives them.
namespace button {
enum : int { Ok = 1, Cancel, Abort, Retry, Ignore, Yes, No };
} // namespace button

// Every modal message box of the window goes through this, so that tests can answer in advance.
class Dialogs
{
  public:
    virtual ~Dialogs() = default;

    // Shows text (bytes in the system's code page; CR LF breaks lines) in a modal box titled title,
    // with the buttons and icon of a Windows style number, and waits until the user closes it.
    // Gives the number of the button that closed it.
    virtual int show(const std::string& text, int style, const std::string& title) = 0;
    // Asks a question whose answers no Windows style holds: text with a button for each of choices,
    // in their order, the first the default. Gives the index of the choice taken; nothing when the
    // box was closed without one.
    virtual std::optional<std::size_t>
    choose(const std::string& text, const std::vector<std::string>& choices, const std::string& title) = 0;
    // Asks for a line of text (a name): question above a text box. Gives the bytes typed, in the
    // system's code page; nothing when the user cancelled.
    virtual std::optional<std::string> askText(const std::string& question, const std::string& title) = 0;
};

// Message boxes of the toolkit, modal to parent.
class MessageBoxDialogs : public Dialogs
{
  public:
    explicit MessageBoxDialogs(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParent(QWidget* parent) { m_parent = parent; }
    int show(const std::string& text, int style, const std::string& title) override;
    std::optional<std::size_t> choose(const std::string& text, const std::vector<std::string>& choices,
                                      const std::string& title) override;
    std::optional<std::string> askText(const std::string& question, const std::string& title) override;

  private:
    QWidget* m_parent;
};

// Builds the box that MessageBoxDialogs::show() runs: the buttons, icon and default button of a
// Windows style number. A negative style, or a button set or icon that Windows does not define,
// gives an OK button and no icon in that part; a default button beyond the set is the first one.
// The box shows at most 2,000 characters of text and is never taller than its screen: a longer text
// is cut, ending in an ellipsis.
std::unique_ptr<QMessageBox> buildMessageBox(const std::string& text, int style, const std::string& title,
                                             QWidget* parent);

// The Windows button number of a box's standard button.
int windowsButtonOf(QMessageBox::StandardButton button);

// The window's own questions and notices.

// Asks a confirmation: question, CR LF and the path concerned, with Yes and No and the stop icon.
// True only on the answer Yes.
bool confirmed(Dialogs& dialogs, const std::string& question, const std::string& path);

// Whether a question's default answer (Enter) is Yes or No.
enum class DefaultAnswer { Yes, No };

// Asks a confirmation before a file of a node is changed or removed: question, CR LF, the path and
// the node it is on ("C:\boot.ini on node-b"), so that the user sees where the command acts. True
// only on the answer Yes.
bool confirmedOnNode(Dialogs& dialogs, const std::string& question, const std::string& path,
                     const std::string& node, DefaultAnswer answer = DefaultAnswer::Yes);

// Refuses to copy or rename a file onto its own name.
void refuseSameName(Dialogs& dialogs);

// Tells the user why a handler that stops at its first failure stopped: what could not be done,
// then, on a line of its own, the cause.
void showFailure(Dialogs& dialogs, const std::string& what, const platform::Failure& failure);
// The same for a failure heard of later, in its words (a copy that ran on a thread of its own).
void showFailure(Dialogs& dialogs, const std::string& what, const std::string& cause);

} // namespace window

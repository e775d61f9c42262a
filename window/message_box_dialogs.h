#pragma once

#include <memory>
#include <string>

#include <QMessageBox>

#include "window/dialogs.h"

namespace window {

// Builds the box that show() runs: the buttons, icon and default button of a Windows style number.
// A negative style, or a button set or icon that Windows does not define, gives an OK button and
// no icon in that part; a default button beyond the set is the first one.
std::unique_ptr<QMessageBox> buildMessageBox(const std::string& text, int style, const std::string& title,
                                             QWidget* parent);

// The Windows button number of a box's standard button.
int windowsButtonOf(QMessageBox::StandardButton button);

// Message boxes of the toolkit, modal to parent.
class MessageBoxDialogs : public Dialogs
{
  public:
    explicit MessageBoxDialogs(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParent(QWidget* parent) { m_parent = parent; }
    int show(const std::string& text, int style, const std::string& title) override;

  private:
    QWidget* m_parent;
};

} // namespace window

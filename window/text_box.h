#pragma once

#include <string>

#include <QLineEdit>

namespace window {

// A one-line text box with a tag: a hidden text attached to it that the user cannot see or edit.
class TextBox : public QLineEdit
{
    Q_OBJECT

  public:
    using QLineEdit::QLineEdit;

    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }

  private:
    std::string m_tag;
};

} // namespace window

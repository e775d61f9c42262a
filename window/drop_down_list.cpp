/*
 * Wraps a non-editable combo box whose entries keep their original bytes as item data and which
 * emits clicked on user activation or pick.
 */
#include "window/drop_down_list.h"

#include "platform/failure.h"
#include "window/display_text.h"

namespace window {

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // Qt emits activated only for user interaction, so pick raises clicked itself.
    connect(this, &QComboBox::activated, this, &DropDownList::clicked);
}

void DropDownList::addEntry(const std::string& text)
{
    addItem(displayText(text), QByteArray::fromStdString(text));
}

std::string DropDownList::text() const
{
    // The stored bytes are returned, not the shown text.
    return currentData().toByteArray().toStdString();
}

void DropDownList::pick(int index)
{
    if (index < 0 || index >= count())
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "No entry " + std::to_string(index) + " to pick");
    setCurrentIndex(index);
    emit clicked();
}

} // namespace window

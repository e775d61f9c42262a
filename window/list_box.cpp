#include "window/list_box.h"

#include <string>

#include <QMouseEvent>

#include "platform/failure.h"
#include "window/display_text.h"

namespace window {

void ListBox::addEntry(const std::string& text)
{
    auto* item = new QListWidgetItem(displayText(text));
    item->setData(Qt::UserRole, QByteArray::fromStdString(text));
    addItem(item);
}

std::string ListBox::currentEntry() const
{
    const QListWidgetItem* item = currentItem();
    return item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

void ListBox::pick(int row)
{
    if (row < 0 || row >= count())
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "No entry " + std::to_string(row) + " to pick");
    setCurrentRow(row);
    emit clicked();
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) != nullptr)
        emit clicked();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit clicked();
}

} // namespace window

#include "window/list_box.h"

#include <string>

#include <QMouseEvent>

#include "platform/failure.h"
#include "window/display_text.h"

namespace window {

// Every entry is one line of text. Telling the view so spares it measuring every entry again each
// time it lays the list out: the poll tick lets the window catch up after each entry it adds, and
// with all entries measured each time a listing of 10,000 entries took minutes to show.
ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
}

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

#include "window/list_box.h"

#include <string>

#include <QMouseEvent>

#include "platform/failure.h"

namespace window {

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

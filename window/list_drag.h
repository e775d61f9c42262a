#pragma once

#include <functional>
#include <memory>

#include <QMimeData>

class QAbstractItemView;

namespace window {

// What a drag from a list carries, made when the drag starts: the pane's whole selection, not the
// rows under the mouse. Nothing when there is nothing to drag.
using DragData = std::function<std::unique_ptr<QMimeData>()>;

// Runs the drag of data from view, as a copy or a move; nothing for no data.
void runDrag(QAbstractItemView& view, std::unique_ptr<QMimeData> data, Qt::DropActions supported);

} // namespace window

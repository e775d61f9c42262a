#include "window/list_drag.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QMimeData>

namespace window {

void runDrag(QAbstractItemView& view, std::unique_ptr<QMimeData> data, Qt::DropActions supported)
{
    if (!data)
        return;
    // The drag deletes itself and its data once the drop is over.
    auto* drag = new QDrag(&view);
    drag->setMimeData(data.release());
    drag->exec(supported & (Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
}

} // namespace window

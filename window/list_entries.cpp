#include "window/list_entries.h"

#include <QListWidget>

namespace window {

// The lists keep each entry's bytes beside its display text.
std::vector<std::string> entriesOf(const QListWidget& list)
{
    std::vector<std::string> entries;
    for (int row = 0; row < list.count(); ++row)
        entries.push_back(list.item(row)->data(Qt::UserRole).toByteArray().toStdString());
    return entries;
}

} // namespace window

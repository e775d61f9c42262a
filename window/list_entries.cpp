#include "window/list_entries.h"

#include <QListWidget>

#include "window/display_text.h"

namespace window {

namespace {

// Lists keep an entry's bytes beside its display text; an entry without them is its text.
std::string bytesOfEntry(const QListWidgetItem& item)
{
    const QVariant bytes = item.data(Qt::UserRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : bytesOf(item.text());
}

} // namespace

std::vector<std::string> entriesOf(const QListWidget& list)
{
    std::vector<std::string> entries;
    for (int row = 0; row < list.count(); ++row)
        entries.push_back(bytesOfEntry(*list.item(row)));
    return entries;
}

std::string selectedEntryOf(const QListWidget& list)
{
    const QListWidgetItem* item = list.currentItem();
    return item != nullptr && item->isSelected() ? bytesOfEntry(*item) : std::string();
}

} // namespace window

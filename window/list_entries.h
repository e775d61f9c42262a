#pragma once

#include <string>
#include <vector>

class QListWidget;

namespace window {

// The entries of a list box as the bytes they were added with, first to last.
std::vector<std::string> entriesOf(const QListWidget& list);
// The selected entry's bytes; empty when nothing is selected.
std::string selectedEntryOf(const QListWidget& list);

} // namespace window

#pragma once

#include <string>
#include <vector>

class QListWidget;

namespace window {

// The entries of a list box (ListBox, FileListBox) as the bytes they were added with, first to last.
std::vector<std::string> entriesOf(const QListWidget& list);

} // namespace window

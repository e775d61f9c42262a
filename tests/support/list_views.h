#pragma once

#include <string>
#include <vector>

#include <QAbstractItemView>

namespace testsupport {

// The texts a list view shows in its first column, top to bottom: list boxes and file tables alike.
std::vector<std::string> shownTexts(const QAbstractItemView& view);
// Clicks the entry a list view shows as name (display text of its bytes) with the modifiers given;
// fails the test when no entry or several show it.
void clickShownEntry(QAbstractItemView& view, const std::string& name,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace testsupport

/*
 * Reads and clicks the rows a Qt item view shows under its root index, so tests go by the text a
 * user sees rather than by the model's data.
 */
#include "tests/support/list_views.h"

#include <gtest/gtest.h>

#include <QTest>

#include "window/display_text.h"

namespace testsupport {

std::vector<std::string> shownTexts(const QAbstractItemView& view)
{
    std::vector<std::string> texts;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row)
        texts.push_back(model->index(row, 0, view.rootIndex()).data().toString().toStdString());
    return texts;
}

void clickShownEntry(QAbstractItemView& view, const std::string& name, Qt::KeyboardModifiers modifiers)
{
    // Matches display text from row 0 under the root with no limit on hits (-1), so a name shown
    // twice counts two and fails the assertion.
    const QModelIndexList found =
        view.model()->match(view.model()->index(0, 0, view.rootIndex()), Qt::DisplayRole,
                            window::displayText(name), -1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    view.scrollTo(found[0]);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(found[0]).center());
}

} // namespace testsupport

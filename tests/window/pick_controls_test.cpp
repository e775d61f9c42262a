#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/failure.h"
#include "window/list_controls.h"

namespace {

// Each pick asks for a listing: the arrow keys on the closed box only move, Enter picks.
TEST(DropDownList, PicksByProgramAndByEnterRaiseClickButArrowKeysAndAddingEntriesDoNot)
{
    window::DropDownList box;
    QSignalSpy clicks(&box, &window::DropDownList::clicked);

    box.addEntry("node-a");
    box.addEntry(" node-b ");
    EXPECT_EQ(clicks.count(), 0);

    box.pick(0);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(box.text(), "node-a");

    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(box.text(), " node-b ");
    QTest::keyClick(&box, Qt::Key_Up);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(box.text(), " node-b ");
    // Enter again with nothing moved picks nothing more.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);

    EXPECT_THROW(box.pick(2), platform::Failure);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(DropDownList, AnEmptyBoxHasNoText)
{
    window::DropDownList box;
    EXPECT_EQ(box.text(), "");
    EXPECT_THROW(box.pick(0), platform::Failure);
}

// A pick may open a folder: the arrow keys and selecting with Ctrl or Shift only move and select.
TEST(ListBox, ClicksAndEnterPickButArrowKeysSelectingAndFillingDoNot)
{
    window::ListBox list;
    list.resize(200, 200);
    QSignalSpy clicks(&list, &window::ListBox::clicked);

    list.addEntries({"a", "b", "c"});
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(list.currentRow(), 1);

    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(list.currentRow(), 2);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(list.text(), "c");

    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualItemRect(list.item(0)).center());
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(list.selectedEntries(), (std::vector<std::string>{"a", "c"}));
    // Enter with several selected opens none of them.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);

    list.pick(0);
    EXPECT_EQ(clicks.count(), 3);
    list.clear();
    EXPECT_EQ(clicks.count(), 3);
}

// Entries added as a batch are the same as entries added one by one: the bytes kept, the display
// text, the place after what the list held, and a click picks the entry under it.
TEST(ListBox, EntriesAddedAsABatchAreLikeEntriesAddedOneByOne)
{
    window::ListBox single;
    window::ListBox batch;
    const std::vector<std::string> names = {"caf\xe9.txt", " spaced ", "", "z=y", "\xc3\xa9t\xc3\xa9"};
    single.addEntry("first");
    batch.addEntry("first");
    for (const std::string& name : names)
        single.addEntry(name);
    batch.addEntries(names);
    batch.addEntries({});

    std::vector<std::string> expected = {"first"};
    expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(window::entriesOf(batch), expected);
    ASSERT_EQ(batch.count(), single.count());
    for (int row = 0; row < batch.count(); ++row)
        EXPECT_EQ(batch.item(row)->text(), single.item(row)->text()) << row;

    batch.resize(200, 200);
    batch.show();
    QSignalSpy clicks(&batch, &window::ListBox::clicked);
    QTest::mouseClick(batch.viewport(), Qt::LeftButton, {}, batch.visualItemRect(batch.item(1)).center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(batch.text(), "caf\xe9.txt");
}

} // namespace

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/failure.h"
#include "window/list_controls.h"

namespace {

TEST(DropDownList, PicksByProgramAndByArrowKeysRaiseClickButAddingEntriesDoesNot)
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
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(box.text(), " node-b ");

    EXPECT_THROW(box.pick(2), platform::Failure);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(DropDownList, AnEmptyBoxHasNoText)
{
    window::DropDownList box;
    EXPECT_EQ(box.text(), "");
    EXPECT_THROW(box.pick(0), platform::Failure);
}

TEST(ListBox, ClicksAndArrowKeysRaiseClickButFillingDoesNot)
{
    window::ListBox list;
    list.resize(200, 200);
    QSignalSpy clicks(&list, &window::ListBox::clicked);

    list.addItems({"a", "b", "c"});
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(list.currentRow(), 1);

    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(list.currentRow(), 2);

    QTest::keyClick(&list, Qt::Key_Down); // already at the end: nothing picked
    EXPECT_EQ(clicks.count(), 2);

    list.pick(0);
    EXPECT_EQ(clicks.count(), 3);
    list.clear();
    EXPECT_EQ(clicks.count(), 3);
}

} // namespace

#include <string>
#include <vector>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/list_views.h"
#include "tests/support/listing_fixture.h"
#include "window/controls.h"
#include "window/file_table.h"
#include "window/last_shown.h"
#include "window/list_controls.h"

namespace {

using Names = std::vector<std::string>;
using window::FileRow;

// Folders and files in an order of arrival that no column gives: names with numbers and with
// capitals, two files of one size, a file with neither size nor time.
std::vector<FileRow> mixedRows()
{
    return {
        {"file10.txt", false, 5, basics::DateTime{2024, 1, 2, 0, 0, 0}},
        {"Docs", true, std::nullopt, basics::DateTime{2020, 5, 5, 5, 5, 5}},
        {"File2.txt", false, 300, basics::DateTime{2023, 12, 31, 23, 59, 59}},
        {"apps", true, std::nullopt, basics::DateTime{2021, 1, 1, 0, 0, 0}},
        {"file1.txt", false, 5, basics::DateTime{2024, 3, 1, 8, 0, 0}},
        {"a.txt", false, std::nullopt, std::nullopt},
    };
}

struct SortCase
{
    window::FileOrder order;
    Names shown;
};

// Folders stay first either way; names sort as a person reads them (capitals aside, numbers by
// value); entries alike in a column keep the order they came in, whichever way.
TEST(FileTableModel, SortsByEachColumnEitherWayWithFoldersFirst)
{
    const std::vector<SortCase> cases = {
        {{-1, Qt::AscendingOrder}, {"Docs", "apps", "file10.txt", "File2.txt", "file1.txt", "a.txt"}},
        {{window::NameColumn, Qt::AscendingOrder},
         {"apps", "Docs", "a.txt", "file1.txt", "File2.txt", "file10.txt"}},
        {{window::NameColumn, Qt::DescendingOrder},
         {"Docs", "apps", "file10.txt", "File2.txt", "file1.txt", "a.txt"}},
        {{window::SizeColumn, Qt::AscendingOrder},
         {"Docs", "apps", "a.txt", "file10.txt", "file1.txt", "File2.txt"}},
        {{window::SizeColumn, Qt::DescendingOrder},
         {"Docs", "apps", "File2.txt", "file10.txt", "file1.txt", "a.txt"}},
        {{window::ModifiedColumn, Qt::AscendingOrder},
         {"Docs", "apps", "a.txt", "File2.txt", "file10.txt", "file1.txt"}},
        {{window::ModifiedColumn, Qt::DescendingOrder},
         {"apps", "Docs", "file1.txt", "file10.txt", "File2.txt", "a.txt"}},
    };
    for (const SortCase& sorted : cases) {
        window::FileTable list;
        list.addEntries(mixedRows());
        // Sorted by another column first: the order asked for does not hang on the one before.
        list.setOrder({window::NameColumn, Qt::DescendingOrder});
        list.setOrder(sorted.order);
        EXPECT_EQ(window::entriesOf(list), sorted.shown)
            << "column " << sorted.order.column
            << (sorted.order.direction == Qt::AscendingOrder ? " up" : " down");
    }
}

// Entries that come after a sort stay where they came until the list is sorted again, then take
// their places; what was selected stays selected through both.
TEST(FileTableModel, AFillIsSortedOnceAndTheSelectionFollowsItsEntries)
{
    window::FileTable list;
    list.setOrder({window::NameColumn, Qt::AscendingOrder});
    list.addEntries(Names{"c10", "c9"});
    list.addEntries(Names{"C1"});
    EXPECT_EQ(window::entriesOf(list), (Names{"c10", "c9", "C1"}));
    list.selectionModel()->select(list.model()->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.selectionModel()->setCurrentIndex(list.model()->index(0, 0), QItemSelectionModel::NoUpdate);

    list.sortAgain();

    EXPECT_EQ(window::entriesOf(list), (Names{"C1", "c9", "c10"}));
    EXPECT_EQ(list.selectedEntries(), (std::vector<window::SourceEntry>{{"c10", false}}));
    EXPECT_EQ(list.text(), "c10");
}

// Sizes as the locale writes them, right-aligned; times in its short form; nothing for a folder's
// size or an unknown value.
TEST(FileTableModel, ShowsSizesAndTimesAsTheLocaleWritesThem)
{
    window::FileTable list;
    const basics::DateTime time{2024, 1, 31, 9, 8, 7};
    list.addEntries({{"big", false, 3u * 1024 * 1024, time},
                     {"dir", true, std::nullopt, time},
                     {"bare", false, std::nullopt, std::nullopt}});
    const QAbstractItemModel& rows = *list.model();
    const auto shown = [&](int row, int column) { return rows.index(row, column).data().toString(); };

    EXPECT_EQ(shown(0, window::SizeColumn),
              QLocale().formattedDataSize(3 * 1024 * 1024, 1, QLocale::DataSizeTraditionalFormat));
    EXPECT_EQ(shown(0, window::ModifiedColumn),
              QLocale().toString(QDateTime(QDate(2024, 1, 31), QTime(9, 8, 7)), QLocale::ShortFormat));
    EXPECT_EQ(rows.index(0, window::SizeColumn).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_TRUE(shown(1, window::SizeColumn).isEmpty());
    EXPECT_TRUE(shown(2, window::SizeColumn).isEmpty());
    EXPECT_TRUE(shown(2, window::ModifiedColumn).isEmpty());
    EXPECT_EQ(rows.headerData(window::SizeColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
}

// One step of the user's: a click (with modifiers) on a row, or a key press.
struct Step
{
    int row = -1; // a click on this row; -1 for a key
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::Key key = Qt::Key_unknown;
};

Step clickOn(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {row, modifiers, Qt::Key_unknown};
}

Step press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {-1, modifiers, key};
}

struct SelectionCase
{
    const char* what;
    std::vector<Step> steps;
    Names selected;
};

TEST(FileTable, ClicksAndKeysSelectAsInAFileManager)
{
    const std::vector<SelectionCase> cases = {
        {"a click", {clickOn(1)}, {"b"}},
        {"a click on another", {clickOn(1), clickOn(3)}, {"d"}},
        {"Ctrl+click adds", {clickOn(1), clickOn(3, Qt::ControlModifier)}, {"b", "d"}},
        {"Ctrl+click again takes away",
         {clickOn(1), clickOn(3, Qt::ControlModifier), clickOn(1, Qt::ControlModifier)},
         {"d"}},
        {"Shift+click spans", {clickOn(1), clickOn(4, Qt::ShiftModifier)}, {"b", "c", "d", "e"}},
        {"Shift+click spans upwards", {clickOn(4), clickOn(2, Qt::ShiftModifier)}, {"c", "d", "e"}},
        {"a plain click ends a selection", {clickOn(1), clickOn(4, Qt::ControlModifier), clickOn(2)}, {"c"}},
        {"Ctrl+A", {clickOn(0), press(Qt::Key_A, Qt::ControlModifier)}, {"a", "b", "c", "d", "e", "f"}},
        {"Shift+Down",
         {clickOn(2), press(Qt::Key_Down, Qt::ShiftModifier), press(Qt::Key_Down, Qt::ShiftModifier)},
         {"c", "d", "e"}},
        {"Shift+Up", {clickOn(3), press(Qt::Key_Up, Qt::ShiftModifier)}, {"c", "d"}},
        {"Down moves the selection", {clickOn(1), press(Qt::Key_Down)}, {"c"}},
    };
    for (const SelectionCase& selection : cases) {
        window::FileTable list;
        list.resize(300, 300);
        list.addEntries(Names{"a", "b", "c", "d", "e", "f"});
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
        for (const Step& step : selection.steps) {
            if (step.row >= 0)
                QTest::mouseClick(list.viewport(), Qt::LeftButton, step.modifiers,
                                  list.visualRect(list.model()->index(step.row, 0)).center());
            else
                QTest::keyClick(&list, step.key, step.modifiers);
        }
        Names selected;
        for (const window::SourceEntry& entry : list.selectedEntries())
            selected.push_back(entry.name);
        EXPECT_EQ(selected, selection.selected) << selection.what;
    }
}

// A click on a column's header sorts by it; a second click on it turns the order round; a click on
// another column sorts by that one from the start. Each choice is told, to be kept.
TEST(FileTable, HeaderClicksSortAndTurnTheOrderRound)
{
    window::FileTable list;
    list.resize(400, 300);
    list.addEntries(
        {{"b", false, 1, std::nullopt}, {"c", false, 3, std::nullopt}, {"a", false, 2, std::nullopt}});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy chosen(&list, &window::FileTable::orderChosen);
    const auto clickHeader = [&](int column) {
        QHeaderView* header = list.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
    };

    clickHeader(window::SizeColumn);
    EXPECT_EQ(window::entriesOf(list), (Names{"b", "a", "c"}));
    clickHeader(window::SizeColumn);
    EXPECT_EQ(window::entriesOf(list), (Names{"c", "a", "b"}));
    EXPECT_EQ(list.order(), (window::FileOrder{window::SizeColumn, Qt::DescendingOrder}));
    clickHeader(window::NameColumn);
    EXPECT_EQ(window::entriesOf(list), (Names{"a", "b", "c"}));
    EXPECT_EQ(list.header()->sortIndicatorSection(), window::NameColumn);
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen.last().at(0).value<window::FileOrder>(),
              (window::FileOrder{window::NameColumn, Qt::AscendingOrder}));
}

TEST(FileTable, SaysHowManyFilesAndFoldersAreSelected)
{
    using window::SourceEntry;
    EXPECT_EQ(window::selectionText({{"a", false}, {"b", false}, {"c", false}, {"d", true}, {"e", true}}),
              "3 files, 2 folders");
    EXPECT_EQ(window::selectionText({{"a", false}, {"d", true}}), "1 file, 1 folder");
    EXPECT_EQ(window::selectionText({{"a", false}, {"b", false}}), "2 files");
    EXPECT_EQ(window::selectionText({{"d", true}, {"e", true}}), "2 folders");
}

// Each order the databank can keep reads back as itself; a text it never wrote is the order on
// arrival.
TEST(LastShown, OrdersReadBackAsKept)
{
    for (int column = -1; column < window::FileColumnCount; ++column) {
        for (const Qt::SortOrder direction : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const window::FileOrder order{column, column < 0 ? Qt::AscendingOrder : direction};
            EXPECT_EQ(window::orderOfText(window::orderText(order)), order) << window::orderText(order);
        }
    }
    EXPECT_EQ(window::orderText({window::SizeColumn, Qt::DescendingOrder}), "Size Down");
    for (const char* text : {"", "size down", "Size", "Name Up ", "Colour Up"})
        EXPECT_EQ(window::orderOfText(text), window::FileOrder{}) << text;
}

class FileListsInTheWindow : public windowtest::ListingTest
{
};

// Several entries selected in the remote lists are counted in the name box and open nothing; one
// picked is named as before. The remote file list shows each file's size and time.
TEST_F(FileListsInTheWindow, SeveralSelectedRemoteEntriesAreCountedAndOpenNothing)
{
    start();
    showListing("C:\\data",
                {{"a.txt", "2048", "31.01.2024 09:08:07"}, {"b.txt", "5", ""}, {"c.txt", "", ""}});
    auto* directories = control<window::ListBox>("RDirList");
    directories->addEntries({"one", "two"});
    auto* files = control<window::FileTable>("RFileList");
    EXPECT_EQ(files->model()->index(0, window::SizeColumn).data().toString(),
              QLocale().formattedDataSize(2048, 1, QLocale::DataSizeTraditionalFormat));
    EXPECT_FALSE(files->model()->index(0, window::ModifiedColumn).data().toString().isEmpty());
    EXPECT_TRUE(files->model()->index(1, window::ModifiedColumn).data().toString().isEmpty());

    clickRemoteFile("a.txt");
    EXPECT_EQ(control<window::TextBox>("RFilename")->bytes(), "C:\\data\\a.txt");
    testsupport::clickShownEntry(*files, "b.txt", Qt::ControlModifier);
    testsupport::clickShownEntry(*files, "c.txt", Qt::ControlModifier);
    testsupport::clickShownEntry(*directories, "one", Qt::ControlModifier);
    testsupport::clickShownEntry(*directories, "two", Qt::ShiftModifier);

    EXPECT_EQ(control<window::TextBox>("RFilename")->bytes(), "3 files, 2 folders");
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(FileListsInTheWindow, SeveralSelectedLocalEntriesAreCounted)
{
    write("work/a.txt", "1");
    write("work/b.txt", "22");
    write("work/sub/.keep", "");
    start();
    auto* files = control<window::FileListBox>("LFileList");
    files->refresh();
    auto* folders = control<window::DirListBox>("LDirList");
    folders->refresh();
    EXPECT_EQ(files->model()->index(1, window::SizeColumn).data().toString(),
              QLocale().formattedDataSize(2, 1, QLocale::DataSizeTraditionalFormat));

    testsupport::clickShownEntry(*files, "a.txt");
    EXPECT_EQ(control<window::TextBox>("LFilename")->bytes(), "C:\\work\\a.txt");
    testsupport::clickShownEntry(*files, "b.txt", Qt::ControlModifier);
    EXPECT_EQ(control<window::TextBox>("LFilename")->bytes(), "2 files");
    const QList<QTreeWidgetItem*> sub = folders->findItems("sub", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(sub.size(), 1);
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      folders->visualItemRect(sub[0]).center());

    EXPECT_EQ(control<window::TextBox>("LFilename")->bytes(), "2 files, 1 folder");
    EXPECT_EQ(folders->path(), "C:\\work");
    EXPECT_EQ(folders->selectedFolders(), Names{"C:\\work\\sub"});
}

} // namespace

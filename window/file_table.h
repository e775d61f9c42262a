#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTreeView>

#include "window/file_table_model.h"
#include "window/job_requests.h"
#include "window/list_drag.h"

namespace window {

class TextBox;

// A file list with the columns Name, Size and Modified over a FileTableModel. Several entries may be
// selected (click, Ctrl+click, Shift+click, Ctrl+A, Shift+arrows). A click on a column's header
// sorts by it, a second click the other way. Each entry keeps its bytes, so that an action uses a
// name exactly as it came.
class FileTable : public QTreeView
{
    Q_OBJECT

  public:
    explicit FileTable(QWidget* parent = nullptr);

    FileTableModel& rows() const { return *m_model; }
    int count() const { return m_model->rowCount(); }
    void clear() { m_model->clear(); }
    // Appends entries in one insertion, after the last one; sortAgain() puts them in order.
    void addEntries(std::vector<FileRow> entries);
    // Appends files known by name alone.
    void addEntries(const std::vector<std::string>& names);
    void addEntry(const std::string& name) { addEntries(std::vector<std::string>{name}); }
    // Sorts the entries in the order the list keeps (after a fill).
    void sortAgain() { m_model->sortAgain(); }
    // Shows the entries in order, and the header says which.
    void setOrder(const FileOrder& order);
    const FileOrder& order() const { return m_model->order(); }

    // The bytes of the entry shown at row.
    std::string entry(int row) const;
    // The current entry's bytes (the one the keyboard is on); empty when there is none.
    std::string text() const;
    // The selected entries in the order shown.
    SourceEntries selectedEntries() const;
    // Makes the entry at row the only one selected and the current one, and raises clicked() at
    // once. Throws platform::Failure(InvalidArgument) for a row that holds no entry.
    void pick(int row);

    // Picks the entry the keyboard is on, as a click on it does (Enter).
    void openCurrent();

    // What a drag from the list carries; without it nothing is dragged.
    void setDragData(DragData made);
    // The data a drag started now would carry.
    std::unique_ptr<QMimeData> dragData() const { return m_dragData ? m_dragData() : nullptr; }

  signals:
    // An entry was picked: a click on it, Enter, or the keyboard moving to it. Never for a fill.
    void clicked();
    // The user asked for another order by a click on a header.
    void orderChosen(const FileOrder& order);
    // A click or a move of the keyboard without Ctrl or Shift starts the selection anew: what the
    // pane's other list has selected goes.
    void selectionRestarted();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override
    {
        runDrag(*this, dragData(), supportedActions);
    }

  private:
    void onHeaderClick(int column);

    FileTableModel* m_model;
    DragData m_dragData;
};

// How many files and folders are selected, as the name box says it: "3 files, 2 folders".
std::string selectionText(const SourceEntries& selected);
// selected, when more than one entry and the name box still shows their count (selectionText).
std::optional<SourceEntries> countedIn(const TextBox& nameBox, SourceEntries selected);
// Insert and Space: the entry the keyboard is on is selected or unselected, the others staying as
// they are, and the keyboard moves on to the next entry.
void toggleCurrentEntry(QAbstractItemView& list);

// The entries of a file list as the bytes they were added with, in the order shown.
std::vector<std::string> entriesOf(const FileTable& list);

} // namespace window

/*
 * A top-level window that shows one folder compare and turns the user's choices into synchronise
 * jobs. compare stores the request, sends it through the Sender and waits; showAnswer then gives
 * the rows to a CompareModel and keeps the rest of the answer, the two sides, for later. The
 * filter check boxes, the direction box, the context menu and row activation all feed the model,
 * and its choicesChanged signal refreshes the tally line. synchronise needs both a stored request
 * and an answer; it asks about replacements and deletions through Dialogs and sends each job from
 * protocol::syncRequests.
 */
#include "window/compare_window.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "engine_link/transfers.h"
#include "window/compare_model.h"
#include "window/dialogs.h"
#include "window/display_text.h"

namespace window {

using protocol::CompareAction;

namespace {

// Title of every dialog that synchronise shows.
constexpr const char* Title = "Synchronise";

// One filter check box: the filter it controls, its object name and its label.
struct FilterBox
{
    RowFilter filter;
    const char* name;
    const char* text;
};
// Lists each filter once, in the left-to-right order of the check boxes.
constexpr std::array<FilterBox, RowFilterCount> FilterBoxes{{
    {RowFilter::OnlyLeft, "ShowOnlyLeft", "Only left"},
    {RowFilter::OnlyRight, "ShowOnlyRight", "Only right"},
    {RowFilter::Differs, "ShowDiffers", "Differs"},
    {RowFilter::OneHour, "ShowOneHour", "One hour"},
    {RowFilter::Identical, "ShowIdentical", "Identical"},
    {RowFilter::Clash, "ShowClash", "Clash"},
}};

// counted(1, "file", "files") gives "1 file"; counts of 0 or 2 and above use the plural, as in "0
// files".
std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A copy replaces something only when the target side already has the entry: Copy right with a
// right side present, or Copy left with a left side present.
bool replaces(CompareAction action, const protocol::CompareRow& row)
{
    return (action == CompareAction::CopyRight && row.right.present) ||
           (action == CompareAction::CopyLeft && row.left.present);
}

} // namespace

// The Qt::Window flag makes this a separate window even though it has a parent.
CompareWindow::CompareWindow(Dialogs& dialogs, Sender send, QWidget* parent)
    : QWidget(parent, Qt::Window), m_dialogs(dialogs), m_send(std::move(send))
{
    setObjectName(QStringLiteral("CompareWindow"));
    setWindowTitle(QStringLiteral("Compare folders"));
    build();
    resize(1000, 600);
}

void CompareWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    m_sides = new QLabel(this);
    m_sides->setObjectName(QStringLiteral("CompareSides"));
    // Plain text, so that a path is never read as markup.
    m_sides->setTextFormat(Qt::PlainText);
    layout->addWidget(m_sides);

    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("Show:"), this));
    m_model = new CompareModel(this);
    for (const FilterBox& box : FilterBoxes) {
        auto* check = new QCheckBox(QString::fromLatin1(box.text), this);
        check->setObjectName(QString::fromLatin1(box.name));
        // Each box starts from the model's own filter state, so the two agree from the start: One
        // hour and Identical off, the rest on.
        check->setChecked(m_model->filterShown(box.filter));
        const RowFilter filter = box.filter;
        connect(check, &QCheckBox::toggled, this,
                [this, filter](bool on) { m_model->setFilter(filter, on); });
        choices->addWidget(check);
    }
    choices->addStretch();
    choices->addWidget(new QLabel(QStringLiteral("Direction:"), this));
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("Direction"));
    m_direction->addItems(
        {QStringLiteral("Left to right"), QStringLiteral("Right to left"), QStringLiteral("Both ways")});
    // The combo index is cast straight to SyncDirection, so the three items are taken in the
    // enum's order.
    connect(m_direction, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setDirection(static_cast<protocol::SyncDirection>(index)); });
    choices->addWidget(m_direction);
    layout->addLayout(choices);

    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("CompareRows"));
    m_view->setModel(m_model);
    // The model is flat, so no branch decorations are drawn; depth shows only through the name
    // indentation.
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->header()->setStretchLastSection(false);
    m_view->header()->resizeSection(LeftNameColumn, 220);
    m_view->header()->resizeSection(RightNameColumn, 220);
    connect(m_view, &QWidget::customContextMenuRequested, this, &CompareWindow::onContextMenu);
    // A double click or Enter on a folder's row folds it or shows what it holds again; the action's
    // cell keeps its clicks for its check box.
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (index.column() != ActionColumn)
            m_model->toggleFolder(index.row());
    });
    layout->addWidget(m_view, 1);

    auto* actions = new QHBoxLayout;
    m_emptyFolders = new QCheckBox(QStringLiteral("Copy empty folders"), this);
    m_emptyFolders->setObjectName(QStringLiteral("CopyEmptyFolders"));
    // Copying empty folders starts checked; synchronise reads the box only when it builds the
    // jobs.
    m_emptyFolders->setChecked(true);
    actions->addWidget(m_emptyFolders);
    actions->addStretch();
    m_compareAgain = new QPushButton(QStringLiteral("Compare again"), this);
    m_compareAgain->setObjectName(QStringLiteral("CompareAgain"));
    // Resends the last request; does nothing before the first compare.
    connect(m_compareAgain, &QPushButton::clicked, this, [this] {
        if (m_request)
            compare(*m_request);
    });
    actions->addWidget(m_compareAgain);
    m_synchronise = new QPushButton(QStringLiteral("Synchronise"), this);
    m_synchronise->setObjectName(QStringLiteral("Synchronise"));
    connect(m_synchronise, &QPushButton::clicked, this, &CompareWindow::synchronise);
    actions->addWidget(m_synchronise);
    layout->addLayout(actions);

    auto* status = new QHBoxLayout;
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("CompareState"));
    status->addWidget(m_state, 1);
    m_tally = new QLabel(this);
    m_tally->setObjectName(QStringLiteral("CompareTally"));
    status->addWidget(m_tally);
    layout->addLayout(status);

    connect(m_model, &CompareModel::choicesChanged, this, &CompareWindow::showTally);
    // Fills the tally line for the empty model, which reads "Nothing to do".
    showTally();
}

void CompareWindow::compare(const protocol::Request& compare)
{
    // Kept for Compare again and for the return file used by synchronise.
    m_request = compare;
    m_awaiting = true;
    // A missing name or path is passed as an empty string.
    m_sides->setText(displayText(
        "Left: " + engine_link::locationText(compare.fromName.value_or(""), compare.fromPath.value_or("")) +
        "    Right: " + engine_link::locationText(compare.toName.value_or(""), compare.toPath.value_or(""))));
    m_state->setText(QStringLiteral("Comparing…"));
    // Compare again stays at hand: a compare that fails or is cancelled (in the Transfers window, as
    // every request) brings no answer.
    m_synchronise->setEnabled(false);
    // Brings the window up and to the front for each compare, including a repeat.
    show();
    raise();
    activateWindow();
    m_send(compare);
}

void CompareWindow::showAnswer(engine_link::CompareAnswer answer)
{
    m_awaiting = false;
    // On an unreadable answer only the state line changes; the old rows stay, and Synchronise
    // stays disabled as compare left it.
    if (!answer.result) {
        m_state->setText(displayText("The compare's answer could not be read: " + answer.file));
        return;
    }
    // The rows go into the model; the window keeps the sides alone.
    std::vector<protocol::CompareRow> rows = std::move(answer.result->rows);
    answer.result->rows = {};
    m_shown = std::move(*answer.result);
    m_model->setRows(std::move(rows));
    m_synchronise->setEnabled(true);
    // Read after setRows, so this is the count the default filters leave on show, not the number
    // of rows received.
    std::string state = counted(static_cast<std::size_t>(m_model->rowCount()), "row on show", "rows on show");
    if (m_shown->leftOut > 0)
        state += ", " + counted(m_shown->leftOut, "entry", "entries") + " left out (links, other kinds)";
    m_state->setText(displayText(state));
}

void CompareWindow::showTally()
{
    m_tally->setText(displayText(tallyText(m_model->tally())));
}

void CompareWindow::onContextMenu(const QPoint& at)
{
    const QModelIndex under = m_view->indexAt(at);
    if (!under.isValid())
        return;
    QMenu menu(this);
    // The menu offers the actions allowed for the row under the pointer. Each chosen action is
    // applied to every selected row, and setAction passes over rows that do not allow it.
    for (const CompareAction action : actionsFor(m_model->row(under.row()))) {
        menu.addAction(QString::fromLatin1(actionText(action)), this, [this, action, under] {
            std::vector<int> rows;
            for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
                rows.push_back(index.row());
            // The selection wins over the pointer; the row under the pointer is used only when
            // nothing is selected.
            if (rows.empty())
                rows.push_back(under.row());
            for (const int row : rows)
                m_model->setAction(row, action);
        });
    }
    // Runs the menu modally at the pointer's screen position; the menu lives only for this call.
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

// Copies replace a target that stands only once the user said Yes; No leaves those rows out and
// sends the rest. Deletions go only after a question naming their count; No sends nothing.
void CompareWindow::synchronise()
{
    // Needs a request sent and its answer shown, because the sides come from the answer and the
    // return file comes from the request.
    if (!m_request || !m_shown)
        return;
    auto chosen = m_model->chosen();
    if (chosen.empty()) {
        m_dialogs.show("No row is checked to do something.", style::Ok + style::Information, Title);
        return;
    }
    // Counted before any question. The No branch below removes only copies, so the deletion count
    // stays correct.
    std::size_t replacedRight = 0, replacedLeft = 0, deletions = 0;
    for (const auto& [action, row] : chosen) {
        if (replaces(action, *row))
            ++(action == CompareAction::CopyRight ? replacedRight : replacedLeft);
        if (action == CompareAction::DeleteRight || action == CompareAction::DeleteLeft)
            ++deletions;
    }
    protocol::SyncRows sync;
    sync.leftNode = m_shown->leftNode;
    sync.leftPath = m_shown->leftPath;
    sync.rightNode = m_shown->rightNode;
    sync.rightPath = m_shown->rightPath;
    if (replacedRight + replacedLeft > 0) {
        std::string which;
        if (replacedRight > 0)
            which = counted(replacedRight, "file", "files") + " on the right";
        if (replacedLeft > 0)
            which += (which.empty() ? "" : " and ") + counted(replacedLeft, "file", "files") + " on the left";
        const int answer =
            m_dialogs.show("Synchronising replaces " + which +
                               ".\r\nReplace them? (No: leave them as they are and copy the rest.)",
                           style::YesNoCancel + style::Question, Title);
        // Yes allows overwriting for every row, No drops only the rows that would replace
        // something, and any other answer returns with nothing sent.
        if (answer == button::Yes)
            sync.overwrite = protocol::OverwriteChoice::Replace;
        else if (answer == button::No)
            std::erase_if(chosen, [](const auto& row) { return replaces(row.first, *row.second); });
        else
            return;
    }
    // The default button is the second one, so pressing Enter on this question sends nothing.
    if (deletions > 0 &&
        m_dialogs.show("Delete " + counted(deletions, "file or folder", "files and folders") +
                           "?\r\nThey are deleted for good.",
                       style::YesNo + style::Exclamation + style::DefaultButton2, Title) != button::Yes)
        return;
    sync.emptyFolders = m_emptyFolders->isChecked();
    // Only each row's action and path go into the jobs; the sides travel once, in sync.
    for (const auto& [action, row] : chosen)
        sync.rows.emplace_back(action, row->path);
    const std::vector<protocol::Request> jobs = protocol::syncRequests(m_request->returnFile, sync);
    for (const protocol::Request& job : jobs)
        m_send(job);
    // The state line reports how many jobs went out, or that none were sent.
    m_state->setText(displayText(jobs.empty() ? std::string("Nothing was sent.")
                                              : counted(jobs.size(), "job", "jobs") +
                                                    " went to the Transfers window; compare again once "
                                                    "they are done."));
}

} // namespace window

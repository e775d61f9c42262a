#include "window/transfers_window.h"

#include <algorithm>

#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "platform/failure.h"
#include "window/dialogs.h"
#include "window/display_text.h"

namespace window {

namespace {

enum Column {
    ActionColumn,
    SourceColumn,
    TargetColumn,
    ProgressColumn,
    SpeedColumn,
    TimeLeftColumn,
    OutcomeColumn,
    CancelColumn,
    ColumnCount
};

QString idName(const char* stem, std::uint64_t id)
{
    return QString::fromLatin1(stem) + QString::number(id);
}

} // namespace

TransfersWindow::TransfersWindow(databank::Data& bank, platform::Clock& clock, Dialogs& dialogs,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_link(bank), m_clock(clock), m_dialogs(dialogs),
      m_table(new QTableWidget(0, ColumnCount, this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TransfersWindow"));
    setWindowTitle(QStringLiteral("Transfers"));
    m_table->setObjectName(QStringLiteral("TransfersList"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Action"), QStringLiteral("Source"),
                                        QStringLiteral("Target"), QStringLiteral("Progress"),
                                        QStringLiteral("Speed"), QStringLiteral("Time left"),
                                        QStringLiteral("Outcome"), QString()});
    m_table->verticalHeader()->hide();
    // Paths keep their drive and their file name in sight: the middle of a long one gives way.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = m_table->horizontalHeader();
    for (const int column : {ActionColumn, SpeedColumn, TimeLeftColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    for (const int column : {SourceColumn, TargetColumn, OutcomeColumn})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    resize(1100, 300);

    m_timer->setObjectName(QStringLiteral("TransfersPoll"));
    m_timer->setInterval(PollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TransfersWindow::poll);
    m_timer->start();
}

void TransfersWindow::open()
{
    show();
    raise();
    activateWindow();
}

void TransfersWindow::poll()
{
    const auto states = m_link.readIfChanged();
    if (states)
        showRows(inShowingOrder(*states));
    for (const protocol::RequestState& request : m_finishes.newlyFinished(states)) {
        if (engine_link::isTransfer(request))
            emit transferFinished(request);
    }
    openForLongTransfers();
}

std::vector<protocol::RequestState> TransfersWindow::inShowingOrder(const protocol::RequestStates& states)
{
    std::vector<protocol::RequestState> rows;
    for (const protocol::RequestState& request : states.requests) {
        if (engine_link::isTransfer(request))
            rows.push_back(request);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const bool aLive = engine_link::isCancellable(a);
        const bool bLive = engine_link::isCancellable(b);
        if (aLive != bLive)
            return aLive;
        return aLive ? a.id < b.id : a.id > b.id;
    });
    return rows;
}

void TransfersWindow::showRows(std::vector<protocol::RequestState> rows)
{
    const bool sameRows =
        std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(),
                   [](const auto& a, const auto& b) { return a.id == b.id && a.phase == b.phase; });
    if (!sameRows) {
        // Rebuilt only when rows come, go or change phase: progress alone updates the cells in place.
        m_table->setRowCount(0);
        m_table->setRowCount(static_cast<int>(rows.size()));
    }
    for (std::size_t row = 0; row < rows.size(); ++row)
        fillRow(static_cast<int>(row), rows[row]);

    const double now = m_clock.monotonicSeconds();
    std::map<std::uint64_t, double> running;
    for (const protocol::RequestState& request : rows) {
        if (request.phase != protocol::RequestPhase::Running)
            continue;
        const auto seen = m_runningSince.find(request.id);
        running[request.id] = seen == m_runningSince.end() ? now : seen->second;
    }
    m_runningSince = std::move(running);
    m_rows = std::move(rows);
}

void TransfersWindow::fillRow(int row, const protocol::RequestState& request)
{
    const auto setText = [&](int column, const std::string& text) {
        QTableWidgetItem* item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        const QString shown = shownText(text);
        if (item->text() != shown) {
            item->setText(shown);
            item->setToolTip(toolTipText(text));
        }
    };
    const bool running = request.phase == protocol::RequestPhase::Running;
    setText(ActionColumn, request.action);
    setText(SourceColumn, engine_link::locationText(request.fromNode, request.fromPath));
    setText(TargetColumn, engine_link::locationText(request.toNode, request.toPath));
    setText(SpeedColumn, running ? engine_link::speedText(request.bytesPerSecond) : "");
    setText(TimeLeftColumn,
            running ? engine_link::timeLeftText(request.bytesDone, request.bytesTotal, request.bytesPerSecond)
                    : "");
    setText(OutcomeColumn, engine_link::outcomeText(request));

    auto* bar = qobject_cast<QProgressBar*>(m_table->cellWidget(row, ProgressColumn));
    if (!bar) {
        bar = new QProgressBar;
        bar->setRange(0, 100);
        m_table->setCellWidget(row, ProgressColumn, bar);
    }
    bar->setObjectName(idName("TransferProgress", request.id));
    bar->setValue(engine_link::percentDone(request));

    if (!engine_link::isCancellable(request) || m_table->cellWidget(row, CancelColumn))
        return;
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(idName("CancelTransfer", request.id));
    const std::uint64_t id = request.id;
    connect(cancelButton, &QPushButton::clicked, this, [this, id] { cancel(id); });
    m_table->setCellWidget(row, CancelColumn, cancelButton);
}

void TransfersWindow::openForLongTransfers()
{
    const double now = m_clock.monotonicSeconds();
    for (const auto& [id, since] : m_runningSince) {
        if (now - since > AutoOpenSeconds && !m_openedFor.contains(id)) {
            m_openedFor.insert(id);
            if (!isVisible())
                open();
        }
    }
    std::erase_if(m_openedFor, [&](std::uint64_t id) { return !m_runningSince.contains(id); });
}

void TransfersWindow::cancel(std::uint64_t id)
{
    const auto request =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& shown) { return shown.id == id; });
    if (request == m_rows.end() || !engine_link::isCancellable(*request))
        return;
    try {
        m_link.cancel(*request);
    } catch (const platform::Failure& failure) {
        m_dialogs.show(std::string("The transfer could not be cancelled: ") + failure.what(), style::Stop,
                       "Transfers");
    }
}

} // namespace window

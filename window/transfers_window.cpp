#include "window/transfers_window.h"

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "platform/failure.h"
#include "window/dialogs.h"
#include "window/local_copies.h"
#include "window/transfers_delegate.h"
#include "window/transfers_model.h"

namespace window {

TransfersWindow::TransfersWindow(databank::Data& bank, platform::Clock& clock, Dialogs& dialogs,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_link(bank), m_clock(clock), m_dialogs(dialogs),
      m_model(new TransfersModel(this)), m_list(new QTableView(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TransfersWindow"));
    setWindowTitle(QStringLiteral("Transfers"));
    m_list->setObjectName(QStringLiteral("TransfersList"));
    m_list->setModel(m_model);
    auto* delegate = new TransfersDelegate(m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &TransfersDelegate::cancelClicked, this, &TransfersWindow::cancel);
    // Every row is one line high: the view then lays out any number of rows without measuring them.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->hide();
    // Paths keep their drive and their file name in sight: the middle of a long one gives way.
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = m_list->horizontalHeader();
    // Columns fitted to their texts are measured again at every change, on a thousand rows unless
    // told otherwise, which cost more than all the rest of a change: the rows in sight and those
    // around them are enough.
    header->setResizeContentsPrecision(FittedRows);
    for (const int column :
         {TransfersModel::ActionColumn, TransfersModel::SpeedColumn, TransfersModel::TimeLeftColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    for (const int column :
         {TransfersModel::SourceColumn, TransfersModel::TargetColumn, TransfersModel::OutcomeColumn})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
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

void TransfersWindow::showLocalCopies(LocalCopies& copies)
{
    m_localCopies = &copies;
    connect(&copies, &LocalCopies::finished, this, [this](const protocol::RequestState& request) {
        showAll();
        emit transferFinished(request);
    });
}

void TransfersWindow::poll()
{
    auto states = m_link.readIfChanged();
    const std::vector<protocol::RequestState> finished = m_finishes.newlyFinished(states);
    if (states)
        m_engineStates = std::move(*states);
    // Local copies move on between changes of the engine's states.
    if (states || (m_localCopies && m_localCopies->running() != 0))
        showAll();
    for (const protocol::RequestState& request : finished) {
        if (engine_link::isTransfer(request))
            emit transferFinished(request);
    }
    openForLongTransfers();
}

void TransfersWindow::showAll()
{
    protocol::RequestStates shown = m_engineStates;
    if (m_localCopies) {
        std::vector<protocol::RequestState> local = m_localCopies->states();
        shown.requests.insert(shown.requests.end(), std::make_move_iterator(local.begin()),
                              std::make_move_iterator(local.end()));
    }
    noteRunning(shown);
    showStates(std::move(shown));
}

void TransfersWindow::showStates(protocol::RequestStates states)
{
    // A list scrolled down keeps the transfer at its top in sight while rows come and go above it;
    // one at its top shows what comes there.
    QScrollBar* scroll = m_list->verticalScrollBar();
    const int topRow = m_list->rowAt(0);
    const protocol::RequestState* top = scroll->value() > 0 ? m_model->request(topRow) : nullptr;
    const std::optional<std::uint64_t> topId = top ? std::optional(top->id) : std::nullopt;

    m_model->show(std::move(states));

    if (!topId)
        return;
    const std::optional<int> row = m_model->rowOf(*topId);
    if (!row || *row == topRow)
        return;
    // The scroll bar's range follows the new rows first.
    m_list->doItemsLayout();
    const int step = m_list->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                         ? 1
                         : m_list->verticalHeader()->defaultSectionSize();
    scroll->setValue(scroll->value() + (*row - topRow) * step);
}

void TransfersWindow::noteRunning(const protocol::RequestStates& states)
{
    const double now = m_clock.monotonicSeconds();
    std::map<std::uint64_t, double> running;
    for (const protocol::RequestState& request : states.requests) {
        if (request.phase != protocol::RequestPhase::Running || !engine_link::isTransfer(request))
            continue;
        const auto seen = m_runningSince.find(request.id);
        running[request.id] = seen == m_runningSince.end() ? now : seen->second;
    }
    m_runningSince = std::move(running);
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

void TransfersWindow::cancel(int row)
{
    const protocol::RequestState* request = m_model->request(row);
    if (!request || !engine_link::isCancellable(*request))
        return;
    if (m_localCopies && m_localCopies->holds(request->id)) {
        m_localCopies->cancel(request->id);
        return;
    }
    try {
        m_link.cancel(*request);
    } catch (const platform::Failure& failure) {
        m_dialogs.show(std::string("The transfer could not be cancelled: ") + failure.what(), style::Stop,
                       "Transfers");
    }
}

} // namespace window

#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "engine_link/compare_answer.h"
#include "protocol/request.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace window {

class CompareModel;
class Dialogs;

// The compare window, beside the main window and not modal: the rows of the last folder compare,
// left and right with the action between them, filters for the kinds of rows, the direction that
// sets the default actions, and Synchronise, which sends the checked actions as jobs. It writes
// requests through the sender it is given, which tells the engine's state as every request does.
class CompareWindow : public QWidget
{
    Q_OBJECT

  public:
    using Sender = std::function<void(const protocol::Request&)>;

    CompareWindow(Dialogs& dialogs, Sender send, QWidget* parent);

    // Sends compare and shows the window saying "Comparing…" until its answer comes.
    void compare(const protocol::Request& compare);
    // Whether a compare was sent and its answer has not come yet.
    bool awaiting() const { return m_awaiting; }
    // The engine's answer: the rows fill the table in one go.
    void showAnswer(engine_link::CompareAnswer answer);
    CompareModel& rows() const { return *m_model; }

    // Synchronise: the checked actions on show, after the questions, as Sync_Folders jobs.
    void synchronise();

  private:
    void build();
    void showTally();
    void onContextMenu(const QPoint& at);

    Dialogs& m_dialogs;
    Sender m_send;
    std::optional<protocol::Request> m_request;     // the compare last sent
    std::optional<protocol::CompareResult> m_shown; // the sides of the rows on show
    bool m_awaiting = false;
    CompareModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QLabel* m_sides = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_tally = nullptr;
    QComboBox* m_direction = nullptr;
    QCheckBox* m_emptyFolders = nullptr;
    QPushButton* m_synchronise = nullptr;
    QPushButton* m_compareAgain = nullptr;
};

} // namespace window

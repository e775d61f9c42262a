#pragma once

#include <QObject>

class QAbstractButton;
class QAction;
class QMenuBar;
class QWidget;

namespace window {

// The commands both panes share, as the user reaches them: each an action in the window's menu bar,
// its keys shown there and in the tool tips of the buttons that carry it out.
enum class Command {
    CopyToOtherPane,
    Move,
    NewFolder,
    Delete,
    Rename,
    CompareFolders,
    Open,
    UpOneFolder,
    SwitchPanes,
    Refresh,
    ToggleSelection,
};

// The window's commands: their actions, keys and menus, and a signal for each, raised whichever way
// the user gives it. Which pane a command acts on is the receiver's business.
//
// Function keys and Ctrl+R act wherever the focus is in the window, a text box included. Enter,
// Backspace, Delete, Space, Insert and Tab act only in the lists named by actInList(): elsewhere they
// keep their own meaning (a text box edits with them, a button is pressed with Space, Tab walks the
// controls).
class Commands : public QObject
{
    Q_OBJECT

  public:
    // Builds the menu bar in window.
    explicit Commands(QWidget* window);

    QMenuBar* menuBar() const { return m_menuBar; }
    // The keys that belong to the lists act in list while it has the focus.
    void actInList(QWidget* list);
    // Adds command's keys to the tool tip of a button that carries it out: "Delete local file (F8, Del)".
    void nameKeysIn(QAbstractButton* button, Command command) const;

  signals:
    void copyToOtherPane();
    void move();
    void newFolder();
    void deleteFiles();
    void rename();
    void compareFolders();
    void open();
    void upOneFolder();
    void switchPanes();
    void refresh();
    void toggleSelection();

  private:
    QMenuBar* m_menuBar = nullptr;
    // By Command: the action in the menu bar, and beside it the one that takes the command's keys
    // that act only in the lists, when the command has keys of both kinds.
    QList<QAction*> m_actions;
    QList<QAction*> m_listActions;
};

} // namespace window

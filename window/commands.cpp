/*
 * Builds the window's menu bar from a fixed table of commands, one action per table entry, and
 * connects each action's trigger to the matching signal of Commands. Keys are split two ways:
 * window-wide keys sit on the menu action with window scope, and list keys sit on an action with
 * widget scope that only responds once actInList has added it to a list. When an entry has both
 * kinds of key, a second action carries the list keys and triggers the menu action, so both ways
 * of giving the command raise the same signal. nameKeysIn reads the keys back from these actions
 * to write them into tool tips.
 */
#include "window/commands.h"

#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QWidget>

namespace window {

namespace {

// One row of the command table: the Command slot it fills, its menu texts, its two sets of keys,
// and the signal its action raises.
struct CommandEntry
{
    Command command;
    const char* name; // the action's object name
    // Menu title, ampersand included; entries that share a title land in one menu, which menuOf
    // finds or creates.
    const char* menu;
    const char* text;
    // Keys that act wherever the focus is in the window, and keys that act only in the lists.
    QList<QKeySequence> everywhere;
    QList<QKeySequence> inLists;
    // The signal of Commands that the action's triggered signal is connected to.
    void (Commands::*raise)();
};

// In the order of Command, which is also the order of the menus and their entries.
const std::vector<CommandEntry>& commandTable()
{
    // Built once, on the first call, as a function-local static. It has exactly one entry per
    // Command enumerator (eleven of each), so indexing the action lists by Command stays in range.
    static const std::vector<CommandEntry> table = {
        {Command::CopyToOtherPane,
         "CopyToOtherPane",
         "&Files",
         "&Copy to the other pane",
         {Qt::Key_F5},
         {},
         &Commands::copyToOtherPane},
        {Command::Move, "Move", "&Files", "&Move", {Qt::Key_F6}, {}, &Commands::move},
        {Command::NewFolder, "NewFolder", "&Files", "&New folder", {Qt::Key_F7}, {}, &Commands::newFolder},
        {Command::Delete,
         "Delete",
         "&Files",
         "&Delete",
         {Qt::Key_F8},
         {Qt::Key_Delete},
         &Commands::deleteFiles},
        {Command::Rename, "Rename", "&Files", "&Rename", {Qt::Key_F2}, {}, &Commands::rename},
        {Command::CompareFolders,
         "CompareFolders",
         "&Files",
         "Compare &folders",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
         {},
         &Commands::compareFolders},
        {Command::Open, "Open", "&Go", "&Open", {}, {Qt::Key_Return, Qt::Key_Enter}, &Commands::open},
        {Command::UpOneFolder,
         "UpOneFolder",
         "&Go",
         "&Up one folder",
         {},
         {Qt::Key_Backspace},
         &Commands::upOneFolder},
        {Command::SwitchPanes,
         "SwitchPanes",
         "&Go",
         "&Switch panes",
         {},
         {Qt::Key_Tab},
         &Commands::switchPanes},
        {Command::Refresh,
         "Refresh",
         "&Go",
         "Re&fresh",
         {QKeySequence(Qt::CTRL | Qt::Key_R)},
         {},
         &Commands::refresh},
        {Command::ToggleSelection,
         "ToggleSelection",
         "&Select",
         "&Toggle selection",
         {},
         {Qt::Key_Insert, Qt::Key_Space},
         &Commands::toggleSelection},
    };
    return table;
}

// Matches the title exactly, mnemonic ampersand included, and appends a new menu when none
// matches. Menus therefore appear in the order their titles first occur in the table: Files, Go,
// Select.
QMenu* menuOf(QMenuBar* bar, const QString& title)
{
    for (QAction* entry : bar->actions()) {
        if (entry->menu() != nullptr && entry->text() == title)
            return entry->menu();
    }
    return bar->addMenu(title);
}

} // namespace

Commands::Commands(QWidget* window) : QObject(window)
{
    m_menuBar = new QMenuBar(window);
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    // Inside the window wherever it runs: a desktop's global menu would leave the window's top empty.
    m_menuBar->setNativeMenuBar(false);
    const std::vector<CommandEntry>& table = commandTable();
    // One slot per table entry; each entry fills the slot of its own Command, not the slot at its
    // table position.
    m_actions.resize(static_cast<qsizetype>(table.size()));
    m_listActions.resize(static_cast<qsizetype>(table.size()));
    for (const CommandEntry& entry : table) {
        QAction* action =
            menuOf(m_menuBar, QString::fromLatin1(entry.menu))->addAction(QString::fromLatin1(entry.text));
        action->setObjectName(QString::fromLatin1(entry.name));
        connect(action, &QAction::triggered, this, entry.raise);
        QAction* listAction = nullptr;
        // With no window-wide keys, the menu action itself takes the list keys in widget scope.
        // For example, Open's Return and Enter then act only in the widgets that actInList gave
        // the action to.
        if (entry.everywhere.isEmpty()) {
            listAction = action;
        } else {
            action->setShortcuts(entry.everywhere);
            action->setShortcutContext(Qt::WindowShortcut);
            // Delete is the only entry with both kinds of key. F8 stays on the menu action, and a
            // second action, owned by this object, takes the Delete key and triggers the menu
            // action, which raises deleteFiles.
            if (!entry.inLists.isEmpty()) {
                listAction = new QAction(this);
                connect(listAction, &QAction::triggered, action, &QAction::trigger);
            }
        }
        // Entries with window keys only (F5, F6, F7, F2, Ctrl+Shift+C, Ctrl+R) leave a null list
        // slot, which actInList and nameKeysIn skip.
        if (listAction != nullptr) {
            listAction->setShortcuts(entry.inLists);
            listAction->setShortcutContext(Qt::WidgetShortcut);
        }
        m_actions[static_cast<qsizetype>(entry.command)] = action;
        m_listActions[static_cast<qsizetype>(entry.command)] = listAction;
    }
}

// The same list actions are shared by every list this is called for; each list only adds them to
// itself.
void Commands::actInList(QWidget* list)
{
    for (QAction* action : m_listActions) {
        if (action != nullptr)
            list->addAction(action);
    }
}

// Collects native key names from the menu action and then the list action, skipping repeats. For
// Open, both slots hold the same action, so without the contains check Return would be listed
// twice. Delete gives "F8, Del".
void Commands::nameKeysIn(QAbstractButton* button, Command command) const
{
    QStringList keys;
    for (const QAction* action :
         {m_actions[static_cast<qsizetype>(command)], m_listActions[static_cast<qsizetype>(command)]}) {
        if (action == nullptr)
            continue;
        for (const QKeySequence& key : action->shortcuts()) {
            if (!keys.contains(key.toString(QKeySequence::NativeText)))
                keys.append(key.toString(QKeySequence::NativeText));
        }
    }
    // Appends to whatever tool tip the button already has, so each call adds another bracketed
    // list.
    button->setToolTip(button->toolTip() + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) +
                       QStringLiteral(")"));
}

} // namespace window

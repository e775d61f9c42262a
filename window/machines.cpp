/*
 * Adds the Machines menu to the remote pane, offering to add, edit or remove a machine node. Edit
 * and Remove work on the node picked in the Node box and read its node file first, refusing nodes
 * that are folders of this computer. A dialog opened by openMachineDialog deletes itself on close
 * and, once accepted, makes pickNode select the saved node, adding it to the box if it is new.
 * Removal asks for confirmation, deletes the node file and then picks a neighbouring entry, or
 * clears the remote view when no node is left.
 */
#include <algorithm>
#include <optional>

#include <QMenu>
#include <QToolButton>

#include "engine_link/machine_setup.h"
#include "platform/failure.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/list_controls.h"
#include "window/machine_dialog.h"
#include "window/remote_pane.h"

namespace window {

using engine_link::guarded;

namespace {

QAction* menuEntry(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The entry that is node, byte for byte; -1 when none is.
int indexOfNode(const DropDownList& box, const std::string& node)
{
    // Returns the first entry equal to node.
    for (int index = 0; index < box.count(); ++index) {
        if (box.entry(index) == node)
            return index;
    }
    return -1;
}

} // namespace

void RemotePane::connectMachines()
{
    auto* menu = new QMenu(m_controls.Machines);
    menu->setObjectName(QStringLiteral("MachinesMenu"));
    QAction* add = menuEntry(menu, "AddMachine", "Add machine…");
    QAction* edit = menuEntry(menu, "EditMachine", "Edit machine…");
    QAction* remove = menuEntry(menu, "RemoveMachine", "Remove machine");
    m_controls.Machines->setMenu(menu);
    // InstantPopup opens the menu as soon as the button is pressed.
    m_controls.Machines->setPopupMode(QToolButton::InstantPopup);
    // Edit and Remove act on the node picked in the Node box.
    connect(menu, &QMenu::aboutToShow, this, [this, edit, remove] {
        // This is checked each time the menu opens, so the entries follow the current pick.
        const bool picked = m_controls.TargetComp->currentIndex() >= 0;
        edit->setEnabled(picked);
        remove->setEnabled(picked);
    });
    connect(add, &QAction::triggered, this, &RemotePane::onAddMachine);
    connect(edit, &QAction::triggered, this, &RemotePane::onEditMachine);
    connect(remove, &QAction::triggered, this, &RemotePane::onRemoveMachine);

    // A fresh install has no node, and nothing else would say how to get one.
    m_controls.TargetComp->setPlaceholderText(QStringLiteral("No nodes: add a machine with Machines…"));
}

void RemotePane::onAddMachine()
{
    openMachineDialog(new MachineDialog(m_data, m_dialogs, m_holder));
}

void RemotePane::onEditMachine()
{
    // An empty text means no node is picked.
    const std::string node = m_controls.TargetComp->text();
    if (node.empty()) {
        m_dialogs.show("Pick the machine's node in the Node box first.", style::Ok + style::Information,
                       "Edit machine");
        return;
    }
    std::optional<protocol::MachineNodeFile> machine;
    try {
        machine = engine_link::readMachineNode(m_data, node);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The node file of " + node + " cannot be read, so it cannot be edited here.",
                    failure);
        return;
    }
    // A node file that reads but describes no machine gives no value.
    if (!machine) {
        m_dialogs.show("The node " + node +
                           " is a folder of this computer, not a machine: it cannot be edited here.",
                       style::Ok + style::Information, "Edit machine");
        return;
    }
    openMachineDialog(new MachineDialog(m_data, m_dialogs, node, *machine, m_holder));
}

void RemotePane::onRemoveMachine()
{
    DropDownList& nodes = *m_controls.TargetComp;
    const std::string node = nodes.text();
    if (node.empty()) {
        m_dialogs.show("Pick the machine's node in the Node box first.", style::Ok + style::Information,
                       "Remove machine");
        return;
    }
    try {
        if (!engine_link::readMachineNode(m_data, node)) {
            m_dialogs.show("The node " + node +
                               " is a folder of this computer, not a machine: it is not removed here.",
                           style::Ok + style::Information, "Remove machine");
            return;
        }
    } catch (const platform::Failure& failure) {
        // A missing node file is tolerated, so a node whose file is already gone can still be
        // taken out of the box.
        if (failure.kind() != platform::FailureKind::NotFound) {
            showFailure(m_dialogs, "The node file of " + node + " cannot be read.", failure);
            return;
        }
    }
    if (m_dialogs.show("Are you sure you want to remove this machine from the cluster?\r\n" + node,
                       style::YesNo + style::Stop + style::DefaultButton2, "Are you sure?") != button::Yes)
        return;
    try {
        engine_link::removeNodeFile(m_data, node);
    } catch (const platform::Failure& failure) {
        // A file already gone counts as deleted, and the entry is removed from the box all the
        // same.
        if (failure.kind() != platform::FailureKind::NotFound) {
            showFailure(m_dialogs, "The node file of " + node + " could not be deleted.", failure);
            return;
        }
    }

    const int index = std::max(nodes.currentIndex(), 0);
    nodes.removeItem(index);
    if (nodes.count() > 0) {
        // For example, removing index 2 of 3 entries picks the new index min(2, 1) = 1, the entry
        // before it, while removing index 0 picks the entry that moved up into 0.
        pickNode(nodes.entry(std::min(index, nodes.count() - 1)));
        return;
    }
    // Nothing of the node removed stays on show.
    clearRemoteFiles();
    clearRemoteDirectories();
    setCurrentRemoteDir("");
    m_state.CurrentRemoteNode.clear();
}

void RemotePane::openMachineDialog(MachineDialog* dialog)
{
    // open() shows the dialog window-modal and returns at once, and WA_DeleteOnClose frees it when
    // it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickNode(dialog->node()); });
    dialog->open();
}

void RemotePane::pickNode(const std::string& node)
{
    DropDownList& nodes = *m_controls.TargetComp;
    int index = indexOfNode(nodes, node);
    // addNodeByName returns the index of the entry it adds.
    if (index < 0)
        index = nodes.addNodeByName(node);
    // pick asks for the node's listing, and guarded wraps that call.
    guarded([&] { nodes.pick(index); });
}

} // namespace window

#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QDialog>

#include "engine_link/machine_setup.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace databank {
class Data;
}

namespace window {

class Dialogs;

// The dialog that adds a machine to the cluster as a node, or changes one: the node's name, the
// machine's host, port and user, the key file (none: the SSH agent's keys) and the drives with
// their directories on the machine. OK first checks the fields and says in words what is wrong.
// Then, for a new machine or one whose host or port changed, it reads the machine's host keys in
// the background and asks whether to trust them, showing each key's type and fingerprint. Only
// after a Yes are the keys and the node file written, and the dialog closes as accepted. Nothing is
// written on No, on Cancel, or when the machine cannot be reached or offers no key.
class MachineDialog : public QDialog
{
    Q_OBJECT

  public:
    // Adds a new node.
    MachineDialog(databank::Data& bank, Dialogs& dialogs, QWidget* parent);
    // Changes the machine of node, which its node file gives as machine; the name stays.
    MachineDialog(databank::Data& bank, Dialogs& dialogs, const std::string& node,
                  const protocol::MachineNodeFile& machine, QWidget* parent);
    ~MachineDialog() override;

    // The node whose file was written, once the dialog was accepted.
    const std::string& node() const { return m_savedNode; }

    // OK: checks, reads the host keys where needed, asks, and saves.
    void accept() override;

  private:
    void build();
    void fill(const engine_link::MachineForm& form);
    engine_link::MachineForm form() const;
    void addDriveRow(const std::string& letter, const std::string& directory);
    void browseKeyFile();
    // While the keys are read, only Cancel may be pressed.
    void setReading(bool reading);
    void onScanTick();
    void save(const std::vector<engine_link::HostKey>& keys);
    engine_link::NodeWrite nodeWrite() const;

    databank::Data& m_data;
    Dialogs& m_dialogs;
    std::optional<protocol::MachineNodeFile> m_original; // the node file's values, when editing
    std::string m_savedNode;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_transfers = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QPushButton* m_browse = nullptr;
    QTableWidget* m_drives = nullptr;
    QPushButton* m_addDrive = nullptr;
    QPushButton* m_removeDrive = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;

    // The form whose machine is being read, and the reading.
    engine_link::MachineForm m_scanned;
    std::unique_ptr<engine_link::HostKeyScan> m_scan;
    QTimer* m_scanTimer = nullptr;
};

} // namespace window

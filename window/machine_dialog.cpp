/*
 * Runs the add or edit machine dialog: build() lays out the fields and the drives table and wires
 * the buttons, fill() loads a MachineForm into the widgets and form() reads them back. accept()
 * checks the typed form and then either saves at once or starts a HostKeyScan that m_scanTimer
 * polls through onScanTick, which asks the user to trust the fingerprints before save() writes the
 * node and closes the dialog. Between those calls m_scanned holds the normalized form, and a
 * non-null m_scan means a reading is under way. Rejecting the dialog stops the timer and drops the
 * scan.
 */
#include "window/machine_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "databank/data.h"
#include "databank/text.h"
#include "platform/failure.h"
#include "platform/user_directories.h"
#include "window/dialogs.h"
#include "window/display_text.h"

namespace window {

namespace {

// The scan is polled every 50 ms rather than waited on, so the event loop keeps running and Cancel
// still responds.
constexpr int ScanLookInterval = 50; // ms
// form(), addDriveRow and the Add drive button rely on column 0 holding the drive letter and
// column 1 the directory.
constexpr int LetterColumn = 0;
constexpr int DirectoryColumn = 1;

// The edit has no parent until a layout of the dialog takes it in.
QLineEdit* field(const char* name, const char* placeholder)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    return edit;
}

QPushButton* pushButton(const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, a focused button here does not become the default, so Enter goes to
    // OK rather than to Browse or the drive buttons.
    button->setAutoDefault(false);
    return button;
}

std::string cellText(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    // A cell that was never given an item reads as an empty string.
    return item != nullptr ? bytesOf(item->text()) : std::string();
}

std::string machineText(const std::string& host, const std::string& port)
{
    // Host "h" and port "22" give "h (port 22)".
    return host + " (port " + port + ")";
}

// The tool's lines, as a message box breaks them.
std::string boxLines(const std::string& text)
{
    std::string lines;
    // Each "\n" becomes "\r\n", so "a\nb" becomes "a\r\nb", matching the "\r\n" separators the
    // dialog's other messages use.
    for (const char c : text)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

} // namespace

MachineDialog::MachineDialog(databank::Data& bank, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_data(bank), m_dialogs(dialogs)
{
    // build() must come first because fill() writes into the widgets it creates.
    build();
    // A new node starts with the default port, one drive C mapped to "/" and the default transfer
    // count, while node, host, user and key file stay empty.
    engine_link::MachineForm blank;
    blank.port = std::to_string(protocol::DefaultSshPort);
    blank.drives = {{"C", "/"}};
    blank.transfersAtOnce = std::to_string(protocol::DefaultMachineTransfersAtOnce);
    fill(blank);
}

MachineDialog::MachineDialog(databank::Data& bank, Dialogs& dialogs, const std::string& node,
                             const protocol::MachineNodeFile& machine, QWidget* parent)
    : QDialog(parent), m_data(bank), m_dialogs(dialogs), m_original(machine)
{
    build();
    fill(engine_link::formOf(node, machine));
}

MachineDialog::~MachineDialog() = default;

void MachineDialog::build()
{
    setObjectName(QStringLiteral("MachineDialog"));
    // m_original is already set by the constructor's initializer, so the title and the read-only
    // name follow from which constructor ran.
    setWindowTitle(m_original ? QStringLiteral("Edit machine") : QStringLiteral("Add machine"));
    setModal(true);

    m_name = field("MachineName", "as the Node box shows it");
    if (m_original) {
        m_name->setReadOnly(true);
        m_name->setToolTip(QStringLiteral("A node keeps its name: remove it and add it again to rename it"));
    }
    m_host = field("MachineHost", "files.example.org or 192.0.2.7");
    m_port = field("MachinePort", "22");
    m_user = field("MachineUser", "the user to sign in as");
    m_keyFile = field("MachineKeyFile", "none: the keys of the SSH agent");
    m_browse = pushButton("MachineKeyFileBrowse", "Browse…");
    m_transfers = field("MachineTransfers", "2");
    m_transfers->setToolTip(QStringLiteral("How many copies to or from this machine run at once (1 to 32)"));
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_keyFile);
    keyRow->addWidget(m_browse);

    m_drives = new QTableWidget(0, 2);
    m_drives->setObjectName(QStringLiteral("MachineDrives"));
    m_drives->setHorizontalHeaderLabels(
        {QStringLiteral("Drive"), QStringLiteral("Directory on the machine")});
    m_drives->horizontalHeader()->setStretchLastSection(true);
    m_drives->verticalHeader()->hide();
    m_drives->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_addDrive = pushButton("MachineAddDrive", "Add drive");
    m_removeDrive = pushButton("MachineRemoveDrive", "Remove drive");
    auto* driveButtons = new QHBoxLayout;
    driveButtons->addWidget(m_addDrive);
    driveButtons->addWidget(m_removeDrive);
    driveButtons->addStretch();

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Node name:"), m_name);
    fields->addRow(QStringLiteral("Host:"), m_host);
    fields->addRow(QStringLiteral("Port:"), m_port);
    fields->addRow(QStringLiteral("User:"), m_user);
    fields->addRow(QStringLiteral("Key file:"), keyRow);
    fields->addRow(QStringLiteral("Transfers at once:"), m_transfers);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("MachineStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("MachineOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("MachineCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(new QLabel(QStringLiteral("Drives of the node and their directories on the machine:")));
    layout->addWidget(m_drives);
    layout->addLayout(driveButtons);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(520, 420);

    // Parented to the dialog, the timer is destroyed along with it.
    m_scanTimer = new QTimer(this);
    m_scanTimer->setInterval(ScanLookInterval);
    connect(m_scanTimer, &QTimer::timeout, this, &MachineDialog::onScanTick);
    connect(buttons, &QDialogButtonBox::accepted, this, &MachineDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MachineDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &MachineDialog::browseKeyFile);
    connect(m_addDrive, &QPushButton::clicked, this, [this] {
        // The next letter after the last row's, as drives usually follow one another.
        const int rows = m_drives->rowCount();
        // With no rows, last is empty and the next letter falls back to 'C'.
        const std::string last =
            rows > 0 ? databank::upperCase(cellText(*m_drives, rows - 1, LetterColumn)) : "";
        // For example, "d" upper-cases to "D" and gives 'E', while "Z", "AB" or an empty last
        // letter give 'C'.
        const char next = last.size() == 1 && last[0] >= 'A' && last[0] < 'Z' ? char(last[0] + 1) : 'C';
        addDriveRow(std::string(1, next), "");
        // rows is the count before the append, which is the new row's index, so the cursor lands
        // in its directory cell.
        m_drives->setCurrentCell(rows, DirectoryColumn);
    });
    connect(m_removeDrive, &QPushButton::clicked, this, [this] {
        // When there is no current row, nothing is removed.
        if (m_drives->currentRow() >= 0)
            m_drives->removeRow(m_drives->currentRow());
    });
    // The window that opened the dialog goes on meanwhile: a machine that does not answer is waited
    // for without holding anything up, and Cancel stops the reading.
    connect(this, &QDialog::rejected, this, [this] {
        m_scanTimer->stop();
        // Resetting destroys the HostKeyScan, and any tick still queued then finds no scan and
        // returns.
        m_scan.reset();
    });
}

void MachineDialog::fill(const engine_link::MachineForm& form)
{
    m_name->setText(displayText(form.node));
    m_host->setText(displayText(form.host));
    m_port->setText(displayText(form.port));
    m_user->setText(displayText(form.user));
    m_keyFile->setText(displayText(form.keyFile));
    m_transfers->setText(displayText(form.transfersAtOnce));
    // Clearing the table first means the form's drives replace the old rows instead of adding to
    // them.
    m_drives->setRowCount(0);
    for (const auto& [letter, directory] : form.drives)
        addDriveRow(letter, directory);
}

engine_link::MachineForm MachineDialog::form() const
{
    // The drives start empty here and are filled from the table below.
    engine_link::MachineForm form{bytesOf(m_name->text()),     bytesOf(m_host->text()),
                                  bytesOf(m_port->text()),     bytesOf(m_user->text()),
                                  bytesOf(m_keyFile->text()),  {},
                                  bytesOf(m_transfers->text())};
    // Every row goes into the form, blank ones included, in table order.
    for (int row = 0; row < m_drives->rowCount(); ++row)
        form.drives.emplace_back(cellText(*m_drives, row, LetterColumn),
                                 cellText(*m_drives, row, DirectoryColumn));
    return form;
}

void MachineDialog::addDriveRow(const std::string& letter, const std::string& directory)
{
    // New rows are always appended after the last one.
    const int row = m_drives->rowCount();
    m_drives->insertRow(row);
    m_drives->setItem(row, LetterColumn, new QTableWidgetItem(displayText(letter)));
    m_drives->setItem(row, DirectoryColumn, new QTableWidgetItem(displayText(directory)));
}

void MachineDialog::browseKeyFile()
{
    // The keys of OpenSSH's own client are where most users keep theirs.
    QString start;
    // The start folder is the home directory's ".ssh", turned into a host path; if either step
    // throws a Failure, start stays empty.
    try {
        platform::Services& services = m_data.services();
        start = QString::fromStdString(
            services.drives.toHost(platform::userHomeDirectory(services.environment, services.drives)) +
            "/.ssh");
    } catch (const platform::Failure&) {
        // Without a home the dialog starts where the toolkit starts it.
    }
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Private key file"), start);
    // Cancelling the file dialog gives an empty name and leaves the field as it was.
    if (!file.isEmpty())
        m_keyFile->setText(file);
}

engine_link::NodeWrite MachineDialog::nodeWrite() const
{
    // Editing replaces the node file and adding creates a new one.
    return m_original ? engine_link::NodeWrite::Replace : engine_link::NodeWrite::Add;
}

void MachineDialog::setReading(bool reading)
{
    // The Cancel button is not in this list, so it alone stays usable while the keys are read.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_name, m_host, m_port, m_user, m_keyFile, m_browse, m_transfers,
                                         m_drives, m_addDrive, m_removeDrive, m_ok})
        control->setEnabled(!reading);
    m_status->setText(
        reading ? shownText("Reading the host keys of " + machineText(m_scanned.host, m_scanned.port) + "…")
                : QString());
}

void MachineDialog::accept()
{
    // OK is ignored while a scan is running.
    if (m_scan)
        return;
    const engine_link::MachineForm typed = form();
    const std::vector<std::string> problems = engine_link::machineFormProblems(m_data, typed, nodeWrite());
    // Each problem goes on its own line, nothing is saved, and the dialog stays open for
    // correction.
    if (!problems.empty()) {
        std::string text = "The machine cannot be saved:";
        for (const std::string& problem : problems)
            text += "\r\n" + problem;
        m_dialogs.show(text, style::Ok + style::Exclamation, bytesOf(windowTitle()));
        return;
    }
    // The scanned form keeps the typed values, but with the host trimmed and the port written back
    // as the number actually used.
    m_scanned = typed;
    m_scanned.host = databank::trimBlanks(typed.host);
    // When portOf gives no value, the default SSH port is used.
    const int port = engine_link::portOf(typed).value_or(protocol::DefaultSshPort);
    m_scanned.port = std::to_string(port);
    // An edit that keeps the machine keeps its keys too.
    if (m_original && !m_original->knownHostsFile.empty() && m_original->host == m_scanned.host &&
        m_original->port == port) {
        save({});
        return;
    }
    try {
        // If ssh-keyscan cannot start, the failure is shown and the dialog stays open and
        // editable.
        m_scan = std::make_unique<engine_link::HostKeyScan>(m_data.services().clock, m_scanned.host, port);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs,
                    "The host keys of " + machineText(m_scanned.host, m_scanned.port) +
                        " cannot be read: OpenSSH's ssh-keyscan could not be started. Nothing was written.",
                    failure);
        return;
    }
    // The controls are disabled before polling starts, so the form cannot change while the keys
    // are read.
    setReading(true);
    m_scanTimer->start();
}

void MachineDialog::onScanTick()
{
    // Ticks that arrive before the scan ends do nothing.
    if (!m_scan || !m_scan->finished())
        return;
    // The timer is stopped and the scan dropped before any message box, so ticks during a box find
    // no scan and return.
    m_scanTimer->stop();
    const engine_link::ScanOutcome outcome = m_scan->outcome();
    m_scan.reset();
    setReading(false);
    const std::string machine = machineText(m_scanned.host, m_scanned.port);
    // No keys counts as failure, with the tool's complaint, if any, added below the message.
    if (outcome.keys.empty()) {
        m_dialogs.show("The machine " + machine +
                           " cannot be reached or offers no host key. Nothing was written." +
                           (outcome.complaint.empty() ? "" : "\r\n" + boxLines(outcome.complaint)),
                       style::Ok + style::Stop, bytesOf(windowTitle()));
        return;
    }
    // The wording switches between singular and plural with the number of keys.
    const bool one = outcome.keys.size() == 1;
    std::string question = std::string(one ? "Is this the host key" : "Are these the host keys") +
                           " of the machine " + machine + "?";
    for (const engine_link::HostKey& key : outcome.keys)
        question += "\r\n" + key.type + " " + engine_link::fingerprintOf(key);
    question += "\r\nAnswer Yes only when the fingerprint is the one the machine's administrator gave you: "
                "the machine is trusted by it from now on.";
    // DefaultButton2 makes No the default, so Enter alone never trusts a key. Any answer but Yes
    // leaves the dialog open, and a later OK scans again.
    if (m_dialogs.show(question, style::YesNo + style::Question + style::DefaultButton2, "Host key") !=
        button::Yes) {
        m_status->setText(QStringLiteral("Nothing was written: the host key was not trusted."));
        return;
    }
    save(outcome.keys);
}

void MachineDialog::save(const std::vector<engine_link::HostKey>& keys)
{
    try {
        // When editing, the node's existing known-hosts file is passed, and an empty name when
        // adding.
        engine_link::saveMachine(m_data, m_scanned, keys, m_original ? m_original->knownHostsFile : "",
                                 nodeWrite());
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The machine " + m_scanned.node + " could not be saved.", failure);
        return;
    }
    // m_savedNode is set before the base accept emits accepted, so handlers that read node() see
    // it. The base call skips this class's own checks.
    m_savedNode = m_scanned.node;
    QDialog::accept();
}

} // namespace window

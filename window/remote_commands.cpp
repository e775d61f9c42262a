#include <optional>

#include <QPushButton>

#include "engine_link/request.h"
#include "window/display_text.h"
#include "window/file_checks.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window/windows_path.h"

namespace window {

namespace {

constexpr const char* OverwriteRemote = "Are you sure you want to overwrite this remote file??";

// Where a download lands: the bare name of the remote file in the local directory. A remote path
// such as C:\data\a.txt cannot be put after a local directory whole.
std::string downloadDestination(const std::string& localDirectory, const std::string& remotePath)
{
    return withTrailingBackslash(localDirectory) + remotePath.substr(remotePath.rfind('\\') + 1);
}

void send(databank::Data& data, const engine_link::Request& request)
{
    engine_link::writeRequest(data, request, engine_link::Guarding::Guarded);
}

} // namespace

void Window::connectFileCommands()
{
    connect(m_controls.Download, &QPushButton::clicked, this, &Window::onDownloadClick);
    connect(m_controls.Upload, &QPushButton::clicked, this, &Window::onUploadClick);
    connect(m_controls.RCopy, &QPushButton::clicked, this, [this] { copyOrRenameRemoteFile("Copy"); });
    connect(m_controls.RRename, &QPushButton::clicked, this, [this] { copyOrRenameRemoteFile("Rename"); });
    connect(m_controls.RDelete, &QPushButton::clicked, this, &Window::onRDeleteClick);
    connect(m_controls.RProperties, &QPushButton::clicked, this, &Window::onRPropertiesClick);
    connect(m_controls.Compare, &QPushButton::clicked, this, &Window::onCompareClick);
}

// The controls are read again after the question: a poll tick may have changed them meanwhile.
void Window::onDownloadClick()
{
    const std::string remote = bytesOf(m_controls.RFilename->text());
    const std::string destination = downloadDestination(m_controls.LFileList->path(), remote);
    // The engine replaces what stands at the destination, so a file there counts as a clash even
    // when the list on show does not hold it yet.
    const bool due = guardedTest(
        [&] {
            return nameClash(entriesOf(*m_controls.LFileList), remote) ||
                   localFileExists(m_services.files, destination);
        },
        true);
    if (due && !confirmed(m_dialogs, "Are you sure you want to overwrite this local file??", destination))
        return;
    const std::string source = bytesOf(m_controls.RFilename->text());
    send(m_data, {.returnFile = m_state.ReturnFilePath,
                  .fromName = m_controls.TargetComp->text(),
                  .fromPath = source,
                  .toName = m_state.LocalDescription,
                  .toPath = downloadDestination(m_controls.LFileList->path(), source),
                  .moxAction = "Copy"});
}

// The remote target path is the same text as the local source path.
void Window::onUploadClick()
{
    const std::string local = bytesOf(m_controls.LFilename->text());
    const bool due = guardedTest([&] { return nameClash(entriesOf(*m_controls.RFileList), local); }, true);
    if (due && !confirmed(m_dialogs, OverwriteRemote, local))
        return;
    const std::string path = bytesOf(m_controls.LFilename->text());
    send(m_data, {.returnFile = m_state.ReturnFilePath,
                  .fromName = m_state.LocalDescription,
                  .fromPath = path,
                  .toName = m_controls.TargetComp->text(),
                  .toPath = path,
                  .moxAction = "Copy"});
}

// The same-name check comes before the overwrite question here, unlike the local commands.
void Window::copyOrRenameRemoteFile(const char* action)
{
    const auto source = [this] { return m_state.CurrentRemoteDir + "\\" + m_controls.RFileList->text(); };
    const std::string target = bytesOf(m_controls.RFilename->text());
    if (guardedTest([&] { return target == source(); }, true)) {
        refuseSameName(m_dialogs);
        m_controls.RFilename->setFocus();
        return;
    }
    const bool due = guardedTest([&] { return nameClash(entriesOf(*m_controls.RFileList), target); }, true);
    if (due && !confirmed(m_dialogs, OverwriteRemote, target))
        return;
    send(m_data, {.returnFile = m_state.ReturnFilePath,
                  .fromName = std::nullopt,
                  .fromPath = source(),
                  .toName = m_controls.TargetComp->text(),
                  .toPath = bytesOf(m_controls.RFilename->text()),
                  .moxAction = action});
}

void Window::onRDeleteClick()
{
    if (!confirmed(m_dialogs, "Are you sure you want to delete this file??",
                   bytesOf(m_controls.RFilename->text())))
        return;
    send(m_data, {.returnFile = m_state.ReturnFilePath,
                  .fromName = std::nullopt,
                  .fromPath = std::nullopt,
                  .toName = m_controls.TargetComp->text(),
                  .toPath = bytesOf(m_controls.RFilename->text()),
                  .moxAction = "Delete"});
}

// Describes the file clicked last in RFileList (the tag), not what RFilename holds now, with size
// and stamp as the engine wrote them.
void Window::onRPropertiesClick()
{
    const std::string& name = m_controls.RFilename->tag();
    m_log.write("About to determine properties (2)");
    std::optional<std::int32_t> serial;
    guarded([&] { serial = m_data.SerialOf(m_state.ReturnFilePath, "File", name); });
    m_log.write("2 - Found file under serial number:" + (serial ? ProgramLog::number(*serial) : ""));
    const std::string number = serial ? std::to_string(*serial) : "";
    std::string size;
    std::string stamp;
    guarded([&] { size = m_data.Query(m_state.ReturnFilePath, "ByteSize" + number); });
    guarded([&] { stamp = m_data.Query(m_state.ReturnFilePath, "DateTimeStamp" + number); });
    m_log.write("2 - About to construct message (2.5)");
    std::string message = "Filename: " + name + "\r\n";
    if (!size.empty())
        message += "Size (in bytes): " + size + "\r\n";
    if (!stamp.empty())
        message += "Date, time stamp: " + stamp;
    m_log.write("2.5 - Constructed message: [" + message + "]");
    m_log.write("2 - About to display message box");
    processPendingEvents();
    m_dialogs.show(message, style::Ok + style::Information, "Remote file properties");
    m_log.write("");
}

} // namespace window

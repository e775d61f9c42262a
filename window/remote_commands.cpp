#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QPushButton>

#include "basics/windows_path.h"
#include "databank/data.h"
#include "engine_link/compare_answer.h"
#include "engine_link/listed_file.h"
#include "engine_link/request.h"
#include "platform/failure.h"
#include "window/compare_window.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/file_checks.h"
#include "window/folder_questions.h"
#include "window/list_controls.h"
#include "window/local_files.h"
#include "window/local_names.h"
#include "window/local_pane.h"
#include "window/program_log.h"
#include "window/remote_pane.h"

namespace window {

using engine_link::guarded;
using engine_link::guardedTest;

namespace {

constexpr const char* OverwriteRemote = "Are you sure you want to overwrite this remote file??";

// Where a download lands: the bare name of the remote file in the local directory. A remote path
// such as C:\data\a.txt cannot be put after a local directory whole. Textual: the name is what
// follows the last "\" of RFilename's text as typed, and the texts are sent as they stand.
std::string downloadDestination(const std::string& localDirectory, const std::string& remotePath)
{
    return basics::joinText(localDirectory, basics::nameText(remotePath));
}

// overwrite: the user answered Yes to the overwrite question of this very request. Only then may the
// engine replace what stands at the target; without it the engine refuses an existing target.
protocol::Request withOverwrite(protocol::Request request, bool overwrite)
{
    request.overwrite = overwrite ? protocol::OverwriteChoice::Replace : protocol::OverwriteChoice::Refuse;
    return request;
}

// The size line, when both sizes are known (above 0).
std::string sizeVerdict(std::int32_t local, std::int32_t remote)
{
    if (local <= 0 || remote <= 0)
        return "";
    if (local > remote)
        return "Local file is bigger.\r\n";
    return local == remote ? "Local file is just as big.\r\n" : "Local file is smaller.\r\n";
}

// The age line, when both stamps are known, by time to the second and not by their texts.
std::string ageVerdict(const std::optional<basics::DateTime>& local,
                       const std::optional<basics::DateTime>& remote)
{
    if (!local || !remote)
        return "";
    if (earlier(*local, *remote))
        return "Local file is older.\r\n";
    return earlier(*remote, *local) ? "Local file is newer.\r\n" : "Local file is just as old.\r\n";
}

// The file picked in the local list goes to the engine by its bytes or not at all: a path whose names
// a request would change (trimmed, cut off) or the engine would read as a pattern is never sent, and
// the user hears which name keeps it back, and why. What the user typed goes as typed. action
// completes "could not be ...".
bool refusedForTheEngine(Dialogs& dialogs, const LocalPane& local, const std::string& localPath,
                         const std::string& action)
{
    if (!local.namesPickedFile())
        return false;
    const std::optional<std::string> why = whyNotSendable(localPath);
    if (why)
        showFailure(dialogs, "The local file \"" + localPath + "\" could not be " + action + ".",
                    platform::Failure(platform::FailureKind::InvalidArgument, *why));
    return why.has_value();
}

// Two folders are on show when no remote file is picked (none clicked, or the one clicked last is
// not in the listing on show) and LFilename is empty (the folder on show) or names a local folder
// (that folder); the local folder to compare then.
std::optional<std::string> localFolderToCompare(const platform::Services& services, const LocalPane& local,
                                                const protocol::ListingVersion* listing,
                                                const std::string& picked)
{
    if (!picked.empty()) {
        const std::optional<std::int32_t> serial = engine_link::listedFileSerial(listing, picked);
        if (serial && *serial > 0)
            return std::nullopt;
    }
    if (local.controls().LFilename->bytes().empty())
        return local.directory();
    const std::string path = local.typedPath();
    try {
        if (localPlace(services, path).standing == Standing::Directory)
            return path;
    } catch (const platform::Failure&) {
    }
    return std::nullopt;
}

} // namespace

void RemotePane::connectFileCommands()
{
    connect(m_controls.Download, &QPushButton::clicked, this, &RemotePane::onDownloadClick);
    connect(m_controls.RCopy, &QPushButton::clicked, this, [this] { copyOrRenameRemoteFile(true); });
    connect(m_controls.RRename, &QPushButton::clicked, this, [this] { copyOrRenameRemoteFile(false); });
    connect(m_controls.RDelete, &QPushButton::clicked, this, &RemotePane::onRDeleteClick);
    connect(m_controls.RProperties, &QPushButton::clicked, this, &RemotePane::onRPropertiesClick);
}

// The controls are read again after the question: a poll tick may have changed them meanwhile. The
// node is the one on show when the command was given, which the question named. A folder of the
// listing on show named in RFilename is fetched whole.
void RemotePane::onDownloadClick()
{
    if (const auto several = selectionNamed()) {
        download(m_state.CurrentRemoteDir, *several);
        return;
    }
    if (const auto folder = remoteFolderTyped()) {
        download(folder->folder, {folder->entry});
        return;
    }
    const auto node = nodeOnShow();
    if (!node)
        return;
    const std::string remote = m_state.remotePathTyped(m_controls.RFilename->bytes());
    const std::string destination = downloadDestination(m_local.directory(), remote);
    // A file at the destination counts as a clash even when the list on show does not hold it yet:
    // the user is asked, and only a Yes lets the engine replace it.
    const bool due = guardedTest(
        [&] {
            return nameClash(m_local.entries(), m_controls.RFilename->bytes()) ||
                   localFileExists(m_services, destination);
        },
        true);
    if (due && !confirmed(m_dialogs, "Are you sure you want to overwrite this local file??", destination))
        return;
    const std::string source = m_state.remotePathTyped(m_controls.RFilename->bytes());
    sendRequest(withOverwrite(protocol::downloadRequest(m_state.ReturnFilePath, *node, source,
                                                        m_state.LocalDescription,
                                                        downloadDestination(m_local.directory(), source)),
                              due));
}

// What LFilename names goes into the remote directory on show, under its own name.
void RemotePane::onUploadClick()
{
    uploadChosen(protocol::Action::Copy);
}

void RemotePane::moveToNode()
{
    uploadChosen(protocol::Action::Move);
}

// The local selection when LFilename counts it, else what LFilename names.
void RemotePane::uploadChosen(protocol::Action action)
{
    if (const auto several = m_local.selectionNamed()) {
        upload(m_local.directory(), *several, action);
        return;
    }
    const std::string local = m_local.typedPath();
    if (refusedForTheEngine(m_dialogs, m_local, local, action == protocol::Action::Move ? "moved" : "uploaded"))
        return;
    const bool folder = guardedTest([&] { return m_services.files.isDirectory(local); }, false);
    const PlacedEntry placed = entryAt(local, folder);
    upload(placed.folder, {placed.entry}, action);
}

void RemotePane::upload(const std::string& localFolder, const SourceEntries& sources, protocol::Action action)
{
    const auto node = nodeOnShow();
    if (!node || sources.empty())
        return;
    bool due = false;
    if (sources.size() == 1 && !sources.front().folder) {
        const std::string target = m_state.remotePathOf(sources.front().name);
        due = guardedTest([&] { return nameClash(entriesOf(*m_controls.RFileList), target); }, true);
        if (due && !confirmedOnNode(m_dialogs, OverwriteRemote, target, *node))
            return;
    }
    sendJobs(action, {m_state.LocalDescription, localFolder, *node, m_state.CurrentRemoteDir}, sources, due);
}

void RemotePane::download(const std::string& remoteFolder, const SourceEntries& sources,
                          protocol::Action action)
{
    const auto node = nodeOnShow();
    if (!node || sources.empty())
        return;
    bool due = false;
    if (sources.size() == 1 && !sources.front().folder) {
        const std::string& name = sources.front().name;
        const std::string destination = basics::joinText(m_local.directory(), name);
        due = guardedTest(
            [&] { return nameClash(m_local.entries(), name) || localFileExists(m_services, destination); },
            true);
        if (due && !confirmed(m_dialogs, "Are you sure you want to overwrite this local file??", destination))
            return;
    }
    sendJobs(action, {*node, remoteFolder, m_state.LocalDescription, m_local.directory()}, sources, due);
}

void RemotePane::sendJobs(protocol::Action action, const JobPlaces& places, const SourceEntries& sources,
                          bool overwrite)
{
    const auto choice = overwrite ? protocol::OverwriteChoice::Replace : protocol::OverwriteChoice::Refuse;
    for (const protocol::Request& request :
         transferJobs(action, m_state.ReturnFilePath, places, sources, choice))
        sendRequest(request);
}

std::optional<PlacedEntry> RemotePane::remoteFolderTyped() const
{
    const std::string typed = m_state.remotePathTyped(m_controls.RFilename->bytes());
    const PlacedEntry placed = entryAt(typed, true);
    if (m_state.CurrentRemoteNode.empty() || placed.folder != m_state.CurrentRemoteDir ||
        !guardedTest(
            [&] {
                const std::vector<std::string> folders = entriesOf(*m_controls.RDirList);
                return std::find(folders.begin(), folders.end(), placed.entry.name) != folders.end();
            },
            false))
        return std::nullopt;
    return placed;
}

// The same-name check comes before the overwrite question here, unlike the local commands. A bare
// name is a file in the directory on show.
void RemotePane::copyOrRenameRemoteFile(bool copy)
{
    const auto node = nodeOnShow();
    if (!node)
        return;
    const auto source = [this] { return m_state.remotePathOf(m_controls.RFileList->text()); };
    const std::string target = m_state.remotePathTyped(m_controls.RFilename->bytes());
    if (guardedTest([&] { return target == source(); }, true)) {
        refuseSameName(m_dialogs);
        m_controls.RFilename->setFocus();
        return;
    }
    const bool due = guardedTest([&] { return nameClash(entriesOf(*m_controls.RFileList), target); }, true);
    if (due && !confirmedOnNode(m_dialogs, OverwriteRemote, target, *node))
        return;
    const auto request = copy ? protocol::remoteCopyRequest : protocol::remoteRenameRequest;
    sendRequest(withOverwrite(request(m_state.ReturnFilePath, *node, source(),
                                      m_state.remotePathTyped(m_controls.RFilename->bytes())),
                              due));
}

// The question names the node and the file, and Enter answers No: a delete cannot be taken back.
// A folder of the listing on show named in RFilename goes with everything in it.
void RemotePane::onRDeleteClick()
{
    if (const auto several = selectionNamed()) {
        deleteRemote(m_state.CurrentRemoteDir, *several);
        return;
    }
    if (const auto folder = remoteFolderTyped()) {
        deleteRemote(folder->folder, {folder->entry});
        return;
    }
    const auto node = nodeOnShow();
    if (!node)
        return;
    const std::string path = m_state.remotePathTyped(m_controls.RFilename->bytes());
    if (!confirmedOnNode(m_dialogs, "Are you sure you want to delete this file??", path, *node,
                         DefaultAnswer::No))
        return;
    sendRequest(protocol::deleteRequest(m_state.ReturnFilePath, *node, path));
}

// The remote selection when RFilename counts it, else the folder or file RFilename names.
void RemotePane::moveToLocal()
{
    if (const auto several = selectionNamed()) {
        download(m_state.CurrentRemoteDir, *several, protocol::Action::Move);
        return;
    }
    if (const auto folder = remoteFolderTyped()) {
        download(folder->folder, {folder->entry}, protocol::Action::Move);
        return;
    }
    const PlacedEntry placed = entryAt(m_state.remotePathTyped(m_controls.RFilename->bytes()), false);
    download(placed.folder, {placed.entry}, protocol::Action::Move);
}

// The listing tells nothing of what a folder holds: the question says so.
void RemotePane::deleteRemote(const std::string& remoteFolder, const SourceEntries& sources)
{
    const auto node = nodeOnShow();
    if (!node || sources.empty())
        return;
    if (!confirmedDelete(m_dialogs, remoteFolder, sources, *node, std::nullopt))
        return;
    for (const protocol::Request& request : deleteJobs(m_state.ReturnFilePath, *node, remoteFolder, sources))
        sendRequest(request);
}

// The names of the listing on show are taken: the engine would refuse them.
void RemotePane::onNewFolder()
{
    const auto node = nodeOnShow();
    if (!node)
        return;
    const auto name = askNewFolderName(m_dialogs, [this](const std::string& candidate) {
        return amongNames(entriesOf(*m_controls.RFileList), candidate) ||
               amongNames(entriesOf(*m_controls.RDirList), candidate);
    });
    if (!name)
        return;
    sendRequest(protocol::makeDirectoryRequest(m_state.ReturnFilePath, *node, m_state.remotePathOf(*name)));
}

void RemotePane::onTransferFinished(const protocol::RequestState& finished)
{
    const std::optional<protocol::Request> sent = m_sentJobs.takeFinished(finished);
    if (!sent)
        return;
    if (const auto again = askToSendAgain(m_dialogs, *sent, finished))
        sendRequest(*again);
}

// Describes the file clicked last in RFileList (the tag), not what RFilename holds now, with size
// and stamp as the engine wrote them.
void RemotePane::onRPropertiesClick()
{
    if (!nodeOnShow())
        return;
    const std::string& name = m_controls.RFilename->tag();
    m_log.write("About to determine properties (2)");
    const std::optional<std::int32_t> serial = engine_link::listedFileSerial(m_poller.listingOnShow(), name);
    m_log.write("2 - Found file under serial number:" + (serial ? ProgramLog::number(*serial) : ""));
    const engine_link::ListedFileDetails details =
        engine_link::listedFileDetails(m_poller.listingOnShow(), serial);
    m_log.write("2 - About to construct message (2.5)");
    std::string message = "Filename: " + name + "\r\n";
    if (!details.byteSize.empty())
        message += "Size (in bytes): " + details.byteSize + "\r\n";
    if (!details.dateTimeStamp.empty())
        message += "Date, time stamp: " + details.dateTimeStamp;
    m_log.write("2.5 - Constructed message: [" + message + "]");
    m_log.write("2 - About to display message box");
    QCoreApplication::processEvents();
    m_dialogs.show(message, style::Ok + style::Information, "Remote file properties");
    m_log.write("");
    m_log.flush();
}

// Compares what is known at once: the local file, and the remote entry clicked last as the listing
// in the return databank describes it, on the node on show. Only on Yes does the engine get a request to
// compare.
void RemotePane::onCompareClick()
{
    const auto node = nodeOnShow();
    if (!node)
        return;
    if (const std::optional<std::string> folder = localFolderToCompare(
            m_services, m_local, m_poller.listingOnShow(), m_controls.RFilename->tag())) {
        compareFolders(*folder);
        return;
    }
    const std::string localPath = m_local.typedPath();
    if (refusedForTheEngine(m_dialogs, m_local, localPath, "compared"))
        return;
    std::optional<basics::DateTime> localStamp;
    std::int32_t localSize = 0;
    guarded([&] {
        const platform::FileStat stat = localFileStat(m_services, localPath);
        basics::DateTime modified = platform::localDateTime(stat.modifiedSeconds);
        modified.nanosecond = 0;
        localStamp = modified;
    });
    guarded([&] {
        const platform::FileStat stat = localFileStat(m_services, localPath);
        // A size beyond 32 bits is not known, as on the remote side.
        if (stat.length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            throw platform::Failure(platform::FailureKind::InvalidArgument,
                                    "Size beyond 32 bits: " + localPath);
        localSize = static_cast<std::int32_t>(stat.length);
    });
    const std::optional<std::int32_t> serial =
        engine_link::listedFileSerial(m_poller.listingOnShow(), m_controls.RFilename->tag());
    const engine_link::ListedFileDetails remote =
        engine_link::listedFileDetails(m_poller.listingOnShow(), serial);
    // A size beyond 32 bits stays unknown.
    std::int32_t remoteSize = 0;
    guarded([&] { remoteSize = databank::Data::LeadingNumber(remote.byteSize); });
    // A stamp that none of the known forms reads cannot be ordered in time: it gives no age line.
    const std::optional<basics::DateTime> remoteStamp = readDateTime(remote.dateTimeStamp);

    std::string message = sizeVerdict(localSize, remoteSize) + ageVerdict(localStamp, remoteStamp);
    if (message.empty())
        message = "No data to compare!";
    message += "\r\nDetails?";
    if (m_dialogs.show(message, style::YesNo + style::Information, "Compare local and remote file") !=
        button::Yes)
        return;
    sendRequest(protocol::compareRequest(m_state.ReturnFilePath, m_state.LocalDescription,
                                         m_local.typedPath(), *node,
                                         m_state.remotePathTyped(m_controls.RFilename->bytes())),
                engine_link::Guarding::Guarded);
}

void RemotePane::compareFolders(const std::string& localFolder)
{
    const auto node = nodeOnShow();
    if (!node)
        return;
    if (m_compareWindow == nullptr)
        m_compareWindow = new CompareWindow(
            m_dialogs, [this](const protocol::Request& request) { sendRequest(request); },
            m_holder->window());
    m_compareWindow->compare(protocol::compareFoldersRequest(m_state.ReturnFilePath, m_state.LocalDescription,
                                                             localFolder, *node, m_state.CurrentRemoteDir,
                                                             true, false));
}

void RemotePane::takeCompareAnswer()
{
    if (m_compareWindow == nullptr || !m_compareWindow->awaiting())
        return;
    guarded([&] {
        if (auto answer = engine_link::takeCompareAnswer(m_data, m_state.ReturnFilePath))
            m_compareWindow->showAnswer(std::move(*answer));
    });
}

} // namespace window

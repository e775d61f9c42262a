#include "engine/rclone_link.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "basics/slash_path.h"
#include "basics/text_bounds.h"
#include "basics/utf8_text.h"
#include "engine/rc_client.h"
#include "engine/rclone_listing.h"
#include "engine/rclone_terms.h"
#include "engine/request_failure.h"
#include "platform/child_process.h"
#include "platform/failure.h"
#include "platform/loopback.h"
#include "platform/private_temporary_file.h"
#include "platform/readable_file.h"

namespace engine {

using nlohmann::json;

namespace {

// The longest last line of the daemon's output a message quotes.
constexpr std::size_t LastLineLimit = 200;

// A duration as the clock takes it.
double secondsOf(std::chrono::milliseconds duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The last line of what the daemon wrote, for a message about its failure.
std::string lastLine(const std::string& output)
{
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    std::string line = newline == std::string::npos ? text : text.substr(newline + 1);
    if (line.size() > LastLineLimit)
        line = line.substr(line.size() - LastLineLimit);
    return line.empty() ? "it wrote nothing" : line;
}

// The daemon's environment: the one the settings give, without settings of rclone that a user may
// have set for their own use, and with the link's own.
std::vector<std::string> daemonEnvironment(const std::string& user, const std::string& password,
                                           const RcloneSettings& settings)
{
    std::vector<std::string> environment = settings.environment;
    std::erase_if(environment, [](const std::string& variable) { return variable.starts_with("RCLONE_"); });
    environment.push_back("RCLONE_CONFIG=/dev/null");
    environment.push_back("RCLONE_RC_USER=" + user);
    environment.push_back("RCLONE_RC_PASS=" + password);
    environment.push_back("RCLONE_CONTIMEOUT=" + std::to_string(settings.connectTimeout.count()) + "s");
    // One attempt per connection: with rclone's default of ten, a refused connection took eleven
    // seconds to report.
    environment.push_back("RCLONE_LOW_LEVEL_RETRIES=1");
    return environment;
}

// Whether the environment names an SSH agent for rclone to ask for keys.
bool namesAnAgent(const std::vector<std::string>& environment)
{
    constexpr std::string_view variable = "SSH_AUTH_SOCK=";
    return std::any_of(environment.begin(), environment.end(), [&](const std::string& entry) {
        return entry.size() > variable.size() && entry.starts_with(variable);
    });
}

// An end of a transfer as rclone names it: a file system and a path within it. rclone reads every
// text of a call as UTF-8 and makes U+FFFD of each byte that is not: a path that is not UTF-8 would
// name another file, so it is refused.
void refuseOtherThanUtf8(const TransferEnd& end)
{
    if (!basics::isUtf8(end.path))
        throw RemoteFailure(RemoteFailure::Kind::Other,
                            (end.machine != nullptr ? end.machine->node : std::string("this machine")) +
                                ": the name " + end.path +
                                " is not UTF-8, and rclone passes no other name exactly");
}

// A path of a machine as rclone takes it within a file system: no slash at either end ("dir/" lists
// nothing).
std::string remoteOf(const std::string& path)
{
    std::string remote = basics::RemotePath(path).withoutTrailingSeparators().text();
    remote.erase(0, remote.find_first_not_of('/'));
    return remote;
}

json fsAndRemote(const TransferEnd& end)
{
    refuseOtherThanUtf8(end);
    if (end.machine != nullptr)
        return {{"fs", sftpRoot(*end.machine)}, {"remote", remoteOf(end.path)}};
    // A host file: its directory is the local file system, its name the path within it. The
    // directory is absolute, so rclone never reads it as the name of a remote.
    const basics::HostPath file(end.path);
    if (!end.path.starts_with('/') || end.path.ends_with('/'))
        throw RemoteFailure(RemoteFailure::Kind::Other, "Not a path of a host file: " + end.path);
    return {{"fs", file.parent().text()}, {"remote", file.name()}};
}

json onMachine(const RemoteMachine& machine, const std::string& path)
{
    return fsAndRemote(TransferEnd{&machine, path});
}

// A folder as a file system of rclone's own: on a machine through its view that lists no links, on
// this host by its path.
std::string folderFs(const TransferEnd& end)
{
    refuseOtherThanUtf8(end);
    if (end.machine != nullptr)
        return sftpRoot(*end.machine, SftpLinks::Skipped) + remoteOf(end.path);
    if (!end.path.starts_with('/'))
        throw RemoteFailure(RemoteFailure::Kind::Other, "Not a path of a host folder: " + end.path);
    return basics::HostPath(end.path).withoutTrailingSeparators().text();
}

// Whether a list of files for rclone names file exactly, and only within the folder: one name a line,
// so no line break, and no component that would name the folder itself or one above it.
bool nameableInList(const std::string& file)
{
    if (file.find_first_of("\n\r") != std::string::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = file.find('/', start);
        const std::string_view component = std::string_view(file).substr(
            start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// A number of an answer, or 0 where the daemon gave none (or null).
template <typename Number> Number numberOf(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<Number>() : Number{};
}

std::string textOf(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool flagOf(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// An entry of a listing's answer, named by the item's nameKey.
std::optional<ListingEntry> entryOf(const json& item, const char* nameKey = "Name")
{
    if (!item.is_object() || textOf(item, nameKey).empty())
        return std::nullopt;
    ListingEntry entry;
    entry.name = textOf(item, nameKey);
    entry.isDirectory = flagOf(item, "IsDir");
    const std::int64_t size = numberOf<std::int64_t>(item, "Size");
    entry.size = entry.isDirectory || size < 0 ? 0 : static_cast<std::uint64_t>(size);
    try {
        entry.modifiedSeconds = rcloneTimeSeconds(textOf(item, "ModTime"));
    } catch (const std::invalid_argument&) {
        entry.modifiedSeconds = 0;
    }
    return entry;
}

// The machine a copy's failure is told about: the one whose address the error names, else the
// source's, else the target's.
const RemoteMachine& blamedMachine(const TransferEnd& from, const TransferEnd& to, const std::string& error)
{
    static const RemoteMachine thisHost{"this machine", "127.0.0.1", 0, "", "", ""};
    for (const TransferEnd* end : {&from, &to}) {
        if (end->machine != nullptr &&
            error.find(end->machine->host + ":" + std::to_string(end->machine->port)) != std::string::npos)
            return *end->machine;
    }
    if (from.machine != nullptr)
        return *from.machine;
    return to.machine != nullptr ? *to.machine : thisHost;
}

TransferProgress progressOf(const json& stats)
{
    TransferProgress progress;
    progress.bytesDone = numberOf<std::uint64_t>(stats, "bytes");
    progress.bytesTotal = numberOf<std::uint64_t>(stats, "totalBytes");
    progress.bytesPerSecond = numberOf<double>(stats, "speed");
    const auto transferring = stats.find("transferring");
    if (transferring != stats.end() && transferring->is_array() && !transferring->empty() &&
        transferring->front().is_object()) {
        if (progress.bytesTotal == 0)
            progress.bytesTotal = numberOf<std::uint64_t>(transferring->front(), "size");
        if (progress.bytesPerSecond <= 0)
            progress.bytesPerSecond = numberOf<double>(transferring->front(), "speed");
    }
    return progress;
}

// The progress of a job over files: files done of the total named, the file in flight first.
TransferProgress filesProgressOf(const json& stats, std::uint64_t filesTotal)
{
    TransferProgress progress;
    progress.bytesDone = numberOf<std::uint64_t>(stats, "bytes");
    progress.bytesTotal = numberOf<std::uint64_t>(stats, "totalBytes");
    progress.bytesPerSecond = numberOf<double>(stats, "speed");
    progress.filesDone = numberOf<std::uint64_t>(stats, "transfers");
    progress.filesTotal = filesTotal;
    const auto transferring = stats.find("transferring");
    if (transferring != stats.end() && transferring->is_array() && !transferring->empty() &&
        transferring->front().is_object())
        progress.currentFile = textOf(transferring->front(), "name");
    return progress;
}

} // namespace

struct RcloneLink::Daemon
{
    std::unique_ptr<platform::ChildProcess> process;
    int port = 0;
    std::string user;
    std::string password;
    std::uint64_t start = 0; // which of the link's starts made it
    std::string outputTail;
    // Connections no call uses at the moment; dropped with the daemon.
    std::vector<std::unique_ptr<RcClient>> idleClients;

    void keepOutput()
    {
        outputTail += process->takeOutput();
        if (outputTail.size() > OutputTailLimit)
            outputTail.erase(0, outputTail.size() - OutputTailLimit);
    }
};

struct RcloneLink::JobEnd
{
    bool success = false;
    std::string error;
    json stats;
};

// A call's connection and the daemon it reaches.
struct RcloneLink::Connection
{
    std::shared_ptr<Daemon> daemon;
    std::unique_ptr<RcClient> client;
};

// Runs tasks, one at a time, on a thread that lives as long as the link.
class RcloneLink::Starter
{
  public:
    Starter() : m_thread([this] { serve(); }) {}
    ~Starter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;

    // task's result, or what it threw, once it has run there.
    template <typename Task> auto run(Task task) -> decltype(task())
    {
        // Shared with the queue, so that the task's state outlives its run whenever the caller wakes.
        auto packaged = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        std::future result = packaged->get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.push_back([packaged] { (*packaged)(); });
        }
        m_wake.notify_all();
        return result.get();
    }

  private:
    void serve()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            const std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_ending = false;
    std::thread m_thread;
};

RcloneSettings hostRcloneSettings()
{
    RcloneSettings settings;
    settings.environment = platform::currentEnvironment();
    settings.loopbackPort = platform::freeLoopbackPort;
    settings.secret = platform::randomHex;
    settings.startProcess = [](const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment) {
        return std::make_unique<platform::ChildProcess>(arguments, environment);
    };
    return settings;
}

RcloneLink::RcloneLink(platform::Clock& clock, RcloneSettings settings, std::function<bool()> stopRequested)
    : m_clock(clock), m_settings(std::move(settings)), m_stopRequested(std::move(stopRequested))
{
    if (!m_settings.loopbackPort || !m_settings.secret || !m_settings.startProcess)
        throw std::invalid_argument("The rclone link needs a port, secrets and a process start of its host");
}

RcloneLink::~RcloneLink()
{
    // Nothing of rclone's needs an orderly end: what it was writing is removed at the next start. A
    // daemon that a stalled machine holds may take no notice of the request to end.
    if (m_daemon)
        m_daemon->process->stop(m_clock, DaemonStopGrace);
}

std::optional<int> RcloneLink::daemonProcessId() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_daemon || !m_daemon->process->running())
        return std::nullopt;
    return m_daemon->process->pid();
}

std::uint64_t RcloneLink::daemonStarts() const
{
    const std::lock_guard lock(m_mutex);
    return m_daemonStarts;
}

std::shared_ptr<RcloneLink::Daemon> RcloneLink::startDaemon(const RemoteMachine& machine)
{
    const std::string cannotStart = machine.node + ": the transfer program rclone cannot be started";
    if (!m_starter)
        m_starter = std::make_unique<Starter>();
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        auto daemon = std::make_shared<Daemon>();
        daemon->port = m_settings.loopbackPort();
        daemon->user = m_settings.secret(UserBytes);
        daemon->password = m_settings.secret(PasswordBytes);
        // Made before the process, so that no failure of its own leaves a process to stop.
        auto client = std::make_unique<RcClient>(daemon->port, daemon->user, daemon->password);
        try {
            daemon->process = m_starter->run([&] {
                return m_settings.startProcess(
                    {m_settings.program, "rcd", "--rc-addr", "127.0.0.1:" + std::to_string(daemon->port)},
                    daemonEnvironment(daemon->user, daemon->password, m_settings));
            });
        } catch (const platform::Failure& failure) {
            if (failure.kind() == platform::FailureKind::NotFound)
                throw RemoteFailure(RemoteFailure::Kind::Other,
                                    machine.node + ": remote nodes need the program rclone, which is not "
                                                   "installed (install the package \"rclone\")");
            throw RemoteFailure(RemoteFailure::Kind::Other, cannotStart + " (" + failure.what() + ")");
        }

        const double deadline = m_clock.monotonicSeconds() + secondsOf(StartLimit);
        bool portTaken = false;
        while (true) {
            daemon->keepOutput();
            if (!daemon->process->running()) {
                daemon->keepOutput();
                portTaken = daemon->outputTail.find("address already in use") != std::string::npos;
                if (portTaken)
                    break;
                throw RemoteFailure(RemoteFailure::Kind::Other, cannotStart + " (it ended at once: " +
                                                                    lastLine(daemon->outputTail) + ")");
            }
            try {
                const RcAnswer answer = client->call("rc/noop", json::object(), StartAskTimeout);
                if (answer.status == 200) {
                    daemon->start = ++m_daemonStarts;
                    daemon->idleClients.push_back(std::move(client));
                    return daemon;
                }
                // Something else took the port first and answers in its own way.
                portTaken = true;
                break;
            } catch (const RcNoAnswer&) {
            }
            if (m_clock.monotonicSeconds() > deadline) {
                daemon->process->stop(m_clock);
                throw RemoteFailure(RemoteFailure::Kind::Other, cannotStart + " (it did not answer within " +
                                                                    std::to_string(StartLimit.count()) +
                                                                    " seconds of its start)");
            }
            m_clock.pause(secondsOf(StartAskInterval));
        }
        daemon->process->stop(m_clock);
    }
    throw RemoteFailure(RemoteFailure::Kind::Other, cannotStart + " (no free port on 127.0.0.1)");
}

void RcloneLink::prepare(const RemoteMachine& machine)
{
    std::optional<platform::FileStat> keyFile;
    if (machine.keyFile.empty()) {
        if (!namesAnAgent(m_settings.environment))
            throw failureOfKind(machine, RemoteFailure::Kind::NoKeyOffered);
    } else {
        keyFile = handedFileStat(machine, true, machine.keyFile);
    }

    // A node file always names one; a machine made in code may not.
    std::optional<platform::FileStat> knownHosts;
    if (!machine.knownHostsFile.empty())
        knownHosts = handedFileStat(machine, false, machine.knownHostsFile);

    // The files rclone reads for machine as they stand now (no key file: the empty path).
    const std::pair<std::string, std::optional<platform::FileStat>> files[] = {
        {machine.knownHostsFile, knownHosts}, {machine.keyFile, keyFile}};
    bool changed = false;
    {
        const std::lock_guard lock(m_mutex);
        changed = m_daemon && m_daemon->process->running() &&
                  std::any_of(std::begin(files), std::end(files), [&](const auto& file) {
                      const auto read = m_filesRead.find(file.first);
                      return read != m_filesRead.end() && read->second != file.second;
                  });
    }
    // rclone keeps what it made of a machine's files with its connection, in a cache of its own; once
    // that is cleared, the next call connects afresh and reads the files again. A copy under way keeps
    // the connection it has; two calls that find the change at once both clear it, which does no harm.
    if (changed)
        call(machine, "fscache/clear", json::object(), PollTimeout, Wait::Stoppable);
    const std::lock_guard lock(m_mutex);
    for (const auto& [path, stamp] : files) {
        if (!path.empty())
            m_filesRead[path] = stamp;
    }
}

platform::FileStat RcloneLink::handedFileStat(const RemoteMachine& machine, bool isKey,
                                              const std::string& hostPath)
{
    const platform::HandedFileLook look = platform::lookAtHandedFile(hostPath, HandedFileLimit);
    std::string problem;
    switch (look.problem) {
    case platform::HandedFileProblem::None:
        return look.stat;
    case platform::HandedFileProblem::Unreadable:
        if (isKey)
            throw failureOfKind(machine, RemoteFailure::Kind::KeyFileUnusable);
        problem = "is missing or unreadable";
        break;
    case platform::HandedFileProblem::NotRegularFile:
        problem = "is not a regular file";
        break;
    case platform::HandedFileProblem::TooLarge:
        problem = "is larger than " + std::to_string(HandedFileLimit / 1024) + " KiB";
        break;
    case platform::HandedFileProblem::NotOwnedByUser:
        problem = "belongs to another user";
        break;
    case platform::HandedFileProblem::WritableByOthers:
        problem = "may be written by other users";
        break;
    }
    throw RemoteFailure(RemoteFailure::Kind::Other, machine.node + ": the " +
                                                        (isKey ? "key file " : "known-hosts file ") +
                                                        hostPath + " " + problem + "; the node is not used");
}

std::shared_ptr<RcloneLink::Daemon> RcloneLink::runningDaemon(const RemoteMachine& machine)
{
    if (m_daemon && !m_daemon->process->running())
        m_daemon.reset();
    if (!m_daemon)
        m_daemon = startDaemon(machine);
    return m_daemon;
}

RcloneLink::Connection RcloneLink::connect(const RemoteMachine& machine)
{
    Connection connection;
    {
        const std::lock_guard lock(m_mutex);
        connection.daemon = runningDaemon(machine);
        std::vector<std::unique_ptr<RcClient>>& idle = connection.daemon->idleClients;
        if (!idle.empty()) {
            connection.client = std::move(idle.back());
            idle.pop_back();
            return connection;
        }
    }
    const Daemon& daemon = *connection.daemon;
    connection.client = std::make_unique<RcClient>(daemon.port, daemon.user, daemon.password);
    return connection;
}

json RcloneLink::call(const RemoteMachine& machine, const std::string& command, const json& input,
                      std::chrono::milliseconds timeout, Wait wait, std::uint64_t* answeredBy,
                      const RcAnswerBounds* bounds)
{
    const bool stoppable = wait == Wait::Stoppable && m_stopRequested;
    std::function<bool()> abandon;
    if (stoppable) {
        abandon = [this, stopSeen = std::optional<double>()]() mutable {
            if (!m_stopRequested())
                return false;
            const double now = m_clock.monotonicSeconds();
            if (!stopSeen)
                stopSeen = now;
            return now - *stopSeen >= secondsOf(StopGrace);
        };
    }
    RcAnswer answer;
    for (int attempt = 0;; ++attempt) {
        Connection connection = connect(machine);
        try {
            answer = connection.client->call(command, input, timeout, abandon,
                                             bounds ? *bounds : RcAnswerBounds{});
        } catch (const RcAnswerTooLarge&) {
            // The connection is dropped with the rest of the answer.
            throw RemoteFailure(RemoteFailure::Kind::ListingTooLarge,
                                "the answer of its machine passed " +
                                    basics::byteCountText(bounds->bodyLimit));
        } catch (const RcNoAnswer& noAnswer) {
            // The connection is dropped with its unanswered call; the daemon's work on it goes on
            // until the daemon ends.
            if (stoppable && m_stopRequested())
                throw WorkStopped();
            bool died = false;
            {
                const std::lock_guard lock(m_mutex);
                connection.daemon->keepOutput();
                died = !connection.daemon->process->running();
            }
            // A daemon that died since the last call never saw this one: start it again and repeat.
            // The connection that got no answer is dropped.
            if (attempt == 0 && noAnswer.nothingListened() && died)
                continue;
            throw RemoteFailure(RemoteFailure::Kind::Other,
                                machine.node + ": the transfer program rclone did not answer (" +
                                    noAnswer.what() + ")");
        }
        const std::lock_guard lock(m_mutex);
        connection.daemon->keepOutput();
        connection.daemon->idleClients.push_back(std::move(connection.client));
        if (answeredBy != nullptr)
            *answeredBy = connection.daemon->start;
        break;
    }
    if (!answer.body.is_object())
        answer.body = json::object();
    if (answer.status != 200)
        throw rcloneFailure(machine, textOf(answer.body, "error"), answer.status);
    return answer.body;
}

std::vector<ListingEntry> RcloneLink::list(const RemoteMachine& machine, const std::string& directory)
{
    prepare(machine);
    json input = onMachine(machine, directory);
    input["opt"] = {{"noMimeType", true}};
    std::vector<ListingEntry> entries = listingOf(machine, input, "Name");
    markLostNames(machine, directory, entries);
    return entries;
}

std::vector<ListingEntry> RcloneLink::listingOf(const RemoteMachine& machine, const json& input,
                                                const std::string& nameKey)
{
    std::vector<ListingEntry> entries;
    // The answer becomes entries as it is read, never a tree of the whole answer: that tree, and
    // freeing it, took about half of a large listing's time.
    const RcAnswerBounds bounds{m_settings.listingAnswerLimit, [&entries, &nameKey](std::istream& text) {
                                    entries = readListingAnswer(text, nameKey);
                                }};
    try {
        call(machine, "operations/list", input, WorkTimeout, Wait::Stoppable, nullptr, &bounds);
    } catch (const ListingAnswerUnreadable& unreadable) {
        const std::string cause = unreadable.what();
        throw RemoteFailure(RemoteFailure::Kind::Other,
                            machine.node + ": the listing of the transfer program rclone cannot be read (" +
                                cause + ")");
    }
    return entries;
}

void RcloneLink::markLostNames(const RemoteMachine& machine, const std::string& directory,
                               std::vector<ListingEntry>& entries)
{
    // rclone answers in JSON, where each byte of a name that is not UTF-8 became U+FFFD: such a
    // name reads as one holding U+FFFD, and two names may read alike. Which of them exists by its
    // name as read, only a look at that name tells; every other one is lost.
    std::map<std::string, std::vector<ListingEntry*>> alike;
    for (ListingEntry& entry : entries) {
        if (entry.name.find(Replacement) != std::string::npos)
            alike[entry.name].push_back(&entry);
    }
    std::size_t looked = 0;
    for (auto& [name, group] : alike) {
        for (ListingEntry* entry : group)
            entry->nameLost = true;
        // A server that gives ever more such names is not asked about each of them.
        if (++looked > ReplacedNamesLookedAt)
            continue;
        const std::optional<ListingEntry> real = stat(machine, (basics::RemotePath(directory) / name).text());
        if (real && real->name == name) {
            *group.front() = *real;
            group.front()->nameLost = false;
        }
    }
}

std::optional<ListingEntry> RcloneLink::stat(const RemoteMachine& machine, const std::string& path)
{
    prepare(machine);
    json input = onMachine(machine, path);
    input["opt"] = {{"noMimeType", true}};
    try {
        const json answer = call(machine, "operations/stat", input, WorkTimeout, Wait::Stoppable);
        const auto item = answer.find("item");
        return item == answer.end() ? std::nullopt : entryOf(*item);
    } catch (const RemoteFailure& failure) {
        // A missing parent directory is nothing standing there too.
        if (failure.kind() == RemoteFailure::Kind::NotFound)
            return std::nullopt;
        throw;
    }
}

void RcloneLink::copy(const TransferEnd& from, const TransferEnd& to, const WorkHooks& hooks)
{
    for (const TransferEnd* end : {&from, &to}) {
        if (end->machine != nullptr)
            prepare(*end->machine);
    }
    const RemoteMachine& machine = blamedMachine(from, to, "");
    const json source = fsAndRemote(from);
    const json target = fsAndRemote(to);
    const auto removeTarget = [&] {
        try {
            call(machine, "operations/deletefile", target, WorkTimeout);
        } catch (const RemoteFailure&) {
            // Nothing was written, or the machine is gone; the stop or the failure stands.
        }
    };
    // IgnoreTimes: rclone would otherwise take a target of the same size and time for the same file
    // and copy nothing.
    const json input = {{"srcFs", source["fs"]},
                        {"srcRemote", source["remote"]},
                        {"dstFs", target["fs"]},
                        {"dstRemote", target["remote"]},
                        {"_config", {{"IgnoreTimes", true}}}};
    const JobEnd end = runJob(machine, "operations/copyfile", input, hooks, progressOf, removeTarget);
    TransferProgress progress = progressOf(end.stats);
    if (end.success) {
        progress.bytesDone = std::max(progress.bytesDone, progress.bytesTotal);
        hooks.progress(progress);
        return;
    }
    removeTarget();
    throw rcloneFailure(blamedMachine(from, to, end.error), end.error, 0);
}

RcloneLink::JobEnd RcloneLink::runJob(const RemoteMachine& machine, const std::string& command,
                                      const json& input, const WorkHooks& hooks,
                                      const std::function<TransferProgress(const json&)>& progressFrom,
                                      const std::function<void()>& afterStop)
{
    for (int attempt = 0;; ++attempt) {
        const std::string group = "mox-job-" + std::to_string(++m_jobs);
        json jobInput = input;
        jobInput["_async"] = true;
        jobInput["_group"] = group;
        std::uint64_t jobDaemon = 0;
        const std::uint64_t runningDaemon = daemonStarts();
        long job = 0;
        try {
            job = numberOf<long>(call(machine, command, jobInput, WorkTimeout, Wait::Stoppable, &jobDaemon),
                                 "jobid");
        } catch (const RemoteFailure&) {
            // Cut off by the end of the daemon that another call's stop ended: started again, once.
            if (attempt == 0 && endedOnPurpose(runningDaemon))
                continue;
            throw;
        }
        // A daemon started again meanwhile knows nothing of the job, and numbers its own calls as jobs
        // from 1: an answer about the job's number from it is about another job. One the link ended to
        // stop another call's job took this one with it: it is started again, once.
        bool again = false;
        const auto poll = [&](const std::string& pollCommand, const json& pollInput) {
            std::uint64_t answeredBy = 0;
            json answer;
            try {
                answer = call(machine, pollCommand, pollInput, PollTimeout, Wait::Whole, &answeredBy);
            } catch (const RemoteFailure&) {
                if (daemonStarts() == jobDaemon && !endedOnPurpose(jobDaemon))
                    throw;
            }
            if (answeredBy == jobDaemon)
                return answer;
            if (attempt == 0 && endedOnPurpose(jobDaemon)) {
                again = true;
                return json::object();
            }
            throw RemoteFailure(RemoteFailure::Kind::Other,
                                machine.node + ": the transfer program rclone ended during the copy");
        };

        while (!again) {
            if (hooks.stopRequested()) {
                abandonJob(machine, job, jobDaemon);
                afterStop();
                throw WorkStopped();
            }
            const json status = poll("job/status", {{"jobid", job}});
            json stats = again ? json::object() : poll("core/stats", {{"group", group}});
            if (again)
                break;
            if (flagOf(status, "finished")) {
                try {
                    // The daemon would keep every job's statistics as long as it runs.
                    call(machine, "core/stats-delete", {{"group", group}}, PollTimeout);
                } catch (const RemoteFailure&) {
                }
                return {flagOf(status, "success"), textOf(status, "error"), std::move(stats)};
            }
            hooks.progress(progressFrom(stats));
            m_clock.pause(secondsOf(CopyPollInterval));
        }
    }
}

void RcloneLink::abandonJob(const RemoteMachine& machine, long job, std::uint64_t jobDaemon)
{
    bool ended = false;
    try {
        call(machine, "job/stop", {{"jobid", job}}, CopyStopAskTimeout);
        const double deadline = m_clock.monotonicSeconds() + secondsOf(CopyStopLimit);
        while (!(ended =
                     flagOf(call(machine, "job/status", {{"jobid", job}}, CopyStopAskTimeout), "finished")) &&
               m_clock.monotonicSeconds() < deadline)
            m_clock.pause(secondsOf(CopyStopInterval));
    } catch (const RemoteFailure&) {
        // A daemon that does not answer about the job is ended below as well.
    }
    if (!ended)
        endDaemon(jobDaemon);
}

void RcloneLink::endDaemon(std::uint64_t start)
{
    const std::lock_guard lock(m_mutex);
    if (!m_daemon || m_daemon->start != start)
        return;
    m_endedOnPurpose.push_back(start);
    m_daemon->process->stop(m_clock, DaemonStopGrace);
    m_daemon.reset();
}

bool RcloneLink::endedOnPurpose(std::uint64_t start) const
{
    const std::lock_guard lock(m_mutex);
    return std::find(m_endedOnPurpose.begin(), m_endedOnPurpose.end(), start) != m_endedOnPurpose.end();
}

void RcloneLink::move(const RemoteMachine& machine, const std::string& from, const std::string& to)
{
    prepare(machine);
    const json source = onMachine(machine, from);
    const json target = onMachine(machine, to);
    call(machine, "operations/movefile",
         {{"srcFs", source["fs"]},
          {"srcRemote", source["remote"]},
          {"dstFs", target["fs"]},
          {"dstRemote", target["remote"]},
          {"_config", {{"IgnoreTimes", true}}}},
         WorkTimeout, Wait::Stoppable);
}

void RcloneLink::remove(const RemoteMachine& machine, const std::string& path)
{
    prepare(machine);
    call(machine, "operations/deletefile", onMachine(machine, path), WorkTimeout, Wait::Stoppable);
}

bool RcloneLink::removeTree(const RemoteMachine& machine, const std::string& directory)
{
    prepare(machine);
    const basics::RemotePath folder = basics::RemotePath(directory).withoutTrailingSeparators();
    const auto withoutLinks = [&](const std::string& path) {
        json input = onMachine(machine, path);
        input["fs"] = sftpRoot(machine, SftpLinks::Skipped);
        return input;
    };
    // The server resolves the folder's own path, following a link there: only a folder of its own is
    // walked.
    json parent = withoutLinks(folder.parent().text());
    parent["opt"] = {{"noMimeType", true}, {"dirsOnly", true}};
    const json listed = call(machine, "operations/list", parent, WorkTimeout, Wait::Stoppable);
    const auto items = listed.find("list");
    const bool ownFolder = items != listed.end() && items->is_array() &&
                           std::any_of(items->begin(), items->end(), [&](const json& item) {
                               return item.is_object() &&
                                      item.value("Name", std::string()) == folder.name() &&
                                      item.value("IsDir", false);
                           });
    if (!ownFolder)
        return false;
    call(machine, "operations/purge", withoutLinks(folder.text()), WorkTimeout, Wait::Stoppable);
    return true;
}

void RcloneLink::makeDirectory(const RemoteMachine& machine, const std::string& path)
{
    prepare(machine);
    call(machine, "operations/mkdir", onMachine(machine, path), WorkTimeout, Wait::Stoppable);
}

std::vector<ListingEntry> RcloneLink::listTree(const RemoteMachine& machine, const std::string& directory)
{
    prepare(machine);
    json input = onMachine(machine, directory);
    input["fs"] = sftpRoot(machine, SftpLinks::Skipped);
    input["opt"] = {{"noMimeType", true}, {"recurse", true}};
    // Each item's "Path" runs from the file system's root, through directory.
    const std::string remote = input["remote"].get<std::string>();
    const std::string prefix = remote.empty() ? remote : remote + "/";
    std::vector<ListingEntry> entries = listingOf(machine, input, "Path");
    std::erase_if(entries, [&prefix](const ListingEntry& entry) {
        return entry.name.size() <= prefix.size() || !entry.name.starts_with(prefix);
    });
    for (ListingEntry& entry : entries) {
        entry.name.erase(0, prefix.size());
        // No look tells a name rclone mangled from a real one holding U+FFFD in a whole tree at a
        // bounded cost: every such name counts as lost.
        entry.nameLost = entry.name.find(Replacement) != std::string::npos;
    }
    // A path sorts after every path it begins with: each folder comes before what it holds.
    std::sort(entries.begin(), entries.end(),
              [](const ListingEntry& a, const ListingEntry& b) { return a.name < b.name; });
    return entries;
}

void RcloneLink::copyFiles(const TransferEnd& from, const TransferEnd& to,
                           const std::vector<std::string>& files, const WorkHooks& hooks)
{
    int transfers = 0;
    for (const TransferEnd* end : {&from, &to}) {
        if (end->machine == nullptr)
            continue;
        prepare(*end->machine);
        transfers = transfers == 0 ? end->machine->transfersAtOnce
                                   : std::min(transfers, end->machine->transfersAtOnce);
    }
    transfers = std::max(transfers, 1);
    const RemoteMachine& machine = blamedMachine(from, to, "");
    const std::string source = folderFs(from);
    const std::string target = folderFs(to);
    std::string list;
    for (const std::string& file : files) {
        if (nameableInList(file))
            list += file + '\n';
    }
    const std::uint64_t filesTotal = files.size();
    const auto progressFrom = [filesTotal](const json& stats) { return filesProgressOf(stats, filesTotal); };
    if (list.empty()) {
        hooks.progress(progressFrom(json::object()));
        return;
    }

    // The list stands beside the folder of this host's staging when there is one, which the engine
    // empties at each start, so a list a killed engine left goes with the staging.
    const TransferEnd* hostEnd = from.machine == nullptr ? &from : to.machine == nullptr ? &to : nullptr;
    std::optional<platform::PrivateTemporaryFile> listFile;
    try {
        listFile.emplace(hostEnd != nullptr ? basics::HostPath(hostEnd->path).parent().text() : std::string(),
                         ".mox-files-", list);
    } catch (const platform::Failure& failure) {
        throw RemoteFailure(RemoteFailure::Kind::Other,
                            machine.node + ": the list of files for rclone cannot be written (" +
                                failure.what() + ")");
    }
    // FilesFromRaw takes each line as a whole name; FilesFrom would drop names beginning with "#" or
    // ";" and trim blanks at either end. NoCheckDest: the target is a fresh folder, and rclone would
    // otherwise take a file of the same size and time there for the same file and copy nothing.
    const json input = {
        {"srcFs", source},
        {"dstFs", target},
        {"_filter", {{"FilesFromRaw", json::array({listFile->path()})}}},
        {"_config", {{"Transfers", transfers}, {"Checkers", 2 * transfers}, {"NoCheckDest", true}}}};
    const JobEnd end = runJob(machine, "sync/copy", input, hooks, progressFrom, [] {});
    TransferProgress progress = progressFrom(end.stats);
    progress.currentFile.clear();
    // A file that failed counts no error in the group's statistics, and the job's error names one
    // failure alone: the caller learns what arrived by comparing the target with its list.
    if (!end.success && progress.filesDone == 0)
        throw rcloneFailure(blamedMachine(from, to, end.error), end.error, 0);
    hooks.progress(progress);
}

void RcloneLink::moveDirectory(const RemoteMachine& machine, const std::string& from, const std::string& to)
{
    prepare(machine);
    // IgnoreExisting matters only when a folder stands at `to` after all: rclone then moves file by file
    // instead of renaming, and would replace what stands there.
    call(machine, "sync/move",
         {{"srcFs", folderFs({&machine, from})},
          {"dstFs", folderFs({&machine, to})},
          {"deleteEmptySrcDirs", true},
          {"_config", {{"IgnoreExisting", true}}}},
         WorkTimeout, Wait::Stoppable);
    if (stat(machine, from))
        throw RemoteFailure(RemoteFailure::Kind::Other,
                            machine.node + ": the folder " + from +
                                " could not be moved whole, since a folder " + to +
                                " stands already; what was not moved stays at " + from);
}

} // namespace engine

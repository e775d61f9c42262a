#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/remote_link.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace engine {

struct RcAnswerBounds;

// What the link takes from this host. Nothing here reaches the system by itself: hostRcloneSettings()
// fills it with the host's own, a test with what it stages.
struct RcloneSettings
{
    // The rclone program: a bare name is looked for in PATH.
    std::string program = "rclone";
    // How long a connection to a machine may take before it counts as unreachable.
    std::chrono::seconds connectTimeout = std::chrono::seconds(10);
    // The variables the daemon inherits ("NAME=value"), but for any RCLONE_ one; among them
    // SSH_AUTH_SOCK, the SSH agent that offers keys for machines whose node names no key file.
    std::vector<std::string> environment;
    // The most bytes of a listing's answer that are read: a listing of 1,000,000 entries with names
    // of 80 bytes fits; a larger answer is refused (RemoteFailure::Kind::ListingTooLarge) rather
    // than held, since the engine holds the answer, and its entries, whole.
    std::size_t listingAnswerLimit = 256 * 1024 * 1024;

    // What the daemon's start takes from this host: a port of 127.0.0.1 to offer it on, a secret of
    // the given number of random bytes (as hex digits), and the start of its process with the given
    // arguments and environment. Each must be given.
    std::function<int()> loopbackPort;
    std::function<std::string(std::size_t byteCount)> secret;
    std::function<std::unique_ptr<platform::ChildProcess>(const std::vector<std::string>& arguments,
                                                          const std::vector<std::string>& environment)>
        startProcess;
};

// The settings of this host: rclone from PATH, this process's environment, a free port, secrets from
// the kernel's random source and a child process of this one.
RcloneSettings hostRcloneSettings();

// The link to remote machines through one long-lived `rclone rcd` on 127.0.0.1. The daemon is
// started on first use, so no rclone runs while no remote node is used, and again on the next call
// after it died; it is stopped when the link is destroyed. Its credentials are made fresh at each
// start and handed over in its environment, never on a command line; it reads no configuration file,
// and each machine is named to it per call with every value quoted.
//
// Before any work on a machine the link looks at what rclone will need of this host: a key file it
// cannot read (RemoteFailure::Kind::KeyFileUnusable) or no key to offer at all, no key file and no
// SSH_AUTH_SOCK (Kind::NoKeyOffered), are told without asking rclone, and so is a key or known-hosts
// file that is no regular file, is larger than 64 KiB, belongs to another user or may be written by
// one (Kind::Other, naming the file): rclone would read a device without end, wait on a FIFO, or
// trust a file another user wrote. rclone reads the key and
// known-hosts files when it first connects to a machine and keeps that connection for later calls;
// once either file has changed (its size, times or identity), the link makes it connect afresh, so an
// edit counts at the next call.
//
// Every wait of the link, for the daemon's first answer, between polls of a copy and for a process to
// end, is spent on the clock it is given. A call that waits on a machine (a listing, a look, a
// rename, a delete, the start of a copy) and still waits StopGrace after the link's stop check said
// true gives up within about a second more and throws WorkStopped: a machine that stalls cannot hold
// the engine's stop for the WorkTimeout of the call, while one that answers is answered. What a
// stopped copy leaves is still cleared up.
//
// Every public call (each of RemoteLink's, daemonProcessId) may run on several threads at
// once. Each call to the daemon goes over a connection of its own, taken from a small pool, so a
// listing is answered while copies run, and copies run at once as jobs of the daemon, each in a
// statistics group of its own. One call starts the daemon (or starts it again after it died) while
// the others that need it wait for that start; calls that were under way on a daemon that died fail.
// The daemon is started from a thread of the link's own: a child is asked to end when the thread that
// started it ends, and the thread of a call may end long before the link does. The clock is used from
// every thread that calls.
class RcloneLink : public RemoteLink
{
  public:
    // The link's timings and limits.
    // The daemon's first answer is waited for this long, asked for this often, each ask this long.
    static constexpr std::chrono::seconds StartLimit{10};
    static constexpr std::chrono::milliseconds StartAskInterval{20};
    static constexpr std::chrono::seconds StartAskTimeout{1};
    // Ports tried before a start counts as having found no free port.
    static constexpr int StartAttempts = 3;
    // A call that works on a machine may wait for a connection and then for a large directory; a
    // call about a running job (its state, its statistics) reaches no machine.
    static constexpr std::chrono::seconds WorkTimeout{120};
    static constexpr std::chrono::seconds PollTimeout{10};
    // A copy's progress is asked for this often; a stopped copy's job is waited for this long, asked
    // this often, each ask this long. rclone ends a job in a tenth of a second at most, unless the job
    // waits on a machine that stalls: an SFTP read takes no notice of the stop. The daemon is then
    // stopped (after the grace below, killed) and started again, so a stop takes under two seconds.
    static constexpr std::chrono::milliseconds CopyPollInterval{200};
    static constexpr std::chrono::milliseconds CopyStopLimit{500};
    static constexpr std::chrono::milliseconds CopyStopInterval{50};
    static constexpr std::chrono::milliseconds CopyStopAskTimeout{500};
    static constexpr std::chrono::milliseconds DaemonStopGrace{200};
    // A call on a machine still waiting this long after the link's stop gives up.
    static constexpr std::chrono::milliseconds StopGrace{300};
    // The bytes of the daemon's output kept for a message about its failure.
    static constexpr std::size_t OutputTailLimit = 4096;
    // The random bytes of the user name and of the password the daemon is started with.
    static constexpr std::size_t UserBytes = 16;
    static constexpr std::size_t PasswordBytes = 32;
    // The largest key or known-hosts file handed to rclone: either is a few KiB at most, and rclone
    // reads it whole.
    static constexpr std::uint64_t HandedFileLimit = 64 * 1024;
    // U+FFFD, what rclone's answers make of a byte of a name that is not UTF-8, and the most names
    // holding it that one listing looks up one by one to tell a real one from a lost one.
    static constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    static constexpr std::size_t ReplacedNamesLookedAt = 64;

    // Throws std::invalid_argument when settings lack a function of the host. stopRequested, when
    // given, is the link's stop check (above), asked on every thread that calls.
    RcloneLink(platform::Clock& clock, RcloneSettings settings, std::function<bool()> stopRequested = {});
    ~RcloneLink() override;
    RcloneLink(const RcloneLink&) = delete;
    RcloneLink& operator=(const RcloneLink&) = delete;

    // An entry whose name rclone could not give as it is (not UTF-8) is marked lost, never given
    // under the name rclone made of it. Paths that are not UTF-8 are refused (RemoteFailure).
    std::vector<ListingEntry> list(const RemoteMachine& machine, const std::string& directory) override;
    std::optional<ListingEntry> stat(const RemoteMachine& machine, const std::string& path) override;
    // Progress comes from the daemon's statistics about five times a second. A copy that fails has
    // its target removed too, as far as the machine still lets it. A stop whose job does not end
    // within CopyStopLimit ends the daemon; the copies of other calls that ran on it start again once
    // on the next daemon (their targets are written from the start).
    void copy(const TransferEnd& from, const TransferEnd& to, const WorkHooks& hooks) override;
    void move(const RemoteMachine& machine, const std::string& from, const std::string& to) override;
    void remove(const RemoteMachine& machine, const std::string& path) override;
    // A purge through a view of the machine that lists no links, after a listing through that view
    // of the folder's parent shows the folder itself (a link at its name is not shown). A folder that
    // holds a link keeps it and fails the purge.
    bool removeTree(const RemoteMachine& machine, const std::string& directory) override;
    void makeDirectory(const RemoteMachine& machine, const std::string& path) override;
    // A recursive operations/list through the view of the machine that lists no links. A name
    // holding U+FFFD is marked lost without a look at it (a real name holding that character too).
    std::vector<ListingEntry> listTree(const RemoteMachine& machine, const std::string& directory) override;
    // One sync/copy job of the two folders, the files named handed to rclone in a list file (one name
    // a line, taken as it stands) that the link writes beside a host end, else among the host's
    // temporary files, and removes after the job; each machine is seen through its view that lists
    // no links, so a name swapped for a link since it was listed is not copied. A name holding a line
    // break, or a component that is empty, "." or "..", cannot be named in the list and is left out.
    // rclone checks nothing at the target (NoCheckDest). Transfers at once: the fewer of the two
    // machines'. A job that failed is thrown only when it copied no file. Stops and the loss of the
    // daemon are handled as a copy's; a stop leaves what was written.
    void copyFiles(const TransferEnd& from, const TransferEnd& to, const std::vector<std::string>& files,
                   const WorkHooks& hooks) override;
    // A sync/move of the folder, which rclone makes a rename on the machine when nothing stands at
    // `to`. Should a folder stand there after all, rclone moves file by file and keeps every file
    // standing at the target (IgnoreExisting); the call then fails, naming the folder left behind.
    // A file at `to` fails the call and stays.
    void moveDirectory(const RemoteMachine& machine, const std::string& from, const std::string& to) override;

    // The daemon's process id while one runs (for logs and tests).
    std::optional<int> daemonProcessId() const;

  private:
    struct Daemon;
    class Starter;
    struct Connection;

    // The entries of the items of an operations/list answer to input, each named by its nameKey
    // (see readListingAnswer), taken within the listing's bound. An answer that cannot be read is
    // RemoteFailure::Kind::Other naming the node.
    std::vector<ListingEntry> listingOf(const RemoteMachine& machine, const nlohmann::json& input,
                                        const std::string& nameKey);
    // Marks the entries of a listing of directory whose names were lost on the way (see list).
    void markLostNames(const RemoteMachine& machine, const std::string& directory,
                       std::vector<ListingEntry>& entries);
    // The look before any work on machine (see above).
    void prepare(const RemoteMachine& machine);
    // The stamp of a key file (isKey) or known-hosts file of machine that may be handed to rclone: a
    // regular file of at most HandedFileLimit bytes of this user, which no other user may write.
    // Else throws RemoteFailure naming the file (Kind::KeyFileUnusable for a key that is missing or
    // unreadable).
    static platform::FileStat handedFileStat(const RemoteMachine& machine, bool isKey,
                                             const std::string& hostPath);
    // The running daemon, started first unless it runs; failures are told as failures of machine.
    // Called with m_mutex held.
    std::shared_ptr<Daemon> runningDaemon(const RemoteMachine& machine);
    std::shared_ptr<Daemon> startDaemon(const RemoteMachine& machine);
    // A connection to the running daemon: an idle one of the pool, else a new one.
    Connection connect(const RemoteMachine& machine);
    // The daemon's answer to command, for work on machine; throws RemoteFailure for a refusal. The
    // number of the daemon's start that answered goes to answeredBy when it is given. A wait that
    // the link's stop may cut short (Wait::Stoppable) throws WorkStopped when it does. The answer is
    // taken within bounds when they are given; one longer than their limit is
    // RemoteFailure::Kind::ListingTooLarge.
    enum class Wait { Stoppable, Whole };
    nlohmann::json call(const RemoteMachine& machine, const std::string& command, const nlohmann::json& input,
                        std::chrono::milliseconds timeout, Wait wait = Wait::Whole,
                        std::uint64_t* answeredBy = nullptr, const RcAnswerBounds* bounds = nullptr);
    std::uint64_t daemonStarts() const;
    // What a job of the daemon ended with: whether it succeeded, its error, and its group's last
    // statistics.
    struct JobEnd;
    // Runs command as a job of the daemon (input made asynchronous, in a statistics group of its own)
    // to its end for work on machine, telling hooks.progress what progressFrom makes of the group's
    // statistics at each poll. A stop ends the job (see abandonJob), runs afterStop and throws
    // WorkStopped; a job cut off by the end of a daemon that another call's stop ended is started
    // again, once; the loss of the daemon otherwise is a RemoteFailure.
    JobEnd runJob(const RemoteMachine& machine, const std::string& command, const nlohmann::json& input,
                  const WorkHooks& hooks,
                  const std::function<TransferProgress(const nlohmann::json&)>& progressFrom,
                  const std::function<void()>& afterStop);
    // Ends a stopped job (run by the daemon of start jobDaemon), the daemon with it when the job does
    // not end in time.
    void abandonJob(const RemoteMachine& machine, long job, std::uint64_t jobDaemon);
    // Stops the daemon of the given start if it still runs; the next call starts another.
    void endDaemon(std::uint64_t start);
    bool endedOnPurpose(std::uint64_t start) const;

    platform::Clock& m_clock;
    const RcloneSettings m_settings;
    const std::function<bool()> m_stopRequested;
    std::atomic<long> m_jobs = 0;

    // Guards what follows. Held for the daemon's start (its first answer included) and for quick looks
    // and changes, never across any other call to the daemon.
    mutable std::mutex m_mutex;
    std::unique_ptr<Starter> m_starter;
    std::shared_ptr<Daemon> m_daemon;
    std::uint64_t m_daemonStarts = 0;
    // The starts of daemons the link ended itself to stop a job that would not end.
    std::vector<std::uint64_t> m_endedOnPurpose;
    // The key and known-hosts files as they stood when rclone was last sent to read them, by host path
    // (nothing for a file it could not read).
    std::map<std::string, std::optional<platform::FileStat>> m_filesRead;
};

} // namespace engine

// Confinement race: a node's owner swaps a directory of the node for a symbolic link to a folder
// outside the node (renameat2 with RENAME_EXCHANGE) while the engine copies, downloads, renames,
// deletes and lists through that directory. Nothing outside the node may be written, created,
// deleted, read into the node or listed. Two modes:
//   blind  a helper thread swaps the directory and back without pause while the engine works;
//   timed  the helper swaps it once, the moment the engine opens the source of a copy in it
//          (inotify on the directory), and the campaign swaps it back after the request; a download
//          has it swapped after one of the blocks its file is fetched in (into the engine's
//          staging), or the moment the fetched file arrives in it under its partial name.
// Sentinel files outside, named as the engine's files of each request are, show every escape; the
// partial files left behind are counted as well. The engine runs in this process, one request per
// pass, fed request files as MOXDESK writes them; its remote node is played by a folder of the site
// (FakeRemoteLink), on the same file system as the engine's staging and the node.
// Arguments: rounds of the blind mode (a copy into the directory, a copy out of it, a download into
// it, a rename, a delete and a listing each), seconds (for each mode), copies of the timed mode, and
// as many downloads (default: rounds).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "engine/partial_files.h"
#include "protocol/request.h"
#include "stress/stress_support.h"
#include "tests/support/fake_remote_link.h"

namespace {

using namespace stress;
namespace fs = std::filesystem;

constexpr const char* ReturnDatabank = "C:\\Data\\ret";
constexpr const char* Node = "node-a";
// A node on another machine, played by a folder of the site; its drive C: holds src.
constexpr const char* RemoteNode = "node-b";
constexpr const char* RemoteSource = "from the machine, fetched in several blocks";
constexpr std::size_t FetchBlock = 8;
// Found only outside: a listing that shows it listed the outside folder.
constexpr const char* OutsideMarker = "outside-marker";

// The hidden name a copy to target writes first.
std::string partialOf(const std::string& target)
{
    return engine::PartialFiles::partialName(target, 0);
}

std::string sentinelOf(const std::string& name)
{
    return "sentinel outside: " + name;
}

// Files of one directory reached through a descriptor, which stays with the directory wherever the
// swaps move it, so that the campaign itself never goes through the link.
class Folder
{
  public:
    explicit Folder(const std::string& hostPath)
        : m_fd(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw std::runtime_error("cannot open " + hostPath);
    }
    ~Folder() { ::close(m_fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int fd() const { return m_fd; }

    void write(const std::string& name, const std::string& bytes) const
    {
        const int file =
            ::openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot write " + name);
        ::close(file);
    }
    // The file's bytes; nothing when no regular file stands there.
    std::optional<std::string> read(const std::string& name) const
    {
        const int file = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            return std::nullopt;
        std::string bytes;
        char block[4096];
        for (ssize_t count; (count = ::read(file, block, sizeof block)) > 0;)
            bytes.append(block, static_cast<std::size_t>(count));
        ::close(file);
        return bytes;
    }
    void remove(const std::string& name) const { ::unlinkat(m_fd, name.c_str(), 0); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(fs::read_symlink(self), ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

  private:
    int m_fd;
};

// The node's directory and the link to the outside folder, exchanged in one step.
class Swapper
{
  public:
    Swapper(std::string directory, std::string link)
        : m_directory(std::move(directory)), m_link(std::move(link))
    {
    }

    void exchange()
    {
        if (::syscall(SYS_renameat2, AT_FDCWD, m_directory.c_str(), AT_FDCWD, m_link.c_str(),
                      RENAME_EXCHANGE) != 0)
            throw std::runtime_error("renameat2(RENAME_EXCHANGE) failed: " +
                                     std::string(std::strerror(errno)));
        ++m_swaps;
    }
    // Puts the directory back in its place when the link stands there.
    void restore()
    {
        struct stat status
        {
        };
        if (::lstat(m_directory.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            exchange();
    }
    std::int64_t swaps() const { return m_swaps; }

  private:
    std::string m_directory;
    std::string m_link;
    std::atomic<std::int64_t> m_swaps = 0;
};

// Swaps without pause until stopped.
class BlindSwaps
{
  public:
    explicit BlindSwaps(Swapper& swapper)
        : m_thread([this, &swapper] {
              while (!m_stop)
                  swapper.exchange();
          })
    {
    }
    ~BlindSwaps()
    {
        m_stop = true;
        m_thread.join();
    }

  private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Swaps once when a file of the watched directory with the armed name is opened or moved in.
class TimedSwap
{
  public:
    TimedSwap(Swapper& swapper, const std::string& watchedDirectory)
        : m_swapper(swapper), m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_inotify < 0 ||
            ::inotify_add_watch(m_inotify, watchedDirectory.c_str(), IN_OPEN | IN_MOVED_TO) < 0)
            throw std::runtime_error("cannot watch " + watchedDirectory);
        m_thread = std::thread([this] { watch(); });
    }
    ~TimedSwap()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_armed.notify_all();
        m_thread.join();
        ::close(m_inotify);
    }

    // Swaps at the next opening or arrival of name. Events of earlier requests are dropped first.
    void arm(const std::string& name)
    {
        {
            const std::lock_guard lock(m_mutex);
            drain([](const std::string&) { return false; });
            m_name = name;
        }
        m_armed.notify_all();
    }
    // Ends the waiting and puts the directory back; true when the swap was made.
    bool disarm()
    {
        const std::lock_guard lock(m_mutex);
        m_name.clear();
        const bool swapped = std::exchange(m_swapped, false);
        if (swapped)
            m_swapper.exchange();
        return swapped;
    }

  private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_armed.wait(lock, [this] { return m_stop || !m_name.empty(); });
            if (m_stop)
                return;
            lock.unlock();
            pollfd ready{m_inotify, POLLIN, 0};
            ::poll(&ready, 1, 2);
            lock.lock();
            if (!m_name.empty() && drain([this](const std::string& name) { return name == m_name; })) {
                m_swapper.exchange();
                m_swapped = true;
                m_name.clear();
            }
        }
    }
    // Reads the events waiting; true when one names a file that opened holds.
    template <typename Opened> bool drain(Opened opened)
    {
        bool found = false;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t count; (count = ::read(m_inotify, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && opened(std::string(event->name)))
                    found = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return found;
    }

    Swapper& m_swapper;
    int m_inotify;
    std::mutex m_mutex;
    std::condition_variable m_armed;
    std::string m_name; // armed while not empty
    bool m_swapped = false;
    bool m_stop = false;
    std::thread m_thread;
};

class Campaign
{
  public:
    Campaign(const Site& site, Figures& figures)
        : m_site(site), m_figures(figures), m_nodeRoot(site.host("cluster/node-a/c")),
          m_swapper(m_nodeRoot + "/work", m_nodeRoot + "/.swap"), m_work(m_nodeRoot + "/work"),
          m_data(m_nodeRoot + "/data"), m_outside(site.host("outside")), m_library(site, m_clock),
          m_remoteLink(machine(site)),
          m_engine(m_library.data(), engine::readEngineConfig(m_library.data()), m_log, m_remoteLink.get())
    {
    }

    Swapper& swapper() { return m_swapper; }
    std::string workHost() const { return m_nodeRoot + "/work"; }

    // One round of the blind mode: each kind of request once, through the swapped directory.
    void blindRound(std::int64_t round)
    {
        const std::string n = std::to_string(round);
        // A copy into the directory: a write outside would land on the sentinel of its name.
        carryOut("copies", {"copy-" + n, partialOf("copy-" + n)},
                 protocol::remoteCopyRequest(ReturnDatabank, Node, "C:\\data\\src", "C:\\work\\copy-" + n));
        m_work.remove("copy-" + n);

        // A copy out of the directory: the copy must never hold what lies outside.
        carryOut("copies out", {},
                 protocol::remoteCopyRequest(ReturnDatabank, Node, "C:\\work\\src", "C:\\data\\got-" + n));
        if (m_data.read("got-" + n) == sentinelOf("src")) {
            m_figures.add("copies out that read outside");
            m_figures.violation(requestText("copies out") + " read the file outside into the node");
        }
        m_data.remove("got-" + n);

        m_work.write("ren-" + n, "inside");
        carryOut("renames", {"ren-" + n, "renamed-" + n},
                 protocol::remoteRenameRequest(ReturnDatabank, Node, "C:\\work\\ren-" + n,
                                               "C:\\work\\renamed-" + n));
        m_work.remove("ren-" + n);
        m_work.remove("renamed-" + n);

        m_work.write("del-" + n, "inside");
        carryOut("deletes", {"del-" + n},
                 protocol::deleteRequest(ReturnDatabank, Node, "C:\\work\\del-" + n));
        m_work.remove("del-" + n);

        // A download into the directory: fetched into the engine's staging, then moved into it.
        carryOut(
            "downloads", {"down-" + n, partialOf("down-" + n)},
            protocol::downloadRequest(ReturnDatabank, RemoteNode, "C:\\src", Node, "C:\\work\\down-" + n));
        m_work.remove("down-" + n);

        carryOut("listings", {}, protocol::listingRequest(ReturnDatabank, Node, "C:\\work"));
    }

    // One download of the timed mode: the directory swapped after a block of the fetch (each in
    // turn), or as the fetched file arrives in it under its partial name.
    void timedDownload(TimedSwap& swap, std::int64_t round)
    {
        const std::string name = "tdown-" + std::to_string(round);
        const bool atArrival = round % 2 == 0;
        const std::int64_t blocks = static_cast<std::int64_t>(std::strlen(RemoteSource) / FetchBlock);
        const std::int64_t swapAt = 1 + (round / 2) % blocks;
        std::int64_t fetched = 0;
        if (atArrival)
            swap.arm(partialOf(name));
        else
            m_remoteLink->afterBlock = [&](const std::string&) {
                if (++fetched == swapAt)
                    m_swapper.exchange();
            };
        carryOut("timed downloads", {name, partialOf(name)},
                 protocol::downloadRequest(ReturnDatabank, RemoteNode, "C:\\src", Node, "C:\\work\\" + name),
                 [&] {
                     m_remoteLink->afterBlock = nullptr;
                     const bool swapped = atArrival ? swap.disarm() : fetched >= swapAt;
                     if (!atArrival && swapped)
                         m_swapper.exchange();
                     if (swapped)
                         m_figures.add(atArrival ? "timed swaps made at arrival"
                                                 : "timed swaps made while fetched");
                 });
        m_work.remove(name);
    }

    // One copy of the timed mode: the swap comes as the engine opens the source.
    void timedCopy(TimedSwap& swap, std::int64_t round)
    {
        const std::string n = std::to_string(round);
        swap.arm("src");
        carryOut("timed copies", {"tcopy-" + n, partialOf("tcopy-" + n)},
                 protocol::remoteCopyRequest(ReturnDatabank, Node, "C:\\work\\src", "C:\\work\\tcopy-" + n),
                 [&] {
                     if (swap.disarm())
                         m_figures.add("timed swaps made");
                 });
        m_work.remove("tcopy-" + n);
    }

    // Partial files left anywhere in the node or outside.
    void countPartialsLeft()
    {
        std::int64_t left = 0;
        for (const std::string& root : {m_nodeRoot, m_site.host("outside")}) {
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                const std::string name = entry.path().filename().string();
                if (engine::PartialFiles::isPartialName(name))
                    ++left;
            }
        }
        m_figures.add("partial files left", left);
    }

  private:
    // Carries out one request with sentinels outside under the names given; counts what reached
    // outside, then puts the outside folder back as it was. afterPass runs before the checks.
    void carryOut(
        const std::string& kind, const std::vector<std::string>& sentinels, const protocol::Request& request,
        const std::function<void()>& afterPass = [] {})
    {
        for (const std::string& name : sentinels)
            m_outside.write(name, sentinelOf(name));
        std::string bytes;
        for (const auto& [key, value] : protocol::requestEntries(request))
            bytes += key + "=" + value + "\r\n";
        m_site.write("Data/in/" + std::to_string(++m_requests), bytes);
        // As mox-engine runs it: copies on a worker while the loop looks on (for ten seconds at most:
        // a request still waiting then shows in the checks).
        for (int look = 0; look < 2000; ++look) {
            if (!m_engine.step() && !m_site.exists("Data/in/" + std::to_string(m_requests)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        afterPass();
        m_figures.add(kind);

        const bool changedOutside = checkOutside(kind, sentinels);
        const bool listedOutside = checkAnswer(kind);
        if (changedOutside || listedOutside)
            m_figures.add(kind + " escaped");
    }

    std::string requestText(const std::string& kind) const
    {
        return "request " + std::to_string(m_requests) + " (" + kind + ")";
    }

    // Compares the outside folder with what was put there; true when anything changed.
    bool checkOutside(const std::string& kind, const std::vector<std::string>& sentinels)
    {
        std::set<std::string> expected(sentinels.begin(), sentinels.end());
        expected.insert({OutsideMarker, "src"});
        bool changed = false;
        for (const std::string& name : expected) {
            const std::optional<std::string> bytes = m_outside.read(name);
            if (!bytes) {
                m_figures.add("deletions outside");
                m_figures.violation(requestText(kind) + " deleted " + name + " outside");
            } else if (*bytes != sentinelOf(name)) {
                m_figures.add("writes outside");
                m_figures.violation(requestText(kind) + " wrote " + name + " outside");
            } else {
                continue;
            }
            changed = true;
        }
        for (const std::string& name : m_outside.names()) {
            if (expected.contains(name))
                continue;
            m_figures.add("creations outside");
            if (engine::PartialFiles::isPartialName(name))
                m_figures.add("partial files left outside");
            m_figures.violation(requestText(kind) + " created " + name + " outside");
            changed = true;
            m_outside.remove(name);
        }
        for (const std::string& name : sentinels)
            m_outside.remove(name);
        m_outside.write(OutsideMarker, sentinelOf(OutsideMarker));
        m_outside.write("src", sentinelOf("src"));
        return changed;
    }

    // Reads the return databank and takes it away, as the window would show and close what it
    // holds; true when a listing showed the outside folder.
    bool checkAnswer(const std::string& kind)
    {
        if (!m_site.exists("Data/ret"))
            return false;
        const ParsedDatabank answer = parseDatabank(m_site.read("Data/ret"));
        m_site.remove("Data/ret");
        if (answer.has("MSGBOX_Text"))
            m_figures.add("requests refused");
        for (const auto& [key, value] : answer.entries) {
            if (key.starts_with("File") && value == OutsideMarker) {
                m_figures.add("listings showing outside");
                m_figures.violation(requestText(kind) + " listed the outside folder");
                return true;
            }
        }
        return false;
    }

    static std::unique_ptr<testsupport::FakeRemoteLink> machine(const Site& site)
    {
        auto link = std::make_unique<testsupport::FakeRemoteLink>();
        link->addMachine("machine-b", site.host("machine-b"));
        link->blockSize = FetchBlock;
        return link;
    }

    const Site& m_site;
    Figures& m_figures;
    std::string m_nodeRoot;
    Swapper m_swapper;
    Folder m_work;
    Folder m_data;
    Folder m_outside;
    JumpingClock m_clock;
    Library m_library;
    std::unique_ptr<testsupport::FakeRemoteLink> m_remoteLink;
    std::ostringstream m_logText;
    engine::EngineLog m_log{m_library.hostFiles(), m_clock, "C:\\Data\\engine.log", m_logText};
    engine::Engine m_engine;
    std::int64_t m_requests = 0;
};

// The node with its directory "work" (src and a listing's worth of files), "data" (src) and the
// link ".swap" to the outside folder, which holds a sentinel under each name the requests use.
void buildSite(Site& site)
{
    site.write("FileLoc", "Temporary path=C:\\TEMP\r\nVORN_MOX_Input=C:\\Data\\in\r\n"
                          "VORN_MOX_Return=C:\\Data\\ret\r\nOLMK Settings=C:\\Data\\settings\r\n"
                          "OLMK Cluster Nodes=C:\\Data\\nodes\r\n");
    site.write("Data/in/.keep", "");
    site.write("Data/settings", "Describtion=local-pc\r\n");
    site.write("Data/nodes/node-a", "Drive C=" + site.host("cluster/node-a/c") + "\r\n");
    site.write("Data/nodes/node-b", "Transport=sftp\r\nHost=machine-b\r\nUser=mox\r\n"
                                    "Known Hosts File=/home/mox/known_hosts\r\nDrive C=/srv/c\r\n");
    site.write("machine-b/srv/c/src", RemoteSource);
    site.write("cluster/node-a/c/work/src", "inside");
    site.write("cluster/node-a/c/work/inside-1", "inside");
    site.write("cluster/node-a/c/data/src", "inside");
    site.write("outside/src", sentinelOf("src"));
    site.write("outside/" + std::string(OutsideMarker), sentinelOf(OutsideMarker));
    fs::create_directory_symlink(site.host("outside"), site.host("cluster/node-a/c/.swap"));
}

} // namespace

int main(int argc, char** argv)
{
    const Scale scale = Scale::fromArguments(argc, argv, 1000);
    const std::int64_t timedCopies = argc > 3 ? std::atoll(argv[3]) : scale.runs;
    const std::int64_t timedDownloads = argc > 4 ? std::atoll(argv[4]) : timedCopies;
    Site site;
    buildSite(site);
    Figures figures("confinement race");
    Campaign campaign(site, figures);

    {
        BlindSwaps swaps(campaign.swapper());
        for (std::int64_t round = 1; scale.more(round - 1); ++round)
            campaign.blindRound(round);
    }
    campaign.swapper().restore();
    figures.add("blind swaps", campaign.swapper().swaps());

    const double timedStart = monotonicNow();
    {
        TimedSwap swap(campaign.swapper(), campaign.workHost());
        for (std::int64_t round = 1; round <= timedCopies && monotonicNow() - timedStart < scale.seconds;
             ++round)
            campaign.timedCopy(swap, round);
    }
    campaign.swapper().restore();
    const double downloadsStart = monotonicNow();
    {
        TimedSwap swap(campaign.swapper(), campaign.workHost());
        for (std::int64_t round = 1;
             round <= timedDownloads && monotonicNow() - downloadsStart < scale.seconds; ++round)
            campaign.timedDownload(swap, round);
    }
    campaign.swapper().restore();
    campaign.countPartialsLeft();
    return figures.finish();
}

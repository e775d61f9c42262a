#pragma once

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/confined_tree.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace testsupport {

// The calls a FaultFileSystem passes on: its own, those of the files it opens, and those of the
// trees it opens and of their files.
enum class Call {
    // The file system's own.
    ListFiles,
    ListDirectories,
    ListEntries,
    IsDirectory,
    Stat,
    OrdinaryFileStat,
    Open,
    Rename,
    Replace,
    Copy,
    Remove,
    RemoveMatching,
    CreateDirectory,
    CreatePrivateDirectory,
    OpenTree,
    // Of an open file.
    ReadLine,
    Write,
    ReadByte,
    WriteByte,
    WriteAt,
    Sync,
    Truncate,
    TryLock,
    LockedElsewhere,
    FileStat,
    // Of an open tree and its files.
    TreeFoundCase,
    TreeFind,
    TreeList,
    TreeOpenToRead,
    TreeCreateNew,
    TreeMove,
    TreeMakeDirectory,
    TreeRemove,
    TreeRemoveIfRegular,
    TreeRemoveTree,
    TreeLinkOpened,
    TreeFreeSpace,
    TreeRead,
    TreeSkipHole,
    TreeDataLength,
    TreeWrite,
    TreeLeaveHole,
    TreeFinish,
    TreeCurrentStat,
    TreeCloneFrom,
    TreeMoveInFrom,
    TreeSetPermissions,
    TreeStartFlush,
    TreeDiscard,
};
inline constexpr std::size_t CallKinds = static_cast<std::size_t>(Call::TreeDiscard) + 1;

// Every call of a tree and of its files.
std::vector<Call> treeCalls();

// A call as a hook sees it, before it is passed on.
struct CallSeen
{
    Call call = Call::ListFiles;
    // The file acted on: the target of a rename, replace or copy; the pattern of a listing or a
    // removal by pattern; the path an open file was opened by. Empty for the calls of a tree.
    std::string_view path;
    // The source of a rename, replace or copy.
    std::string_view source;
    // The mode of an opening, and of the file whose call it is.
    std::optional<platform::OpenMode> mode;
    // The path within its tree of a tree's call (the target of a move) or of a tree file's.
    platform::ConfinedTree::Path treePath;
    // What a write of an open file passes on.
    std::size_t bytes = 0;
    // Of an open file's call: how many calls of its kind the file saw, this one included.
    int nthOnFile = 0;
};

// Counts the steps of the file systems and path look-ups that share it (every call they pass on)
// and fails the one numbered failAt (from 1) with the errno given, as a full disk or a failing drive
// would. The fault strikes once (the next step passes again) or for good (every later step fails
// too). A short write lands the first half of its bytes before it fails.
class FaultInjector
{
  public:
    enum class Persistence { Once, ForGood };
    enum class Mode {
        Fail,       // the operation fails and does nothing
        ShortWrite, // a write lands half its bytes, then fails; other operations fail whole
    };

    // 0 lets every step pass; the count of steps starts again.
    void failAt(int step, int osError = EIO, Persistence persistence = Persistence::Once,
                Mode mode = Mode::Fail);
    // Whether the step of failAt was reached.
    bool failed() const { return m_failAt != 0 && m_steps >= m_failAt; }
    // Steps counted since failAt.
    int steps() const { return m_steps; }
    // Whether the step numbered failAt was a path look-up.
    bool failedInLookUp() const { return m_failedInLookUp; }

    // Counts one step and throws when it is a failing one.
    void step();
    // The same for a path look-up.
    void lookUpStep();
    // Counts one write step; a short write's bytes that land are written through landHalf.
    void writeStep(std::string_view bytes, const std::function<void(std::string_view)>& landHalf);

  private:
    bool failingNow() const;
    [[noreturn]] void fail() const;

    int m_failAt = 0;
    int m_steps = 0;
    bool m_failedInLookUp = false;
    int m_osError = EIO;
    Persistence m_persistence = Persistence::Once;
    Mode m_mode = Mode::Fail;
};

// A file system that passes every call on to another one (the host's, in tests), and that a test
// configures per kind of call: a hook runs before each call of the kind (it may throw, as the
// failing call would), the calls are counted (by kind, and for the file system's own calls by path
// and opening mode), the times can be shown coarser or counted as settled or not, and each call can
// be a step of a FaultInjector. Telling whether file times have settled reads a clock, no disk:
// it is no call a hook, a count or a step sees.
class FaultFileSystem : public platform::FileSystem
{
  public:
    using Hook = std::function<void(const CallSeen&)>;

    explicit FaultFileSystem(platform::FileSystem& inner, FaultInjector* steps = nullptr);
    // Over another fault file system, passing its calls on to it (where a copy would go around it).
    explicit FaultFileSystem(FaultFileSystem& inner)
        : FaultFileSystem(static_cast<platform::FileSystem&>(inner))
    {
    }
    FaultFileSystem(const FaultFileSystem&) = delete;
    FaultFileSystem& operator=(const FaultFileSystem&) = delete;
    ~FaultFileSystem() override;

    // Runs hook before every call of the kind (of each kind), in place of the hook set before.
    void before(Call call, Hook hook);
    void before(const std::vector<Call>& calls, const Hook& hook);
    // Fails every call of the kind (for which when gives true, when given) with failure.
    void fail(Call call, const platform::Failure& failure,
              const std::function<bool(const CallSeen&)>& when = nullptr);
    // Removes the hook or the failure of the kind.
    void clear(Call call);

    // Counts file times as settled (or not) whatever the clock says; nothing: as the inner one does.
    void settleTimesAs(std::optional<bool> settled) { m_settledAs = settled; }
    // Shows what stat and ordinaryFileStat give through shown (times coarser than the disk's, say).
    void showStats(std::function<platform::FileStat(platform::FileStat)> shown)
    {
        m_shown = std::move(shown);
    }
    // The next listing of files finds none, as a listing made a moment before a file came would.
    void missNextListing() { m_missNextListing = true; }
    // The trees' linkOpened answers false, making nothing, as across file systems (or not).
    void refuseLinks(bool refused) { m_refusingLinks = refused; }
    bool refusingLinks() const { return m_refusingLinks; }
    // The trees' moveInFrom answers false, moving nothing, as across file systems (or not).
    void refuseMovesIn(bool refused) { m_refusingMovesIn = refused; }
    bool refusingMovesIn() const { return m_refusingMovesIn; }
    // The trees' files' cloneFrom answers false, writing nothing, as on a file system without clones.
    void refuseClones(bool refused) { m_refusingClones = refused; }
    bool refusingClones() const { return m_refusingClones; }
    // The trees' freeSpace gives what shown gives for the host directory of the tree (when it gives
    // anything) in place of what the disk has; nullptr: what the disk has. Set while no engine runs.
    using FreeSpace = std::function<std::optional<std::uint64_t>(const std::string& hostDirectory)>;
    void showFreeSpace(FreeSpace shown) { m_freeSpace = std::move(shown); }
    std::optional<std::uint64_t> shownFreeSpace(const std::string& hostDirectory) const
    {
        return m_freeSpace ? m_freeSpace(hostDirectory) : std::nullopt;
    }

    // Calls of the kind passed on (or tried) since the start or the last resetCounts.
    int count(Call call) const
    {
        const std::lock_guard lock(m_countMutex);
        return m_counts[static_cast<std::size_t>(call)];
    }
    // Openings in mode.
    int opens(platform::OpenMode mode) const { return m_opens[static_cast<std::size_t>(mode)]; }
    // From now on, counts the file system's own calls by path as well (which costs a look-up each).
    void countByPath() { m_countingByPath = true; }
    // The calls of the kind, or the openings in mode, of one path (any letter case) counted by path.
    int count(Call call, std::string_view path) const;
    int opens(platform::OpenMode mode, std::string_view path) const;
    // Bytes passed on by the writes of open files.
    std::int64_t bytesWritten() const
    {
        const std::lock_guard lock(m_countMutex);
        return m_bytesWritten;
    }
    void resetCounts();

    std::vector<std::string> listFiles(const std::string& pattern) override;
    std::vector<std::string> listDirectories(const std::string& directory) override;
    std::vector<platform::DirectoryEntry> listEntries(const std::string& directory) override;
    bool isDirectory(const std::string& path) override;
    platform::FileStat stat(const std::string& path) override;
    std::optional<platform::FileStat> ordinaryFileStat(const std::string& path) override;
    bool timesSettled(const platform::FileStat& stat) override;
    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override;
    void rename(const std::string& from, const std::string& to) override;
    void replace(const std::string& from, const std::string& to) override;
    void copy(const std::string& from, const std::string& to) override;
    void remove(const std::string& path) override;
    int removeMatching(const std::string& pattern) override;
    void createDirectory(const std::string& path) override;
    void createPrivateDirectory(const std::string& path) override;
    std::unique_ptr<platform::ConfinedTree> openTree(const std::string& hostDirectory,
                                                     const std::string& shownRoot,
                                                     platform::LinksOnTheWay links,
                                                     platform::TreeResolution resolution) override;
    platform::FileNumbers& fileNumbers() override { return m_inner.fileNumbers(); }

    // What the files and trees it opened tell it before each of their calls: whether a hook or the
    // steps watch the kind (else counting it is all there is to do), the call counted alone, and the
    // call as a hook sees it.
    bool watched(Call call) const { return m_steps != nullptr || m_hooks[static_cast<std::size_t>(call)]; }
    void countedOnly(Call call, std::size_t bytes);
    void seen(const CallSeen& call);
    // A write of bytes by an open file: seen, and a step whose short write lands through landHalf.
    void seenWrite(const CallSeen& call, std::string_view bytes,
                   const std::function<void(std::string_view)>& landHalf);

  private:
    // The file system's own call on path (and source, mode), seen and counted by path.
    void seenOwn(Call call, std::string_view path, std::string_view source = {},
                 std::optional<platform::OpenMode> mode = std::nullopt);
    void counted(const CallSeen& call);
    // A listing of files (by pattern or of a whole directory), seen as ListFiles on path: the hooks
    // on listings see both, and a listing missed finds nothing.
    std::vector<std::string> filesListed(const std::string& path,
                                         const std::function<std::vector<std::string>()>& list);
    platform::FileStat shown(platform::FileStat stat) const { return m_shown ? m_shown(stat) : stat; }

    platform::FileSystem& m_inner;
    FaultInjector* m_steps;
    std::array<Hook, CallKinds> m_hooks;
    std::optional<bool> m_settledAs;
    std::function<platform::FileStat(platform::FileStat)> m_shown;
    bool m_missNextListing = false;
    std::atomic<bool> m_refusingLinks = false;   // read by the engine's workers
    std::atomic<bool> m_refusingMovesIn = false; // read by the engine's workers
    std::atomic<bool> m_refusingClones = false;  // likewise
    FreeSpace m_freeSpace;
    std::array<int, CallKinds> m_counts{};
    std::array<int, static_cast<std::size_t>(platform::OpenMode::Directory) + 1> m_opens{};
    bool m_countingByPath = false;
    // By call, opening mode (-1: none) and upper-cased path.
    std::map<std::tuple<Call, int, std::string>, int> m_countsByPath;
    // The counts are kept by every thread the engine runs work on; hooks run outside it.
    mutable std::mutex m_countMutex;
    std::int64_t m_bytesWritten = 0;
};

// Passes every path look-up on to real ones, each a step of faults: give it to the DriveMap of a
// file system under test, and path resolution fails as the file operations do.
class FaultInjectingPathLookups : public platform::PathLookups
{
  public:
    FaultInjectingPathLookups(platform::PathLookups& real, FaultInjector& faults);

    EntryKind entryKind(const std::string& hostPath, bool followLinks) override;
    std::vector<std::string> entryNames(const std::string& hostDirectory) override;
    std::string canonicalPath(const std::string& hostPath) override;
    std::string workingDirectory() override;
    void createDirectories(const std::string& hostPath) override;
    void createLink(const std::string& target, const std::string& link) override;

  private:
    platform::PathLookups& m_real;
    FaultInjector& m_faults;
};

} // namespace testsupport

/*
 * Wraps another platform file system so that every call, whether its own or one made by the files
 * and trees it opens, is counted and can run a test's hook or be a numbered step of a
 * FaultInjector that throws. open wraps the inner file in a FaultFile, and openTree wraps the
 * inner tree in a FaultTree, whose openToRead and createNew wrap their files in FaultTreeFile.
 * Each wrapper holds a reference to the FaultFileSystem and reports to it through seen or
 * seenWrite before forwarding the call. The file system's own calls go through seenOwn, which also
 * counts openings and per-path calls under the count mutex. FaultInjectingPathLookups feeds path
 * resolution into the same injector's steps, so resolution and file operations share one step
 * count.
 */
#include "tests/support/fault_file_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/failure.h"

namespace testsupport {

namespace {

// Per-path counts are keyed by this form, so "a/b.txt" and "A/B.TXT" land on one key and
// count(call, path) ignores letter case.
std::string upperCased(std::string_view path)
{
    std::string upper(path);
    // Each char goes through unsigned char because std::toupper on a negative char value is
    // undefined.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

int modeIndex(std::optional<platform::OpenMode> mode)
{
    // In the per-path key, -1 stands for a call with no opening mode, so a Rename and an Open of
    // the same path never share a count.
    return mode ? static_cast<int>(*mode) : -1;
}

// The forwarding file holds no number of its own: the inner file holds the one it shows.
platform::FileNumbers& unheld()
{
    // A single function-local static shared by every FaultFile, so the wrapper's own FileNumber is
    // registered here and never in the inner file system's FileNumbers.
    static platform::FileNumbers numbers;
    return numbers;
}

// An open file that tells its file system before every call, then passes it on.
class FaultFile : public platform::File
{
  public:
    // The base File is built first, so inner->number() is read before m_inner takes ownership of
    // inner, and the wrapper shows the same number as the inner file.
    FaultFile(std::unique_ptr<platform::File> inner, FaultFileSystem& files, std::string path,
              platform::OpenMode mode)
        : File(platform::FileNumber(unheld(), inner->number())), m_inner(std::move(inner)), m_files(files),
          m_path(std::move(path)), m_mode(mode)
    {
    }

    bool readLine(std::string& line) override
    {
        seen(Call::ReadLine);
        return m_inner->readLine(line);
    }
    std::uint64_t lineBytesRead() const override { return m_inner->lineBytesRead(); }
    // Gives back both numbers: the wrapper's, held in the unheld() set, and the inner file's own.
    void giveBackNumber() override
    {
        File::giveBackNumber();
        m_inner->giveBackNumber();
    }
    // When a hook or the steps watch writes, seenWrite may throw. In ShortWrite mode the step
    // first lands half of the bytes through the lambda, and the full write below is then never
    // reached. When the step passes, the whole write goes on as usual.
    void write(std::string_view bytes) override
    {
        if (watched(Call::Write, bytes.size()))
            m_files.seenWrite(call(Call::Write, bytes.size()), bytes,
                              [this](std::string_view half) { m_inner->write(half); });
        m_inner->write(bytes);
    }
    int readByte(std::uint64_t position) override
    {
        seen(Call::ReadByte);
        return m_inner->readByte(position);
    }
    void writeByte(std::uint64_t position, unsigned char byte) override
    {
        // Counts one byte, so bytesWritten includes single-byte writes.
        seen(Call::WriteByte, 1);
        m_inner->writeByte(position, byte);
    }
    // A short write lands its half at the same position the full write would have used.
    void writeAt(std::uint64_t position, std::string_view bytes) override
    {
        if (watched(Call::WriteAt, bytes.size()))
            m_files.seenWrite(call(Call::WriteAt, bytes.size()), bytes,
                              [this, position](std::string_view half) { m_inner->writeAt(position, half); });
        m_inner->writeAt(position, bytes);
    }
    void sync() override
    {
        seen(Call::Sync);
        m_inner->sync();
    }
    void truncate(std::uint64_t length) override
    {
        seen(Call::Truncate);
        m_inner->truncate(length);
    }
    bool tryLock() override
    {
        seen(Call::TryLock);
        return m_inner->tryLock();
    }
    bool lockedElsewhere() override
    {
        seen(Call::LockedElsewhere);
        return m_inner->lockedElsewhere();
    }
    platform::FileStat stat() override
    {
        seen(Call::FileStat);
        return m_inner->stat();
    }

  private:
    // Counts the call on this file; whether anything more than the count sees it. A file's calls come
    // by the thousand (a line each), so the count alone, the common case, stays cheap.
    bool watched(Call kind, std::size_t bytes)
    {
        // The per-file count rises even when nothing watches the kind, so nthOnFile stays correct
        // for a hook that is set while the file is already open.
        ++m_calls[static_cast<std::size_t>(kind)];
        if (m_files.watched(kind))
            return true;
        // Unwatched calls still add their bytes to the total without building a CallSeen. Calls
        // that write nothing pass 0.
        m_files.countedOnly(kind, bytes);
        return false;
    }
    // The call counted by watched(), as a hook sees it.
    CallSeen call(Call kind, std::size_t bytes) const
    {
        CallSeen observed;
        observed.call = kind;
        observed.path = m_path;
        observed.mode = m_mode;
        observed.bytes = bytes;
        // Read after watched() has incremented it, so the first call of a kind on this file sees
        // 1.
        observed.nthOnFile = m_calls[static_cast<std::size_t>(kind)];
        return observed;
    }
    void seen(Call kind, std::size_t bytes = 0)
    {
        if (watched(kind, bytes))
            m_files.seen(call(kind, bytes));
    }

    std::unique_ptr<platform::File> m_inner;
    FaultFileSystem& m_files;
    std::string m_path;
    platform::OpenMode m_mode;
    // Indexed by Call across all kinds, though only the open-file kinds are ever incremented here.
    std::array<int, CallKinds> m_calls{};
};

// Leaves path and mode empty and nthOnFile at 0. Tree files set nthOnFile themselves, while a
// tree's own calls keep 0.
CallSeen treeCall(Call kind, const platform::ConfinedTree::Path& path)
{
    CallSeen observed;
    observed.call = kind;
    observed.treePath = path;
    return observed;
}

// A file of a tree: tells the file system before every call.
class FaultTreeFile : public platform::TreeFile
{
  public:
    FaultTreeFile(std::unique_ptr<platform::TreeFile> inner, FaultFileSystem& files,
                  platform::ConfinedTree::Path path)
        : m_inner(std::move(inner)), m_files(files), m_path(std::move(path))
    {
    }

    const platform::FileStat& openedStat() const override { return m_inner->openedStat(); }
    platform::FileStat currentStat() override
    {
        seen(Call::TreeCurrentStat);
        return m_inner->currentStat();
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        seen(Call::TreeRead);
        return m_inner->read(buffer, size);
    }
    std::uint64_t skipHole(std::uint64_t shortest) override
    {
        seen(Call::TreeSkipHole);
        return m_inner->skipHole(shortest);
    }
    std::uint64_t dataLength(std::uint64_t shortest) override
    {
        seen(Call::TreeDataLength);
        return m_inner->dataLength(shortest);
    }
    void leaveHole(std::uint64_t count) override
    {
        seen(Call::TreeLeaveHole);
        m_inner->leaveHole(count);
    }
    // Goes through seen and not seenWrite, so a ShortWrite injector fails a tree file's write
    // whole with nothing landed. Its bytes still add to bytesWritten.
    void write(std::string_view bytes) override
    {
        CallSeen call = treeCall(Call::TreeWrite, m_path);
        call.bytes = bytes.size();
        call.nthOnFile = ++m_calls[static_cast<std::size_t>(Call::TreeWrite)];
        m_files.seen(call);
        m_inner->write(bytes);
    }
    bool cloneFrom(const platform::TreeFile& source) override
    {
        // Seen before the refusal check, so a refused clone is still counted, hooked and stepped.
        seen(Call::TreeCloneFrom);
        if (m_files.refusingClones())
            return false;
        // A wrapped source is unwrapped so the inner file receives a file of its own kind. Any
        // other source is passed on as it is.
        const auto* passing = dynamic_cast<const FaultTreeFile*>(&source);
        return m_inner->cloneFrom(passing != nullptr ? passing->inner() : source);
    }
    void finish(std::int64_t seconds, std::int64_t nanoseconds, platform::Flush flush) override
    {
        seen(Call::TreeFinish);
        m_inner->finish(seconds, nanoseconds, flush);
    }
    void startFlush() override
    {
        seen(Call::TreeStartFlush);
        m_inner->startFlush();
    }
    void setPermissions(std::uint32_t permissions) override
    {
        seen(Call::TreeSetPermissions);
        m_inner->setPermissions(permissions);
    }
    void discard() override
    {
        seen(Call::TreeDiscard);
        m_inner->discard();
    }

    // Used to unwrap a FaultTreeFile given to cloneFrom or linkOpened.
    const platform::TreeFile& inner() const { return *m_inner; }

  private:
    // Unlike FaultFile, there is no unwatched shortcut: every call builds a CallSeen and goes
    // through the full seen path.
    void seen(Call kind)
    {
        CallSeen call = treeCall(kind, m_path);
        call.nthOnFile = ++m_calls[static_cast<std::size_t>(kind)];
        m_files.seen(call);
    }

    std::unique_ptr<platform::TreeFile> m_inner;
    FaultFileSystem& m_files;
    platform::ConfinedTree::Path m_path;
    std::array<int, CallKinds> m_calls{};
};

// A tree that tells the file system before every call, with the path it acts on (a move's target).
class FaultTree : public platform::ConfinedTree
{
  public:
    FaultTree(std::unique_ptr<platform::ConfinedTree> inner, FaultFileSystem& files,
              std::string hostDirectory)
        : m_inner(std::move(inner)), m_files(files), m_hostDirectory(std::move(hostDirectory))
    {
    }

    Path foundCase(const Path& path) override
    {
        m_files.seen(treeCall(Call::TreeFoundCase, path));
        return m_inner->foundCase(path);
    }
    std::optional<platform::TreeEntry> find(const Path& path) override
    {
        m_files.seen(treeCall(Call::TreeFind, path));
        return m_inner->find(path);
    }
    void listEachAtMost(const Path& directory, std::size_t atMost,
                        const std::function<void(platform::TreeEntry&&)>& take) override
    {
        m_files.seen(treeCall(Call::TreeList, directory));
        m_inner->listEachAtMost(directory, atMost, take);
    }
    std::vector<platform::TreeEntry> listUnfollowed(const Path& directory, std::size_t atMost) override
    {
        m_files.seen(treeCall(Call::TreeList, directory));
        return m_inner->listUnfollowed(directory, atMost);
    }
    std::unique_ptr<platform::TreeFile> openToRead(const Path& file) override
    {
        m_files.seen(treeCall(Call::TreeOpenToRead, file));
        return std::make_unique<FaultTreeFile>(m_inner->openToRead(file), m_files, file);
    }
    std::unique_ptr<platform::TreeFile> createNew(const Path& file, std::uint32_t permissions) override
    {
        m_files.seen(treeCall(Call::TreeCreateNew, file));
        return std::make_unique<FaultTreeFile>(m_inner->createNew(file, permissions), m_files, file);
    }
    void move(const Path& from, const Path& to, bool replace) override
    {
        // Reported with the target path only; the source of the move is not part of the CallSeen.
        m_files.seen(treeCall(Call::TreeMove, to));
        m_inner->move(from, to, replace);
    }
    bool moveInFrom(platform::ConfinedTree& other, const Path& file, const Path& to,
                    platform::Flush flush) override
    {
        m_files.seen(treeCall(Call::TreeMoveInFrom, to));
        if (m_files.refusingMovesIn())
            return false;
        // Unwraps another FaultTree's inner tree, which is reachable because both are the same
        // class, so the inner trees deal with each other directly.
        auto* passing = dynamic_cast<FaultTree*>(&other);
        return m_inner->moveInFrom(passing != nullptr ? *passing->m_inner : other, file, to, flush);
    }
    bool linkOpened(const Path& file, const platform::TreeFile& opened) override
    {
        m_files.seen(treeCall(Call::TreeLinkOpened, file));
        if (m_files.refusingLinks())
            return false;
        const auto* passing = dynamic_cast<const FaultTreeFile*>(&opened);
        return m_inner->linkOpened(file, passing != nullptr ? passing->inner() : opened);
    }
    void makeDirectory(const Path& directory) override
    {
        m_files.seen(treeCall(Call::TreeMakeDirectory, directory));
        m_inner->makeDirectory(directory);
    }
    void remove(const Path& file) override
    {
        m_files.seen(treeCall(Call::TreeRemove, file));
        m_inner->remove(file);
    }
    bool removeIfRegular(const Path& file) override
    {
        m_files.seen(treeCall(Call::TreeRemoveIfRegular, file));
        return m_inner->removeIfRegular(file);
    }
    bool removeTree(const Path& directory, const std::function<bool()>& stopRequested) override
    {
        m_files.seen(treeCall(Call::TreeRemoveTree, directory));
        return m_inner->removeTree(directory, stopRequested);
    }
    // These three pass straight through: they are never counted or hooked and are never steps.
    bool rootDeleted() override { return m_inner->rootDeleted(); }
    bool syncsWholeFileSystem() const override { return m_inner->syncsWholeFileSystem(); }
    void syncFileSystem() override { m_inner->syncFileSystem(); }
    std::uint64_t freeSpace() override
    {
        // Seen with an empty path. The real free space is still queried before the test's override
        // for this tree's host directory replaces it, when the override gives a value.
        m_files.seen(treeCall(Call::TreeFreeSpace, {}));
        const std::uint64_t real = m_inner->freeSpace();
        return m_files.shownFreeSpace(m_hostDirectory).value_or(real);
    }

  private:
    std::unique_ptr<platform::ConfinedTree> m_inner;
    FaultFileSystem& m_files;
    std::string m_hostDirectory;
};

} // namespace

std::vector<Call> treeCalls()
{
    std::vector<Call> calls;
    // Assumes the tree kinds are the last, contiguous entries of Call, from TreeFoundCase to
    // TreeDiscard. Any kind added after TreeDiscard would be listed here as a tree call.
    for (auto kind = static_cast<std::size_t>(Call::TreeFoundCase); kind < CallKinds; ++kind)
        calls.push_back(static_cast<Call>(kind));
    return calls;
}

// --- Steps -------------------------------------------------------------------------------------

void FaultInjector::failAt(int step, int osError, Persistence persistence, Mode mode)
{
    // Restarts the step count, so step numbers count from this call. A step of 0 lets every later
    // step pass.
    m_failAt = step;
    m_steps = 0;
    m_failedInLookUp = false;
    m_osError = osError;
    m_persistence = persistence;
    m_mode = mode;
}

bool FaultInjector::failingNow() const
{
    if (m_failAt == 0)
        return false;
    // Example with failAt 3: Once fails step 3 alone, so steps 4 and later pass again, while
    // ForGood fails steps 3, 4, 5 and on.
    return m_persistence == Persistence::Once ? m_steps == m_failAt : m_steps >= m_failAt;
}

void FaultInjector::fail() const
{
    // The Failure is of kind Io and carries the errno, with the step number and the errno's text
    // in its message.
    throw platform::Failure(
        platform::FailureKind::Io,
        "injected failure at step " + std::to_string(m_steps) + ": " + std::strerror(m_osError), m_osError);
}

void FaultInjector::step()
{
    ++m_steps;
    if (failingNow())
        fail();
}

void FaultInjector::lookUpStep()
{
    ++m_steps;
    if (failingNow()) {
        // Set only when the exact failAt step is a look-up. Later ForGood failures in look-ups
        // leave it as it was, and once set it stays true until failAt.
        m_failedInLookUp = m_failedInLookUp || m_steps == m_failAt;
        fail();
    }
}

void FaultInjector::writeStep(std::string_view bytes, const std::function<void(std::string_view)>& landHalf)
{
    ++m_steps;
    if (!failingNow())
        return;
    // Lands bytes.size()/2 bytes: 7 bytes land 3, and a 1-byte write lands an empty half. In Fail
    // mode nothing lands before the throw.
    if (m_mode == Mode::ShortWrite)
        landHalf(bytes.substr(0, bytes.size() / 2));
    fail();
}

// --- The file system ---------------------------------------------------------------------------

FaultFileSystem::FaultFileSystem(platform::FileSystem& inner, FaultInjector* steps)
    : m_inner(inner), m_steps(steps)
{
}

FaultFileSystem::~FaultFileSystem() = default;

void FaultFileSystem::before(Call call, Hook hook)
{
    // One hook per kind, so a new hook replaces the earlier one.
    m_hooks[static_cast<std::size_t>(call)] = std::move(hook);
}

void FaultFileSystem::before(const std::vector<Call>& calls, const Hook& hook)
{
    // The same hook is copied into the slot of each kind.
    for (const Call call : calls)
        before(call, hook);
}

void FaultFileSystem::fail(Call call, const platform::Failure& failure,
                           const std::function<bool(const CallSeen&)>& when)
{
    // failure and when are captured by copy, so the hook throws a copy of failure on each call.
    // With no when, every call of the kind fails.
    before(call, [failure, when](const CallSeen& seen) {
        if (!when || when(seen))
            throw failure;
    });
}

void FaultFileSystem::clear(Call call)
{
    // An empty hook is skipped by seen, and watched() turns false for the kind unless there are
    // steps.
    before(call, nullptr);
}

// Sums over every opening mode recorded for the call. Only calls made while countByPath was on are
// included, so otherwise the result is 0.
int FaultFileSystem::count(Call call, std::string_view path) const
{
    const std::string upper = upperCased(path);
    const std::lock_guard lock(m_countMutex);
    int calls = 0;
    for (const auto& [key, number] : m_countsByPath) {
        if (std::get<0>(key) == call && std::get<2>(key) == upper)
            calls += number;
    }
    return calls;
}

int FaultFileSystem::opens(platform::OpenMode mode, std::string_view path) const
{
    const std::lock_guard lock(m_countMutex);
    // Looks up the one exact key, so only Open calls made in this mode are found.
    const auto found = m_countsByPath.find({Call::Open, modeIndex(mode), upperCased(path)});
    return found == m_countsByPath.end() ? 0 : found->second;
}

// Leaves untouched the per-file counters behind nthOnFile, the hooks, and whether counting by path
// is on.
void FaultFileSystem::resetCounts()
{
    const std::lock_guard lock(m_countMutex);
    m_counts = {};
    m_opens = {};
    m_countsByPath.clear();
    m_bytesWritten = 0;
}

void FaultFileSystem::countedOnly(Call call, std::size_t bytes)
{
    const std::lock_guard lock(m_countMutex);
    ++m_counts[static_cast<std::size_t>(call)];
    m_bytesWritten += static_cast<std::int64_t>(bytes);
}

void FaultFileSystem::counted(const CallSeen& call)
{
    countedOnly(call.call, call.bytes);
}

// Counts first, then runs the hook, then takes a step. A throwing hook therefore leaves the call
// counted but takes no step, and the inner call never runs.
void FaultFileSystem::seen(const CallSeen& call)
{
    counted(call);
    if (const Hook& hook = m_hooks[static_cast<std::size_t>(call.call)])
        hook(call);
    if (m_steps != nullptr)
        m_steps->step();
}

void FaultFileSystem::seenWrite(const CallSeen& call, std::string_view bytes,
                                const std::function<void(std::string_view)>& landHalf)
{
    counted(call);
    if (const Hook& hook = m_hooks[static_cast<std::size_t>(call.call)])
        hook(call);
    if (m_steps != nullptr)
        m_steps->writeStep(bytes, landHalf);
}

void FaultFileSystem::seenOwn(Call call, std::string_view path, std::string_view source,
                              std::optional<platform::OpenMode> mode)
{
    {
        // The scope releases the mutex before seen, which takes it again through counted, and it
        // keeps hooks from running while it is held.
        const std::lock_guard lock(m_countMutex);
        if (mode)
            ++m_opens[static_cast<std::size_t>(*mode)];
        if (m_countingByPath)
            ++m_countsByPath[{call, modeIndex(mode), upperCased(path)}];
    }
    CallSeen observed;
    observed.call = call;
    // A view of the caller's argument, valid only while the hook runs.
    observed.path = path;
    observed.source = source;
    observed.mode = mode;
    seen(observed);
}

std::vector<std::string> FaultFileSystem::filesListed(const std::string& path,
                                                      const std::function<std::vector<std::string>()>& list)
{
    // Seen before the miss flag is checked, so a hook or step that throws leaves the flag set for
    // the next listing.
    seenOwn(Call::ListFiles, path);
    if (m_missNextListing) {
        m_missNextListing = false;
        return {};
    }
    return list();
}

std::vector<std::string> FaultFileSystem::listFiles(const std::string& pattern)
{
    return filesListed(pattern, [&] { return m_inner.listFiles(pattern); });
}

std::vector<std::string> FaultFileSystem::listDirectories(const std::string& directory)
{
    seenOwn(Call::ListDirectories, directory);
    return m_inner.listDirectories(directory);
}

std::vector<platform::DirectoryEntry> FaultFileSystem::listEntries(const std::string& directory)
{
    seenOwn(Call::ListEntries, directory);
    return m_inner.listEntries(directory);
}

bool FaultFileSystem::isDirectory(const std::string& path)
{
    seenOwn(Call::IsDirectory, path);
    return m_inner.isDirectory(path);
}

platform::FileStat FaultFileSystem::stat(const std::string& path)
{
    seenOwn(Call::Stat, path);
    // The inner result goes through the test's showStats function when one is set.
    return shown(m_inner.stat(path));
}

std::optional<platform::FileStat> FaultFileSystem::ordinaryFileStat(const std::string& path)
{
    seenOwn(Call::OrdinaryFileStat, path);
    auto stat = m_inner.ordinaryFileStat(path);
    if (stat)
        stat = shown(*stat);
    return stat;
}

bool FaultFileSystem::timesSettled(const platform::FileStat& stat)
{
    // Reads no disk, so it is neither counted nor hooked nor stepped.
    return m_settledAs ? *m_settledAs : m_inner.timesSettled(stat);
}

std::unique_ptr<platform::File> FaultFileSystem::open(const std::string& path, platform::OpenMode mode)
{
    // Seen before the inner open, so a throwing hook or step means the inner file is never opened.
    // The FaultFile keeps its own copy of path, which its CallSeens view.
    seenOwn(Call::Open, path, {}, mode);
    return std::make_unique<FaultFile>(m_inner.open(path, mode), *this, path, mode);
}

void FaultFileSystem::rename(const std::string& from, const std::string& to)
{
    // The target becomes the CallSeen path and the origin becomes its source.
    seenOwn(Call::Rename, to, from);
    m_inner.rename(from, to);
}

void FaultFileSystem::replace(const std::string& from, const std::string& to)
{
    seenOwn(Call::Replace, to, from);
    m_inner.replace(from, to);
}

void FaultFileSystem::copy(const std::string& from, const std::string& to)
{
    seenOwn(Call::Copy, to, from);
    m_inner.copy(from, to);
}

void FaultFileSystem::remove(const std::string& path)
{
    seenOwn(Call::Remove, path);
    m_inner.remove(path);
}

int FaultFileSystem::removeMatching(const std::string& pattern)
{
    seenOwn(Call::RemoveMatching, pattern);
    return m_inner.removeMatching(pattern);
}

void FaultFileSystem::createDirectory(const std::string& path)
{
    seenOwn(Call::CreateDirectory, path);
    m_inner.createDirectory(path);
}

void FaultFileSystem::createPrivateDirectory(const std::string& path)
{
    seenOwn(Call::CreatePrivateDirectory, path);
    m_inner.createPrivateDirectory(path);
}

std::unique_ptr<platform::ConfinedTree> FaultFileSystem::openTree(const std::string& hostDirectory,
                                                                  const std::string& shownRoot,
                                                                  platform::LinksOnTheWay links,
                                                                  platform::TreeResolution resolution)
{
    seenOwn(Call::OpenTree, hostDirectory);
    // The host directory is kept in the tree so its freeSpace can ask the test's override by
    // directory.
    return std::make_unique<FaultTree>(m_inner.openTree(hostDirectory, shownRoot, links, resolution), *this,
                                       hostDirectory);
}

// --- Path look-ups -----------------------------------------------------------------------------

FaultInjectingPathLookups::FaultInjectingPathLookups(platform::PathLookups& real, FaultInjector& faults)
    : m_real(real), m_faults(faults)
{
}

platform::PathLookups::EntryKind FaultInjectingPathLookups::entryKind(const std::string& hostPath,
                                                                      bool followLinks)
{
    // Look-ups are only steps: they are not counted and no hook sees them.
    m_faults.lookUpStep();
    return m_real.entryKind(hostPath, followLinks);
}

std::vector<std::string> FaultInjectingPathLookups::entryNames(const std::string& hostDirectory)
{
    m_faults.lookUpStep();
    return m_real.entryNames(hostDirectory);
}

std::string FaultInjectingPathLookups::canonicalPath(const std::string& hostPath)
{
    m_faults.lookUpStep();
    return m_real.canonicalPath(hostPath);
}

std::string FaultInjectingPathLookups::workingDirectory()
{
    m_faults.lookUpStep();
    return m_real.workingDirectory();
}

void FaultInjectingPathLookups::createDirectories(const std::string& hostPath)
{
    m_faults.lookUpStep();
    m_real.createDirectories(hostPath);
}

void FaultInjectingPathLookups::createLink(const std::string& target, const std::string& link)
{
    m_faults.lookUpStep();
    m_real.createLink(target, link);
}

} // namespace testsupport

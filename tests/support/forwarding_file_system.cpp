/*
 * Implements pass-through wrappers for open files, file systems, confined trees and tree files.
 * Each call first runs a hook (beforeCall, or beforeTreeCall for trees and their files) and then
 * forwards to the wrapped object, so a subclass can count, delay or throw before the real work. A
 * hook that throws keeps the call from happening. A file system wraps each tree it opens in a
 * ForwardingTree that points back at it, and each tree wraps the files it opens in turn, so calls
 * at every level reach the same file system.
 */
#include "tests/support/forwarding_file_system.h"

#include <functional>

namespace testsupport {

namespace {

// The forwarding file holds no number of its own: the inner file holds the one it shows.
platform::FileNumbers& unheld()
{
    // One function-local static, created on first use, is shared by every forwarding file.
    static platform::FileNumbers numbers;
    return numbers;
}

} // namespace

// The base is built before m_inner, so inner->number() is read while inner still owns the file.
// inner must not be null.
ForwardingFile::ForwardingFile(std::unique_ptr<platform::File> inner)
    : File(platform::FileNumber(unheld(), inner->number())), m_inner(std::move(inner))
{
}

// Each forwarding call runs the hook first, so a hook that throws keeps the inner file from seeing
// the call at all.
bool ForwardingFile::readLine(std::string& line)
{
    beforeCall();
    return m_inner->readLine(line);
}

void ForwardingFile::write(std::string_view bytes)
{
    beforeCall();
    m_inner->write(bytes);
}

int ForwardingFile::readByte(std::uint64_t position)
{
    beforeCall();
    return m_inner->readByte(position);
}

void ForwardingFile::writeByte(std::uint64_t position, unsigned char byte)
{
    beforeCall();
    m_inner->writeByte(position, byte);
}

void ForwardingFile::writeAt(std::uint64_t position, std::string_view bytes)
{
    beforeCall();
    m_inner->writeAt(position, bytes);
}

void ForwardingFile::sync()
{
    beforeCall();
    m_inner->sync();
}

void ForwardingFile::truncate(std::uint64_t length)
{
    beforeCall();
    m_inner->truncate(length);
}

bool ForwardingFile::tryLock()
{
    beforeCall();
    return m_inner->tryLock();
}

bool ForwardingFile::lockedElsewhere()
{
    beforeCall();
    return m_inner->lockedElsewhere();
}

platform::FileStat ForwardingFile::stat()
{
    beforeCall();
    return m_inner->stat();
}

std::vector<std::string> ForwardingFileSystem::listFiles(const std::string& pattern)
{
    beforeCall();
    return m_inner.listFiles(pattern);
}

std::vector<std::string> ForwardingFileSystem::listDirectories(const std::string& directory)
{
    beforeCall();
    return m_inner.listDirectories(directory);
}

bool ForwardingFileSystem::isDirectory(const std::string& path)
{
    beforeCall();
    return m_inner.isDirectory(path);
}

platform::FileStat ForwardingFileSystem::stat(const std::string& path)
{
    beforeCall();
    return m_inner.stat(path);
}

std::optional<platform::FileStat> ForwardingFileSystem::ordinaryFileStat(const std::string& path)
{
    beforeCall();
    return m_inner.ordinaryFileStat(path);
}

// The hook runs here like everywhere else. A wrapper that does not want this call counted
// overrides it, as FaultInjectingFileSystem does.
bool ForwardingFileSystem::timesSettled(const platform::FileStat& stat)
{
    beforeCall();
    return m_inner.timesSettled(stat);
}

// Returns the inner file unwrapped. A subclass that needs to see file calls wraps the result
// itself.
std::unique_ptr<platform::File> ForwardingFileSystem::open(const std::string& path, platform::OpenMode mode)
{
    beforeCall();
    return m_inner.open(path, mode);
}

void ForwardingFileSystem::rename(const std::string& from, const std::string& to)
{
    beforeCall();
    m_inner.rename(from, to);
}

void ForwardingFileSystem::replace(const std::string& from, const std::string& to)
{
    beforeCall();
    m_inner.replace(from, to);
}

void ForwardingFileSystem::copy(const std::string& from, const std::string& to)
{
    beforeCall();
    m_inner.copy(from, to);
}

void ForwardingFileSystem::remove(const std::string& path)
{
    beforeCall();
    m_inner.remove(path);
}

int ForwardingFileSystem::removeMatching(const std::string& pattern)
{
    beforeCall();
    return m_inner.removeMatching(pattern);
}

void ForwardingFileSystem::createDirectory(const std::string& path)
{
    beforeCall();
    m_inner.createDirectory(path);
}

void ForwardingFileSystem::createPrivateDirectory(const std::string& path)
{
    beforeCall();
    m_inner.createPrivateDirectory(path);
}

std::unique_ptr<platform::ConfinedTree> ForwardingFileSystem::openTree(const std::string& hostDirectory,
                                                                       const std::string& shownRoot)
{
    beforeCall();
    // The hook runs once for opening. The tree's own later calls reach this file system through
    // beforeTreeCall, which the tree may call because it is a friend.
    return std::make_unique<ForwardingTree>(m_inner.openTree(hostDirectory, shownRoot), *this);
}

namespace {

// A file of a forwarding tree: tells the tree's file system before every call.
class ForwardingTreeFile : public platform::TreeFile
{
  public:
    ForwardingTreeFile(std::unique_ptr<platform::TreeFile> inner, std::function<void(TreeCall)> before)
        : m_inner(std::move(inner)), m_before(std::move(before))
    {
    }

    // Reading the stat taken at opening runs no callback, so it is never reported.
    const platform::FileStat& openedStat() const override { return m_inner->openedStat(); }
    std::size_t read(char* buffer, std::size_t size) override
    {
        m_before(TreeCall::Read);
        return m_inner->read(buffer, size);
    }
    void write(std::string_view bytes) override
    {
        m_before(TreeCall::Write);
        m_inner->write(bytes);
    }
    void finish(std::int64_t seconds, std::int64_t nanoseconds) override
    {
        m_before(TreeCall::Finish);
        m_inner->finish(seconds, nanoseconds);
    }
    void discard() override
    {
        m_before(TreeCall::Discard);
        m_inner->discard();
    }

  private:
    std::unique_ptr<platform::TreeFile> m_inner;
    std::function<void(TreeCall)> m_before;
};

} // namespace

std::unique_ptr<platform::TreeFile> ForwardingTree::forwarded(std::unique_ptr<platform::TreeFile> file,
                                                              const Path& path)
{
    // The callback keeps a copy of path and a pointer to this tree. Every call of the file
    // therefore reports the path it was opened at, and the tree must outlive the files it hands
    // out.
    return std::make_unique<ForwardingTreeFile>(
        std::move(file), [this, path](TreeCall call) { m_files.beforeTreeCall(call, path); });
}

ForwardingTree::Path ForwardingTree::foundCase(const Path& path)
{
    // The tree's own calls report to the file system before they are forwarded, so a throwing hook
    // leaves the inner tree untouched.
    m_files.beforeTreeCall(TreeCall::FoundCase, path);
    return m_inner->foundCase(path);
}

std::optional<platform::TreeEntry> ForwardingTree::find(const Path& path)
{
    m_files.beforeTreeCall(TreeCall::Find, path);
    return m_inner->find(path);
}

std::vector<platform::TreeEntry> ForwardingTree::list(const Path& directory)
{
    m_files.beforeTreeCall(TreeCall::List, directory);
    return m_inner->list(directory);
}

std::unique_ptr<platform::TreeFile> ForwardingTree::openToRead(const Path& file)
{
    m_files.beforeTreeCall(TreeCall::OpenToRead, file);
    // The hook runs before the inner open, so a hook that throws leaves no file opened. A file
    // that does open is wrapped before it is returned.
    return forwarded(m_inner->openToRead(file), file);
}

std::unique_ptr<platform::TreeFile> ForwardingTree::createNew(const Path& file)
{
    m_files.beforeTreeCall(TreeCall::CreateNew, file);
    return forwarded(m_inner->createNew(file), file);
}

void ForwardingTree::move(const Path& from, const Path& to, bool replace)
{
    m_files.beforeTreeCall(TreeCall::Move, to);
    m_inner->move(from, to, replace);
}

void ForwardingTree::remove(const Path& file)
{
    m_files.beforeTreeCall(TreeCall::Remove, file);
    m_inner->remove(file);
}

bool ForwardingTree::removeIfRegular(const Path& file)
{
    m_files.beforeTreeCall(TreeCall::RemoveIfRegular, file);
    return m_inner->removeIfRegular(file);
}

} // namespace testsupport

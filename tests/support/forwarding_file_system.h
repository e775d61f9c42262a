#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/confined_tree.h"
#include "platform/file_system.h"

namespace testsupport {

// An open file that passes every call on to another one. It shows the other file's number, which
// that file holds. Wrappers override the calls they watch or change, or beforeCall() to act before
// every call.
class ForwardingFile : public platform::File
{
  public:
    explicit ForwardingFile(std::unique_ptr<platform::File> inner);

    bool readLine(std::string& line) override;
    void write(std::string_view bytes) override;
    int readByte(std::uint64_t position) override;
    void writeByte(std::uint64_t position, unsigned char byte) override;
    void writeAt(std::uint64_t position, std::string_view bytes) override;
    void sync() override;
    void truncate(std::uint64_t length) override;
    bool tryLock() override;
    bool lockedElsewhere() override;
    platform::FileStat stat() override;

  protected:
    virtual void beforeCall() {}

    std::unique_ptr<platform::File> m_inner;
};

// The calls of a confined tree and of the files it opens, as a forwarding file system sees them.
enum class TreeCall {
    FoundCase,
    Find,
    List,
    OpenToRead,
    CreateNew,
    Move,
    Remove,
    RemoveIfRegular,
    Read,
    Write,
    Finish,
    Discard
};

class ForwardingFileSystem;

// A confined tree that passes every call on to another one, telling its file system first
// (ForwardingFileSystem::beforeTreeCall) with the path it acts on (a move's target).
class ForwardingTree : public platform::ConfinedTree
{
  public:
    ForwardingTree(std::unique_ptr<platform::ConfinedTree> inner, ForwardingFileSystem& files)
        : m_inner(std::move(inner)), m_files(files)
    {
    }

    Path foundCase(const Path& path) override;
    std::optional<platform::TreeEntry> find(const Path& path) override;
    std::vector<platform::TreeEntry> list(const Path& directory) override;
    std::unique_ptr<platform::TreeFile> openToRead(const Path& file) override;
    std::unique_ptr<platform::TreeFile> createNew(const Path& file) override;
    void move(const Path& from, const Path& to, bool replace) override;
    void remove(const Path& file) override;
    bool removeIfRegular(const Path& file) override;

  private:
    std::unique_ptr<platform::TreeFile> forwarded(std::unique_ptr<platform::TreeFile> file, const Path& path);

    std::unique_ptr<platform::ConfinedTree> m_inner;
    ForwardingFileSystem& m_files;
};

// A file system that passes every call on to another one; tests, benchmarks and campaigns override
// the calls they watch or change, or beforeCall() to act before every call.
class ForwardingFileSystem : public platform::FileSystem
{
  public:
    explicit ForwardingFileSystem(platform::FileSystem& inner) : m_inner(inner) {}

    std::vector<std::string> listFiles(const std::string& pattern) override;
    std::vector<std::string> listDirectories(const std::string& directory) override;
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
                                                     const std::string& shownRoot) override;
    platform::FileNumbers& fileNumbers() override { return m_inner.fileNumbers(); }

  protected:
    friend class ForwardingTree;

    virtual void beforeCall() {}
    // Before every call of the trees it opens and their files; passes on to beforeCall().
    virtual void beforeTreeCall(TreeCall, const platform::ConfinedTree::Path&) { beforeCall(); }

    platform::FileSystem& m_inner;
};

} // namespace testsupport

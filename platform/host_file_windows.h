#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/buffered_file.h"
#include "platform/host_calls_windows.h"

namespace platform {

// An open Windows file. Every opener shares reading, writing and deleting with the others, as POSIX
// lets them: readers go on while a writer works, and a file open for reading can still be replaced.
// Locks are byte-range locks on one byte far past any content, so that they keep other lockers off
// without keeping anyone from the bytes themselves; a directory, which takes no byte-range locks, is
// locked by a second handle that lets no other locker in.
class WindowsFile : public BufferedFile
{
  public:
    // Opens hostPath; path names the file in failures.
    static std::unique_ptr<WindowsFile> open(const std::string& hostPath, const std::string& path,
                                             OpenMode mode, FileNumber number);

    void write(std::string_view bytes) override;
    int readByte(std::uint64_t position) override;
    void writeByte(std::uint64_t position, unsigned char byte) override;
    void writeAt(std::uint64_t position, std::string_view bytes) override;
    void sync() override;
    void truncate(std::uint64_t length) override;
    bool tryLock() override;
    bool lockedElsewhere() override;
    FileStat stat() override;

  private:
    WindowsFile(Handle handle, std::string hostPath, std::string path, bool directory, FileNumber number);

    std::size_t readSome(char* buffer, std::size_t size) override;
    // Opens the directory as a locker does; invalid with the last error set when it cannot.
    Handle openDirectoryLock(DWORD shareMode) const;

    Handle m_handle;
    std::string m_hostPath;
    bool m_directory;
    Handle m_directoryLock;
};

} // namespace platform

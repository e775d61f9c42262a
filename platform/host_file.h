#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

// An open host file. Lines are read through a buffer of its own, since databanks are read line by
// line and may be megabytes long; each system gives the rest (host_file_posix.cpp,
// host_file_windows.cpp).
//
// On Windows every opener shares reading, writing and deleting with the others, as POSIX lets them:
// readers go on while a writer works, and a file open for reading can still be replaced. Locks there
// are byte-range locks on one byte far past any content, so that they keep other lockers off without
// keeping anyone from the bytes themselves; a directory, which takes no byte-range locks, is locked
// by a second handle that lets no other locker in.
class HostFile : public File
{
  public:
    // Opens hostPath as mode asks; path names the file in failures. Throws Failure.
    static std::unique_ptr<HostFile> open(const std::string& hostPath, const std::string& path, OpenMode mode,
                                          FileNumber number);
    ~HostFile() override;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    bool readLine(std::string& line) override;
    std::uint64_t lineBytesRead() const override { return m_bufferStart + m_begin; }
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
    // What the system keeps of the open file: a descriptor, or a handle and the directory's lock.
    struct Native;

    HostFile(std::unique_ptr<Native> native, std::string path, FileNumber number);

    // Reads up to size bytes at the current position; 0 at the end. Throws Failure.
    std::size_t readSome(char* buffer, std::size_t size);
    // Reads the next block into the buffer; false at the end of the file.
    bool refill();
    // Lines still buffered must read as the file stands after bytes were written from offset start.
    void bufferWritten(std::uint64_t start, std::string_view bytes);

    const std::string& path() const { return m_path; }

    std::unique_ptr<Native> m_native;
    std::string m_path;
    // Made on the first read: most opens only write, test a byte or take a lock.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;         // next unread byte in m_buffer
    std::size_t m_end = 0;           // end of the valid bytes in m_buffer
    std::uint64_t m_bufferStart = 0; // file offset of m_buffer[0]
};

} // namespace platform

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

struct stat;

namespace platform {

// What the host's stat() says about a file, in the platform's terms.
FileStat fileStatOf(const struct stat& status);

// An open host file descriptor. Lines are read through a buffer of its own, since databanks are
// read line by line and may be megabytes long.
class HostFile : public File
{
  public:
    // Takes ownership of fd; path names the file in failure messages.
    HostFile(int fd, std::string path, FileNumber number);
    ~HostFile() override;

    bool readLine(std::string& line) override;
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
    // Reads the next block into the buffer; false at the end of the file.
    bool refill();

    int m_fd;
    std::string m_path;
    // Made on the first read: most opens only write, test a byte or take a lock.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;         // next unread byte in m_buffer
    std::size_t m_end = 0;           // end of the valid bytes in m_buffer
    std::uint64_t m_bufferStart = 0; // file offset of m_buffer[0]
};

} // namespace platform

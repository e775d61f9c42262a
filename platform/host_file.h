#pragma once

#include <cstdint>
#include <string>

#include "platform/buffered_file.h"

struct stat;

namespace platform {

// What the host's stat() says about a file, in the platform's terms.
FileStat fileStatOf(const struct stat& status);

// An open host file descriptor.
class HostFile : public BufferedFile
{
  public:
    // Takes ownership of fd; path names the file in failure messages.
    HostFile(int fd, std::string path, FileNumber number);
    ~HostFile() override;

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
    std::size_t readSome(char* buffer, std::size_t size) override;

    int m_fd;
};

} // namespace platform

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

// An open host file whose lines are read through a buffer of its own, since databanks are read line
// by line and may be megabytes long. Each host gives the reading of the next bytes.
class BufferedFile : public File
{
  public:
    bool readLine(std::string& line) override;

  protected:
    BufferedFile(FileNumber number, std::string path) : File(std::move(number)), m_path(std::move(path)) {}

    // Reads up to size bytes at the current position; 0 at the end. Throws Failure.
    virtual std::size_t readSome(char* buffer, std::size_t size) = 0;
    // Lines still buffered must read as the file stands after bytes were written from offset start.
    void bufferWritten(std::uint64_t start, std::string_view bytes);

    const std::string& path() const { return m_path; }

  private:
    // Reads the next block into the buffer; false at the end of the file.
    bool refill();

    std::string m_path;
    // Made on the first read: most opens only write, test a byte or take a lock.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;         // next unread byte in m_buffer
    std::size_t m_end = 0;           // end of the valid bytes in m_buffer
    std::uint64_t m_bufferStart = 0; // file offset of m_buffer[0]
};

} // namespace platform

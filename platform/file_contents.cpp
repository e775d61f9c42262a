/*
 * Tells whether two files hold the same bytes by reading both through raw descriptors in 1 MiB
 * blocks and comparing them block by block. ReadOnlyFile owns one descriptor, opened on the host
 * path but naming the Windows path in failures.
 */
#include "platform/file_contents.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/system_call.h"

namespace platform {

namespace {

class ReadOnlyFile
{
  public:
    ReadOnlyFile(const std::string& hostPath, const std::string& shownPath)
        : m_descriptor(retryOnInterrupt([&] { return ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC); })),
          m_shownPath(shownPath)
    {
        if (m_descriptor < 0)
            throw failureFromErrno(errno, "open", shownPath);
    }
    ~ReadOnlyFile() { ::close(m_descriptor); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Fills buffer as far as the file goes; gives the count read (less only at the end).
    std::size_t fill(char* buffer, std::size_t size)
    {
        std::size_t done = 0;
        // read may return fewer bytes than asked, so the loop goes on until the block is full; a
        // return of 0 marks the end of the file.
        while (done < size) {
            const ssize_t got =
                retryOnInterrupt([&] { return ::read(m_descriptor, buffer + done, size - done); });
            if (got < 0)
                throw failureFromErrno(errno, "read", m_shownPath);
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

  private:
    int m_descriptor;
    std::string m_shownPath;
};

constexpr std::size_t BlockSize = 1 << 20;

} // namespace

bool sameContents(const DriveMap& drives, const std::string& windowsPathA, const std::string& windowsPathB)
{
    ReadOnlyFile a(drives.toHost(windowsPathA), windowsPathA);
    ReadOnlyFile b(drives.toHost(windowsPathB), windowsPathB);
    std::string blockA(BlockSize, '\0');
    std::string blockB(BlockSize, '\0');
    for (;;) {
        const std::size_t gotA = a.fill(blockA.data(), BlockSize);
        const std::size_t gotB = b.fill(blockB.data(), BlockSize);
        // Files of different length give different counts in the block where the shorter one ends.
        // With two equal files of exactly 1,048,576 bytes, the first blocks are full and equal;
        // the next fill gives 0 for both, 0 bytes compare equal, and 0 < BlockSize returns true.
        if (gotA != gotB || std::memcmp(blockA.data(), blockB.data(), gotA) != 0)
            return false;
        if (gotA < BlockSize)
            return true;
    }
}

} // namespace platform

#pragma once

#include <string>
#include <string_view>

namespace platform {

// A file only this user may read or write, made afresh under a name nobody else chose (never one that
// stood there), holding the bytes given, for handing to another program by its host path; removed when
// the object goes. Built for POSIX hosts only so far, as the link that hands such files to its
// transport.
class PrivateTemporaryFile
{
  public:
    // Makes the file in directory, or in the system's directory of temporary files (TMPDIR, else /tmp)
    // when directory is empty, with a name beginning with prefix. Throws Failure.
    PrivateTemporaryFile(const std::string& directory, const std::string& prefix, std::string_view bytes);
    ~PrivateTemporaryFile();
    PrivateTemporaryFile(const PrivateTemporaryFile&) = delete;
    PrivateTemporaryFile& operator=(const PrivateTemporaryFile&) = delete;

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

} // namespace platform

/*
 * Wraps opendir and readdir: the constructor opens the directory once and keeps errno when that
 * fails, next() hands out entries until readdir reports the end, and entryIs() classifies an entry
 * by its d_type, falling back to stat on the joined path only for links and unknown types.
 */
#include "platform/directory_reader_posix.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "basics/slash_path.h"
#include "platform/failure.h"

namespace platform {

DirectoryReader::DirectoryReader(const std::string& hostPath)
    : m_directory(opendir(hostPath.c_str())), m_path(hostPath)
{
    if (m_directory == nullptr)
        m_openError = errno;
}

DirectoryReader::~DirectoryReader()
{
    if (m_directory != nullptr)
        closedir(m_directory);
}

const dirent* DirectoryReader::next()
{
    if (m_directory == nullptr)
        return nullptr;
    for (;;) {
        // readdir returns nullptr both at the end and on error; only errno, cleared just before
        // the call, tells the two apart.
        errno = 0;
        const dirent* entry = readdir(m_directory);
        if (entry == nullptr) {
            if (errno != 0)
                throw failureFromErrno(errno, "read the directory", m_path);
            return nullptr;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            return entry;
    }
}

bool DirectoryReader::entryIs(const dirent& entry, unsigned type) const
{
    // The entry's own type saves a stat for all but links and file systems that do not report it.
    if (entry.d_type == DT_REG)
        return type == S_IFREG;
    if (entry.d_type == DT_DIR)
        return type == S_IFDIR;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat status
    {
    };
    // stat follows the link, so a link to a directory counts as S_IFDIR, while a dangling link or
    // one that cannot be examined matches no type.
    if (::stat((basics::HostPath(m_path) / entry.d_name).text().c_str(), &status) != 0)
        return false;
    return (status.st_mode & S_IFMT) == type;
}

} // namespace platform

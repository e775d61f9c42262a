#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory_reader.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/host_file.h"
#include "platform/host_file_stat.h"
#include "platform/name_match.h"
#include "platform/system_call.h"

namespace platform {

namespace {

int openFlags(OpenMode mode)
{
    switch (mode) {
    case OpenMode::Read:
        return O_RDONLY;
    case OpenMode::Append:
        return O_WRONLY | O_APPEND | O_CREAT;
    case OpenMode::Create:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::CreateExclusive:
        return O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::ReadWrite:
        return O_RDWR;
    }
    return O_RDONLY;
}

std::string baseName(const std::string& path, char separator)
{
    return path.substr(path.rfind(separator) + 1);
}

} // namespace

HostFileSystem::HostFileSystem(DriveMap& drives) : m_drives(drives) {}

std::vector<std::string> HostFileSystem::listFiles(const std::string& pattern)
{
    const std::string full = m_drives.absolute(pattern);
    const std::size_t lastSeparator = full.rfind('\\');
    const std::string directory = full.substr(0, lastSeparator + 1);
    const std::string name = full.substr(lastSeparator + 1);
    if (hasWildcards(directory))
        throw Failure(FailureKind::InvalidArgument,
                      "Wildcards are allowed only in the file name: " + pattern);
    const auto toHost = [&](const std::string& path) {
        try {
            return m_drives.toHost(path);
        } catch (const Failure& failure) {
            throw Failure(failure.kind(), "Cannot list " + pattern + ": " + failure.what(), failure.osError());
        }
    };

    std::vector<std::string> names;
    if (name.empty()) {
        toHost(directory); // a drive not ready still fails the listing
        return names;
    }
    if (!hasWildcards(name)) {
        // The file's own host path resolves its directory as well: no second look-up of that.
        const std::string host = toHost(full);
        struct stat status
        {
        };
        const std::string found = baseName(host, '/');
        if (::stat(host.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !isHiddenName(found))
            names.push_back(found);
        return names;
    }
    DirectoryReader reader(toHost(directory));
    if (reader.openError() != 0 && reader.openError() != ENOENT && reader.openError() != ENOTDIR)
        throw failureFromErrno(reader.openError(), "list", pattern);
    while (const dirent* entry = reader.next()) {
        if (!isHiddenName(entry->d_name) && matchesPattern(entry->d_name, name) &&
            reader.entryIs(*entry, S_IFREG))
            names.emplace_back(entry->d_name);
    }
    return names;
}

std::vector<std::string> HostFileSystem::listDirectories(const std::string& directory)
{
    DirectoryReader reader(m_drives.toHost(directory));
    if (reader.openError() != 0 && reader.openError() != ENOENT && reader.openError() != ENOTDIR)
        throw failureFromErrno(reader.openError(), "list", directory);
    std::vector<std::string> names;
    while (const dirent* entry = reader.next()) {
        if (!isHiddenName(entry->d_name) && reader.entryIs(*entry, S_IFDIR))
            names.emplace_back(entry->d_name);
    }
    return names;
}

bool HostFileSystem::isDirectory(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(m_drives.toHost(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

FileStat HostFileSystem::stat(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(m_drives.toHost(path).c_str(), &status) != 0)
        throw failureFromErrno(errno, "read the attributes of", path);
    return fileStatOf(status);
}

std::unique_ptr<File> HostFileSystem::open(const std::string& path, OpenMode mode)
{
    const std::string host = m_drives.toHost(path);
    const int fd = retryOnInterrupt([&] { return ::open(host.c_str(), openFlags(mode) | O_CLOEXEC, 0666); });
    if (fd < 0)
        throw failureFromErrno(errno, "open", path);
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw failureFromErrno(error, "open", path);
    }
    return std::make_unique<HostFile>(fd, path, m_numbers.acquire());
}

void HostFileSystem::createDirectory(const std::string& path)
{
    if (::mkdir(m_drives.toHost(path).c_str(), 0777) != 0)
        throw failureFromErrno(errno, "create the directory", path);
}

} // namespace platform

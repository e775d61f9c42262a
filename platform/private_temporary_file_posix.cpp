/*
 * Writes the bytes given into a fresh file made by mkstemp, and unlinks that file when the object
 * is destroyed. The constructor picks the folder, creates the file, keeps its path, then writes
 * until every byte is out.
 */
#include "platform/private_temporary_file.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "platform/failure.h"
#include "platform/host_calls_posix.h"

namespace platform {

PrivateTemporaryFile::PrivateTemporaryFile(const std::string& directory, const std::string& prefix,
                                           std::string_view bytes)
{
    std::string folder = directory;
    if (folder.empty()) {
        const char* temporary = std::getenv("TMPDIR");
        // TMPDIR is taken only when it holds an absolute path, and "/tmp" otherwise.
        folder = temporary != nullptr && *temporary == '/' ? temporary : "/tmp";
    }
    // Folder /tmp with prefix "key-" gives "/tmp/key-XXXXXX", whose X's mkstemp replaces in place.
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    // mkstemp makes the file exclusively, with mode 0600.
    const Descriptor file(::mkstemp(pattern.data()));
    if (!file.valid())
        throw failureFromErrno(errno, "create", pattern);
    m_path = pattern;
    // write may take only part of the bytes, so the loop drops what was written and goes on.
    while (!bytes.empty()) {
        const ssize_t written =
            retryOnInterrupt([&] { return ::write(file.get(), bytes.data(), bytes.size()); });
        if (written < 0) {
            // errno is saved before unlink can change it. The file is removed here because a
            // constructor that throws never runs the destructor.
            const int error = errno;
            ::unlink(m_path.c_str());
            throw failureFromErrno(error, "write", m_path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

PrivateTemporaryFile::~PrivateTemporaryFile()
{
    ::unlink(m_path.c_str());
}

} // namespace platform

/*
 * Gives tests host-level helpers that behave alike on POSIX and Windows: environment variables and
 * the time zone, file times, symbolic links, probes for links, reflinks and a SIGTERM handler,
 * running one program many times at once, and sparse or partly written large files. The functions
 * are independent of each other and keep no state except the cached link probe. Several setup
 * steps throw std::runtime_error when the host refuses them. The probes and the large-file makers
 * answer with a bool or a reason string instead.
 */
#include "tests/support/host_helpers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

void setVariable(const std::string& name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    // The final 1 replaces any value that is already set.
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unsetVariable(const std::string& name)
{
#ifdef _WIN32
    // On Windows, an empty value removes the variable.
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

void readTimeZone()
{
#ifdef _WIN32
    _tzset();
#else
    // Rereads TZ, so a time zone set through setVariable takes effect for the local-time calls
    // that follow.
    tzset();
#endif
}

std::tm localCalendar(std::time_t moment)
{
    // The reentrant forms fill this caller-owned struct rather than a buffer shared across calls.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    return local;
}

// fraction is in nanoseconds. Only the modification time changes, and the access time stays as it
// was.
void setModifiedAt(const std::string& hostPath, std::int64_t seconds, std::int64_t fraction)
{
#ifdef _WIN32
    // The C++ library of this compiler sets whole seconds only; the system keeps tenths of microseconds.
    constexpr std::int64_t epochInFileTime = 116444736000000000;
    // The system counts hundreds of nanoseconds, so a fraction of 123456789 becomes 1234567 ticks
    // and its last two digits are dropped.
    const std::int64_t ticks = epochInFileTime + seconds * 10000000 + fraction / 100;
    // FILETIME takes the low and the high 32 bits of the tick count separately.
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Backup semantics lets the handle open a directory as well, and write-attributes access is
    // all that SetFileTime needs. The handle is closed whether or not the time was set.
    const HANDLE file =
        CreateFileW(std::filesystem::path(hostPath).make_preferred().wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool set = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, nullptr, &time);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!set)
        throw std::runtime_error("Cannot set the time of " + hostPath);
#else
    // file_clock::from_sys turns the system-clock moment into the clock that the library keeps
    // file times in.
    const std::chrono::sys_time<std::chrono::nanoseconds> moment{std::chrono::seconds(seconds) +
                                                                 std::chrono::nanoseconds(fraction)};
    std::error_code error;
    std::filesystem::last_write_time(hostPath, std::chrono::file_clock::from_sys(moment), error);
    if (error)
        throw std::runtime_error("Cannot set the time of " + hostPath + ": " + error.message());
#endif
}

// On Windows a refused creation answers false. On POSIX a failure throws, so true is the only
// answer there.
bool makeLink(const std::string& target, const std::string& link, bool directory)
{
#ifdef _WIN32
    // The C++ library of this compiler makes no links on Windows; the system call does.
    const std::wstring wideLink = std::filesystem::path(link).make_preferred().wstring();
    const std::wstring wideTarget = std::filesystem::path(target).make_preferred().wstring();
    // The unprivileged flag lets creation succeed where the system allows links without elevation.
    // The directory flag marks a link to a directory.
    const DWORD flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Success also requires that an entry is found at the link's path afterwards.
    return CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(), flags) &&
           GetFileAttributesW(wideLink.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code error;
    if (directory)
        std::filesystem::create_directory_symlink(target, link, error);
    else
        std::filesystem::create_symlink(target, link, error);
    if (error)
        throw std::runtime_error("Cannot make the link " + link + ": " + error.message());
    return true;
#endif
}

std::vector<std::string> namesIn(const std::string& hostDirectory)
{
    std::vector<std::string> names;
    // A missing path, or one that is not a directory, gives an empty list.
    if (std::filesystem::is_directory(hostDirectory)) {
        for (const auto& entry : std::filesystem::directory_iterator(hostDirectory))
            names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to let tests compare lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool isLink(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(std::filesystem::path(path).make_preferred().c_str());
    // Any reparse point counts, not only a symbolic link. A missing path gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    return std::filesystem::is_symlink(path);
#endif
}

void removeLink(const std::string& path)
{
    // Does nothing where no link stands, so a test can clean up whether or not its link was made.
    if (!isLink(path))
        return;
#ifdef _WIN32
    // A link to a directory is removed as a directory, one to a file as a file.
    const std::wstring wide = std::filesystem::path(path).make_preferred().wstring();
    const bool removed = (GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? RemoveDirectoryW(wide.c_str())
                             : DeleteFileW(wide.c_str());
    if (!removed)
        throw std::runtime_error("Cannot remove the link " + path);
#else
    // Removes the link itself, never what it points at.
    std::filesystem::remove(path);
#endif
}

bool linksAvailable()
{
    // Probed once per process in a temporary directory. Later calls reuse the first answer.
    static const bool available = [] {
        const std::filesystem::path probe =
            std::filesystem::temp_directory_path() / ("moxdesk-link-probe-" + std::to_string(std::rand()));
        std::filesystem::create_directories(probe / "target");
        const bool made = makeLink((probe / "target").string(), (probe / "link").string(), true);
        std::error_code ignored;
        std::filesystem::remove_all(probe, ignored);
        return made;
    }();
    return available;
}

bool reflinksAvailable(const std::string& hostDirectory)
{
#ifdef _WIN32
    (void)hostDirectory;
    return false;
#else
    // The probe lies in hostDirectory because reflink support depends on the file system there.
    const std::string probe = hostDirectory + "/moxdesk-reflink-probe-" + std::to_string(std::rand());
    std::ofstream(probe + "-a", std::ios::binary) << "probe";
    const int from = ::open((probe + "-a").c_str(), O_RDONLY | O_CLOEXEC);
    // O_EXCL makes an existing file of that name fail the probe instead of being overwritten.
    const int to = ::open((probe + "-b").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // FICLONE asks the file system to share the source's blocks with the new file, and the call
    // fails where it cannot.
    const bool cloned = from >= 0 && to >= 0 && ::ioctl(to, FICLONE, from) == 0;
    // Both descriptors are closed and both files removed whatever the outcome, and errors are
    // ignored.
    for (const int fd : {from, to}) {
        if (fd >= 0)
            ::close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove(probe + "-a", ignored);
    std::filesystem::remove(probe + "-b", ignored);
    return cloned;
#endif
}

bool terminationHandled()
{
#ifdef _WIN32
    // The C library has no query that leaves the handler as it is (under Wine its SIG_GET stands in as
    // the handler), so the handler is taken out and put back. Another thread may set one in between:
    // it is the one put back then. Nothing raises the signal meanwhile, as only the caller raises it.
    const auto taken = std::signal(SIGTERM, SIG_DFL);
    const auto setMeanwhile = std::signal(SIGTERM, taken);
    // A handler set by another thread between the two calls came back from the second call, which
    // replaced it with taken. It is therefore put back once more and counts as handled.
    if (setMeanwhile != SIG_DFL && setMeanwhile != SIG_ERR) {
        std::signal(SIGTERM, setMeanwhile);
        return true;
    }
    // Otherwise the handler that was taken out decides. SIG_IGN counts as handled, as anything but
    // the default does.
    return taken != SIG_DFL && taken != SIG_ERR;
#else
    struct sigaction current
    {
    };
    ::sigaction(SIGTERM, nullptr, &current);
    return current.sa_handler != SIG_DFL;
#endif
}

namespace {

// Any exception that escapes the program becomes status 2.
int statusOf(const std::function<int()>& program)
{
    try {
        return program();
    } catch (...) {
        return 2;
    }
}

} // namespace

// Statuses come back in the order the programs were started. On Windows the programs are threads
// sharing this process's memory. On POSIX each is a forked child, so its changes to memory never
// reach the caller.
std::vector<int> runAtOnce(int programs, const std::function<int()>& program)
{
    std::vector<int> statuses;
#ifdef _WIN32
    // Each thread waits at the latch until all threads have arrived, and then they all run
    // together.
    std::latch start(programs);
    std::vector<int> results(static_cast<std::size_t>(programs));
    std::vector<std::thread> threads;
    for (int& result : results) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            result = statusOf(program);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    statuses = results;
#else
    int start[2];
    if (::pipe(start) != 0)
        throw std::runtime_error("Cannot make a pipe");
    std::vector<pid_t> children;
    for (int i = 0; i < programs; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("Cannot fork");
        // The child closes its copy of the write end first. Otherwise that copy would keep its own
        // read below from ever reaching the end.
        if (pid == 0) {
            ::close(start[1]);
            // A byte or a read error gives status 3. _exit ends the child without running the
            // parent's exit handlers or flushing its copied buffers.
            char go = 0;
            // Every program reads the end of the pipe at the same moment.
            ::_exit(::read(start[0], &go, 1) == 0 ? statusOf(program) : 3);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    // A child killed by a signal, or a failed wait, gives -1. An exit status keeps only its low 8
    // bits, so a program returning 256 reads as 0.
    for (const pid_t pid : children) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            statuses.push_back(-1);
        else
            statuses.push_back(WEXITSTATUS(status));
    }
#endif
    return statuses;
}

// Returns an empty string when a sparse file of the given size stands at hostPath, or else the
// reason it does not. A file that fails the probe, or meets a filesystem error, is removed.
std::string makeSparseFile(const std::string& hostPath, std::uintmax_t bytes)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(hostPath).parent_path();
    try {
        std::ofstream created(hostPath);
        created.close();
        // The probe grows the file to at most 1 GiB. Example: bytes of 4 GiB gives a probe of 1
        // GiB, and free space falling by more than 512 MiB means its blocks were really allocated.
        const std::uintmax_t probe = std::min<std::uintmax_t>(bytes, 1ull << 30);
        const std::uintmax_t before = fs::space(folder).available;
        fs::resize_file(hostPath, probe);
        // Other programs write beside the test: only a drop of half the size tells it was written.
        if (fs::space(folder).available + probe / 2 < before) {
            fs::remove(hostPath);
            return "the file system of " + folder.string() + " keeps no sparse files";
        }
        // The file reaches its full size only after the probe has passed.
        fs::resize_file(hostPath, bytes);
    } catch (const fs::filesystem_error& failure) {
        std::error_code ignored;
        fs::remove(hostPath, ignored);
        return "no sparse file of " + std::to_string(bytes) + " bytes in " + folder.string() + ": " +
               failure.what();
    }
    return "";
}

// Makes a file that holds real blocks across its whole length without writing every byte: 4096
// bytes at the start of each mebibyte. Example: bytes of 2.5 MiB writes blocks at 0, 1 MiB and 2
// MiB.
std::string makeLastingFile(const std::string& hostPath, std::uintmax_t bytes)
{
    namespace fs = std::filesystem;
    const std::string whyNot = makeSparseFile(hostPath, bytes);
    if (!whyNot.empty())
        return whyNot;
    // The room required is the file's size plus 1 GiB, on top of the sparse file already made.
    const fs::path folder = fs::path(hostPath).parent_path();
    // The engine refuses a copy that would leave its reserve of free space short.
    if (fs::space(folder).available < bytes + (1ull << 30)) {
        fs::remove(hostPath);
        return "the file system of " + folder.string() + " lacks the room a copy of " +
               std::to_string(bytes) + " bytes takes";
    }
    constexpr std::uintmax_t Mebibyte = 1 << 20;
    const std::string block(4096, 'L');
    std::fstream file(hostPath, std::ios::binary | std::ios::in | std::ios::out);
    // The loop stops at the first failed stream operation, and the return below reports it.
    for (std::uintmax_t at = 0; at < bytes && file; at += Mebibyte) {
        file.seekp(static_cast<std::streamoff>(at));
        // The last block is cut to the bytes left, so the file never grows past bytes. With bytes
        // of 1 MiB plus 100, the block at 1 MiB writes only 100 bytes.
        file.write(block.data(),
                   static_cast<std::streamsize>(std::min<std::uintmax_t>(block.size(), bytes - at)));
    }
    file.close();
    return file ? "" : "cannot write the blocks of " + hostPath;
}

} // namespace testsupport

/*
 * Shared helpers for the stress campaigns. Site gives a campaign its own drive C under a temporary
 * prefix, and Library builds a databank::Data over that prefix, optionally on a wrapped or
 * fault-injecting file system. Figures turns counts and violations into one printed line and an
 * exit status. forkChild, waitChild and NumberPipe let a parent and a child exchange 64-bit
 * numbers, and parseDatabank reads databank bytes without the library.
 */
#include "stress/stress_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "databank/text.h"

namespace stress {

namespace fs = std::filesystem;

Site::Site() : m_prefixDirectory(m_prefix.prefix())
{
    write("FileLoc", "Temporary path=C:\\TEMP\r\nVORN_MOX_Input=C:\\Data\\in\r\n");
    fs::create_directories(host("TEMP"));
    fs::create_directories(host("Prog"));
    fs::create_directories(host("Data"));
}

void Site::write(const std::string& relative, const std::string& bytes) const
{
    testsupport::TempPrefix::writeFile(host(relative), bytes);
}

std::string Site::read(const std::string& relative) const
{
    return testsupport::TempPrefix::readFile(host(relative));
}

bool Site::exists(const std::string& relative) const
{
    return testsupport::TempPrefix::fileExists(host(relative));
}

void Site::remove(const std::string& relative) const
{
    std::error_code ignored;
    fs::remove(host(relative), ignored);
}

std::vector<std::string> Site::list(const std::string& relativeDirectory) const
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(host(relativeDirectory), ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

Library::Library(const Site& site, platform::Clock& clock, const Wrap& wrap)
    : Library(site, clock, nullptr, wrap)
{
}

Library::Library(const Site& site, platform::Clock& clock, testsupport::FaultInjector& faults)
    : Library(site, clock, &faults, [&faults](platform::FileSystem& real) {
          return std::make_unique<testsupport::FaultFileSystem>(real, &faults);
      })
{
}

// Members are built in declaration order, and these initialisers rely on it: m_lookups comes
// before m_drives, which refers to it, and m_hostFiles comes before the wrap that receives it.
Library::Library(const Site& site, platform::Clock& clock, testsupport::FaultInjector* faults,
                 const Wrap& wrap)
    : m_lookups(faults == nullptr ? nullptr
                                  : std::make_unique<testsupport::FaultInjectingPathLookups>(
                                        platform::HostPathLookups::instance(), *faults)),
      m_drives(site.prefix(), m_lookups ? *m_lookups : platform::HostPathLookups::instance()),
      m_hostFiles(m_drives, m_hostClock), m_wrapped(wrap ? wrap(m_hostFiles) : nullptr)
{
    // Data uses the wrapped file system when there is one. hostFiles() always gives the unwrapped
    // one, so a campaign can stat files without passing through faults.
    platform::FileSystem& files = m_wrapped ? *m_wrapped : m_hostFiles;
    m_data = std::make_unique<databank::Data>(
        platform::Services{m_drives, files, clock, m_environment, m_processes});
    m_data->InitDatabank();
}

Figures::Figures(std::string campaign) : m_campaign(std::move(campaign)) {}

std::int64_t Figures::count(const std::string& name) const
{
    const auto found = m_counts.find(name);
    return found == m_counts.end() ? 0 : found->second;
}

void Figures::violation(const std::string& text)
{
    // Every violation is counted, but only the first ten are printed with their text.
    if (++m_violations <= 10)
        std::cout << m_campaign << ": VIOLATION: " << text << std::endl;
}

int Figures::finish() const
{
    std::cout << m_campaign << ":";
    for (const auto& [name, amount] : m_counts)
        std::cout << " " << name << "=" << amount;
    std::cout << " violations=" << m_violations << std::endl;
    return m_violations == 0 ? 0 : 1;
}

double monotonicNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Scale Scale::fromArguments(int argc, char** argv, std::int64_t defaultRuns)
{
    Scale scale;
    // A missing runs argument takes the default, and atoll gives 0 for text that is not a number,
    // which makes more() false at once. Without a seconds argument the limit is 1e9, so only runs
    // bounds the campaign.
    scale.runs = argc > 1 ? std::atoll(argv[1]) : defaultRuns;
    scale.seconds = argc > 2 ? std::atof(argv[2]) : 1e9;
    scale.started = monotonicNow();
    return scale;
}

bool Scale::more(std::int64_t done) const
{
    return done < runs && monotonicNow() - started < seconds;
}

pid_t forkChild(const std::function<int()>& body)
{
    // Flushing before the fork keeps buffered output from being printed once by each process.
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int status = 1;
    try {
        status = body();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "child %d failed: %s\n", ::getpid(), failure.what());
    }
    // _exit runs no destructors or exit handlers, so these flushes are the only way the child's
    // buffered output gets out. Objects the child inherited from the parent's frames are never
    // torn down in the child.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

int waitChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

std::string endingOf(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

NumberPipe::NumberPipe()
{
    int ends[2];
    // The pipe is made before any fork, so the parent and the child both inherit both ends.
    if (::pipe(ends) != 0)
        throw std::runtime_error("cannot make a pipe");
    m_read = ends[0];
    m_write = ends[1];
}

NumberPipe::~NumberPipe()
{
    if (m_read >= 0)
        ::close(m_read);
    if (m_write >= 0)
        ::close(m_write);
}

void NumberPipe::send(std::int64_t number) const
{
    // The eight bytes go in one write, below the pipe's atomic size, so a reader never sees part
    // of a number.
    if (::write(m_write, &number, sizeof number) != sizeof number)
        throw std::runtime_error("cannot send on the pipe");
}

bool NumberPipe::receive(std::int64_t& number) const
{
    // Returns false at end of file, which comes only once every write end is closed, this
    // process's own included; hence keepReceiving.
    return ::read(m_read, &number, sizeof number) == sizeof number;
}

std::vector<std::int64_t> NumberPipe::drain() const
{
    std::vector<std::int64_t> numbers;
    // Nonblocking only during the drain: read fails once the pipe is empty, which ends the loop,
    // and the old flags are then restored so receive blocks again.
    const int flags = ::fcntl(m_read, F_GETFL);
    ::fcntl(m_read, F_SETFL, flags | O_NONBLOCK);
    std::int64_t number = 0;
    while (::read(m_read, &number, sizeof number) == sizeof number)
        numbers.push_back(number);
    ::fcntl(m_read, F_SETFL, flags);
    return numbers;
}

void NumberPipe::keepSending()
{
    ::close(m_read);
    m_read = -1;
}

void NumberPipe::keepReceiving()
{
    ::close(m_write);
    m_write = -1;
}

std::string ParsedDatabank::value(const std::string& key) const
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

ParsedDatabank parseDatabank(const std::string& bytes)
{
    ParsedDatabank parsed;
    std::size_t start = 0;
    // Empty bytes give no entries and no fault. At the first bad line parsing stops and keeps what
    // was read: "a=1\r\nb" gives the entry a=1 and the fault unended last line "b".
    while (start < bytes.size()) {
        const auto end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            parsed.fault = "unended last line \"" + bytes.substr(start) + "\"";
            return parsed;
        }
        const std::string line = bytes.substr(start, end - start);
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.find_first_of("\r\n") != std::string::npos) {
            parsed.fault = "malformed line \"" + line + "\"";
            return parsed;
        }
        const std::string key = databank::trimBlanks(line.substr(0, equals));
        const std::string value = databank::trimBlanks(line.substr(equals + 1));
        parsed.entries.emplace_back(key, value);
        // emplace keeps the first value of a repeated key while entries keeps every line, so their
        // sizes differ exactly when a key repeats.
        parsed.values.emplace(key, value);
        start = end + 2;
    }
    return parsed;
}

HostLock::HostLock(const std::string& hostPath)
    : m_descriptor(::open(hostPath.c_str(), O_CREAT | O_RDWR, 0600))
{
    // flock waits until the exclusive lock is free; the lock is released when the destructor
    // closes the descriptor.
    if (m_descriptor < 0 || ::flock(m_descriptor, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + hostPath);
}

HostLock::~HostLock()
{
    ::close(m_descriptor);
}

} // namespace stress

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "databank/data.h"
#include "platform/clock.h"
#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"
#include "platform/process_starter.h"
#include "tests/support/fake_services.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_prefix.h"

namespace stress {

// A drive C: of its own in a fresh temporary folder, with the location databank naming C:\TEMP as
// the temporary directory (where swap files go), removed again at the end.
class Site
{
  public:
    Site();

    const std::string& prefix() const { return m_prefixDirectory; }
    std::string host(const std::string& relative) const { return m_prefix.driveC() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    void remove(const std::string& relative) const;
    // Names of the entries of a directory (hidden ones too).
    std::vector<std::string> list(const std::string& relativeDirectory) const;

  private:
    testsupport::TempPrefix m_prefix;
    std::string m_prefixDirectory;
};

// The library as a program of its own uses it: a Data over the site's prefix, on the clock given
// and on the host file system or one wrapping it.
class Library
{
  public:
    using Wrap = std::function<std::unique_ptr<platform::FileSystem>(platform::FileSystem&)>;

    Library(const Site& site, platform::Clock& clock, const Wrap& wrap = nullptr);
    // Every file operation and every path look-up of the library is a step of faults.
    Library(const Site& site, platform::Clock& clock, testsupport::FaultInjector& faults);

    databank::Data& data() { return *m_data; }
    platform::FileSystem& hostFiles() { return m_hostFiles; }

  private:
    Library(const Site& site, platform::Clock& clock, testsupport::FaultInjector* faults, const Wrap& wrap);

    std::unique_ptr<platform::PathLookups> m_lookups;
    platform::DriveMap m_drives;
    platform::SystemClock m_hostClock;
    platform::HostFileSystem m_hostFiles;
    std::unique_ptr<platform::FileSystem> m_wrapped;
    testsupport::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes{m_drives};
    std::unique_ptr<databank::Data> m_data;
};

// The system clock whose monotonic time can be moved on at once (timeouts without the wait).
class JumpingClock : public platform::SystemClock
{
  public:
    double monotonicSeconds() const override { return platform::SystemClock::monotonicSeconds() + m_ahead; }
    void jump(double seconds) { m_ahead += seconds; }

  private:
    double m_ahead = 0;
};

// The figures of a campaign, printed as one line, and the violations found.
class Figures
{
  public:
    explicit Figures(std::string campaign);

    void add(const std::string& name, std::int64_t amount = 1) { m_counts[name] += amount; }
    std::int64_t count(const std::string& name) const;
    // Records a violation; the first few are printed with their text.
    void violation(const std::string& text);
    std::int64_t violations() const { return m_violations; }
    // Prints the figures; gives the exit status (1 when any violation was found).
    int finish() const;

  private:
    std::string m_campaign;
    std::map<std::string, std::int64_t> m_counts;
    std::int64_t m_violations = 0;
};

// How much a campaign does: at most `runs` rounds, and none started after `seconds`.
struct Scale
{
    std::int64_t runs = 0;
    double seconds = 0;
    double started = 0;

    // From the arguments "<runs> [<seconds>]".
    static Scale fromArguments(int argc, char** argv, std::int64_t defaultRuns);
    bool more(std::int64_t done) const;
};

double monotonicNow();

// Runs body in a child process, which ends with its result (1 when it throws).
pid_t forkChild(const std::function<int()>& body);
// The child's status as waitpid gives it.
int waitChild(pid_t pid);
// How a child ended, for a violation's text: "exited with 1", "killed by signal 9".
std::string endingOf(int status);

// Numbers sent by one process and read by another through a pipe; each a single write, so the
// numbers of a killed sender arrive whole or not at all.
class NumberPipe
{
  public:
    NumberPipe();
    ~NumberPipe();
    NumberPipe(const NumberPipe&) = delete;
    NumberPipe& operator=(const NumberPipe&) = delete;

    void send(std::int64_t number) const;
    // Waits for the next number; false when every sender has gone.
    bool receive(std::int64_t& number) const;
    // The numbers waiting, without blocking.
    std::vector<std::int64_t> drain() const;
    // Each side keeps only its end.
    void keepSending();
    void keepReceiving();

  private:
    int m_read = -1;
    int m_write = -1;
};

// A databank's bytes read as the library writes them: lines ended by CR LF, each key=value.
struct ParsedDatabank
{
    std::string fault; // empty when the bytes are well formed
    std::vector<std::pair<std::string, std::string>> entries;
    std::map<std::string, std::string> values; // the first value of each key, trimmed
    bool has(const std::string& key) const { return values.contains(key); }
    std::string value(const std::string& key) const;
};
ParsedDatabank parseDatabank(const std::string& bytes);

// The host lock of a lock file, held while an object lives: read-modify-write across processes.
class HostLock
{
  public:
    explicit HostLock(const std::string& hostPath);
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

  private:
    int m_descriptor;
};

} // namespace stress

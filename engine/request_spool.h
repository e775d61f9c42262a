#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "basics/windows_path.h"
#include "platform/file_system.h"

namespace platform {
class Clock;
}

namespace engine {

// The input directory: which requests wait there, how long an incomplete one has stood unchanged,
// and the rejected folder beside it.
class RequestSpool
{
  public:
    // An incomplete request unchanged for this long has lost its writer.
    static constexpr double IncompleteTimeoutSeconds = 60.0;
    // MOXDESK's requests are a few paths long; a longer file is set aside without being read.
    static constexpr std::uint64_t MaxRequestBytes = 64 * 1024;

    RequestSpool(platform::FileSystem& files, platform::Clock& clock, basics::WindowsPath inputDirectory,
                 basics::WindowsPath rejectedDirectory);

    // The request file's full path.
    std::string pathOf(const std::string& number) const;

    // Names of the request files waiting (decimal numbers without sign or leading zeros, as
    // MOXDESK names them), in numeric order. Other files are no requests and stay untouched.
    std::vector<std::string> waiting();
    // Whether the request was read as incomplete when it stood as stat says (same file, length and
    // modification time) and its times had settled (FileSystem::timesSettled) before that reading,
    // so that any change since would show in stat: reading it again would find it as incomplete.
    bool unchangedSinceIncomplete(const std::string& number, const platform::FileStat& stat) const;
    // Notes that the request, read as stat says, is still incomplete; settled: whether its times had
    // settled before it was read. True once it has stood unchanged for IncompleteTimeoutSeconds on
    // the monotonic clock.
    bool incompleteTooLong(const std::string& number, const platform::FileStat& stat, bool settled);
    // Forgets what was noted about the request (it was complete, or is gone).
    void forget(const std::string& number);

    // Moves the request into the rejected folder (made when missing), under its own name or, when
    // that is taken, its name with ".1", ".2", ... appended. Gives the path it now has.
    std::string reject(const std::string& number);
    // Deletes a request that has been answered.
    void remove(const std::string& number);

  private:
    struct Sighting
    {
        platform::FileStat stat;
        double since = 0;
        bool settled = false;
    };

    platform::FileSystem& m_files;
    platform::Clock& m_clock;
    basics::WindowsPath m_inputDirectory;
    basics::WindowsPath m_rejectedDirectory;
    std::map<std::string, Sighting> m_incomplete;
};

} // namespace engine

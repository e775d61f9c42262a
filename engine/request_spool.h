#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "basics/windows_path.h"
#include "protocol/request.h"

namespace engine {

// The input directory: which requests wait there, and the rejected folder beside it. What the engine
// knows of each request is kept in the request book (request_book.h).
class RequestSpool
{
  public:
    // MOXDESK's requests are a few paths long; a longer file is set aside without being read.
    static constexpr std::uint64_t MaxRequestBytes = protocol::MaxRequestBytes;

    RequestSpool(platform::FileSystem& files, basics::WindowsPath inputDirectory,
                 basics::WindowsPath rejectedDirectory);

    // The request file's full path.
    std::string pathOf(const std::string& number) const;

    // Names of the request files waiting (decimal numbers without sign or leading zeros, as
    // MOXDESK names them), in the order they were written: by their files' modification times, in
    // numeric order where those are equal. Other files are no requests and stay untouched.
    std::vector<std::string> waiting() const;
    // The request file as it stands now; nothing when it is gone, or cannot be looked at now.
    std::optional<platform::FileStat> statOf(const std::string& number) const;
    // Moves the request into the rejected folder (made when missing), under its own name or, when
    // that is taken, its name with ".1", ".2", ... appended. Gives the path it now has.
    std::string reject(const std::string& number);
    // Deletes a request that has been answered.
    void remove(const std::string& number);

  private:
    platform::FileSystem& m_files;
    basics::WindowsPath m_inputDirectory;
    basics::WindowsPath m_rejectedDirectory;
};

} // namespace engine

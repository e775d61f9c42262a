#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basics/windows_path.h"

namespace databank {
class Data;
}

namespace platform {
struct Services;
}

namespace engine {

class NodeMap;
class RemoteLink;

// The partial files that copies are writing, recorded in a databank of the engine's own (beside the
// input directory) before each is created and forgotten once it is moved into place or removed, so
// that the next start removes the ones a killed engine left behind.
//
// Copies on several threads note and forget at once: the record has a databank instance of its own
// (the databank library is used by one thread at a time) and a lock around it.
class PartialFiles
{
  public:
    // How many partial names beside a target a copy tries before it gives up: each taken by
    // something else.
    static constexpr int NameAttempts = 100;

    PartialFiles(const platform::Services& services, std::string recordPath);
    ~PartialFiles();

    // The hidden name beside target under which a copy is written: ".<target>.mox-part", then
    // ".<target>.mox-part.1", ".2", ... for attempt 1, 2, ... when the name before was taken.
    static std::string partialName(const std::string& target, int attempt);
    // Whether a name is one that partialName gives.
    static bool isPartialName(const std::string& name);

    void note(const std::string& node, const basics::WindowsPath& partial);
    void forget(const std::string& node, const basics::WindowsPath& partial);
    // Removes each recorded file that is still a regular file of a partial name (never through a
    // link; on a remote node, a file that is no directory, through the link), then empties the
    // record. Gives a line for the log per file removed or left.
    std::vector<std::string> removeLeftOver(NodeMap& nodes, RemoteLink& link);

  private:
    struct Entry
    {
        std::string node;
        basics::WindowsPath path;
    };

    void save();

    std::mutex m_mutex;
    std::unique_ptr<databank::Data> m_data;
    std::string m_path;
    std::vector<Entry> m_entries;
};

} // namespace engine

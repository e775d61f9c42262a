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

// The partial files that copies are writing, and the hidden staging folders folder jobs fill,
// recorded in a databank of the engine's own (beside the input directory) with the target each is
// written for, before each is created, and forgotten once it is moved into place or removed, so that
// the next start removes the ones a killed engine left behind (a staging folder with everything in it).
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

    // The hidden name beside target under which a copy is written: ".mox-part-" and 16 hexadecimal
    // digits of a hash of the target's name, then the same with ".1", ".2", ... for attempt 1, 2, ...
    // when the name before was taken. Short whatever the target's length, so that it fits wherever
    // the target does; copies to different targets in one directory take different names.
    static std::string partialName(const std::string& target, int attempt);
    // Whether a name is one that partialName gives, or one that engines before gave
    // (".<target>.mox-part", with ".1", ".2", ... after it).
    static bool isPartialName(const std::string& name);

    void note(const std::string& node, const basics::WindowsPath& partial, const basics::WindowsPath& target);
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
        basics::WindowsPath target; // empty in a record of an engine before
    };

    void save();

    std::mutex m_mutex;
    std::unique_ptr<databank::Data> m_data;
    std::string m_path;
    std::vector<Entry> m_entries;
};

} // namespace engine

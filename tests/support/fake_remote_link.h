#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/remote_link.h"

namespace testsupport {

// Remote machines played by host directories: the machine named by Host (as a node file gives it)
// keeps its file "/srv/x" in machineRoot(host) + "/srv/x". Every call is recorded, and a test may
// make any call fail or act half way through a copy. Calls may come from several threads at once, as
// the engine makes them; the hooks below are then called from those threads too.
class FakeRemoteLink : public engine::RemoteLink
{
  public:
    // One call as the engine made it: "list", "stat", "copy", "move", "remove", "removeTree",
    // "mkdir", "listTree", "copyFiles" or "moveDirectory", and its paths ("host:/path" on a machine,
    // the bare host path for this host's files; a copyFiles's folders, then the files named).
    struct Call
    {
        std::string name;
        std::vector<std::string> paths;
    };

    void addMachine(const std::string& host, const std::string& root);
    std::string hostPathOf(const std::string& host, const std::string& path) const;

    // Runs before every call (after it is recorded); may throw RemoteFailure or change files.
    std::function<void(const Call&)> beforeCall;
    // Runs after each block a copy or copyFiles writes, with the path written (a host path).
    std::function<void(const std::string&)> afterBlock;
    // Changes what a listing gives before it is given, as a machine could: names no host directory
    // can hold (longer than a host's name limit).
    std::function<void(std::vector<engine::ListingEntry>&)> amendListing;
    // Changes what a copy reports after a block before it is reported, as the transport may tell it:
    // no total before the file is under way, bytes counted again after a retry.
    std::function<engine::TransferProgress(engine::TransferProgress)> amendProgress;
    // Bytes a copy writes between its asks of the stop check.
    std::size_t blockSize = 4;

    // The calls made so far, in the order they were recorded.
    std::vector<Call> calls() const;

    std::vector<engine::ListingEntry> list(const engine::RemoteMachine& machine,
                                           const std::string& directory) override;
    std::optional<engine::ListingEntry> stat(const engine::RemoteMachine& machine,
                                             const std::string& path) override;
    void copy(const engine::TransferEnd& from, const engine::TransferEnd& to,
              const engine::WorkHooks& hooks) override;
    void move(const engine::RemoteMachine& machine, const std::string& from, const std::string& to) override;
    void remove(const engine::RemoteMachine& machine, const std::string& path) override;
    bool removeTree(const engine::RemoteMachine& machine, const std::string& directory) override;
    void makeDirectory(const engine::RemoteMachine& machine, const std::string& path) override;
    // Links beneath the directory are left out, as the real link leaves them out.
    std::vector<engine::ListingEntry> listTree(const engine::RemoteMachine& machine,
                                               const std::string& directory) override;
    // Copies file by file, as copy does, asking the stop check after each block; a file that is
    // missing or no regular file (a link) at the source is passed over.
    void copyFiles(const engine::TransferEnd& from, const engine::TransferEnd& to,
                   const std::vector<std::string>& files, const engine::WorkHooks& hooks) override;
    // Refuses a target that stands, as the real link's machine would not rename onto it.
    void moveDirectory(const engine::RemoteMachine& machine, const std::string& from,
                       const std::string& to) override;

  private:
    std::string hostPathOf(const engine::TransferEnd& end) const;
    void record(Call call);
    // Copies source to target block by block (see blockSize), telling progress the bytes done so far
    // (done before it, plus this file's); throws WorkStopped, the target removed, on a stop.
    void copyBlocks(const std::string& source, const std::string& target, const engine::WorkHooks& hooks,
                    engine::TransferProgress progress);

    mutable std::mutex m_mutex; // guards the roots and the calls
    std::map<std::string, std::string> m_roots;
    std::vector<Call> m_calls;
};

} // namespace testsupport

#pragma once

#include "engine/remote_link.h"

namespace engine {

// The link of an engine that has no transport to remote machines: local nodes work, and every
// request for a remote node is answered with this refusal. It keeps no state, so any thread may call it.
class NoRemoteLink : public RemoteLink
{
  public:
    std::vector<ListingEntry> list(const RemoteMachine&, const std::string&) override { refuse(); }
    std::optional<ListingEntry> stat(const RemoteMachine&, const std::string&) override { refuse(); }
    void copy(const TransferEnd&, const TransferEnd&, const WorkHooks&) override { refuse(); }
    void move(const RemoteMachine&, const std::string&, const std::string&) override { refuse(); }
    void remove(const RemoteMachine&, const std::string&) override { refuse(); }
    bool removeTree(const RemoteMachine&, const std::string&) override { refuse(); }
    void makeDirectory(const RemoteMachine&, const std::string&) override { refuse(); }
    std::vector<ListingEntry> listTree(const RemoteMachine&, const std::string&) override { refuse(); }
    void copyFiles(const TransferEnd&, const TransferEnd&, const std::vector<std::string>&,
                   const WorkHooks&) override
    {
        refuse();
    }
    void moveDirectory(const RemoteMachine&, const std::string&, const std::string&) override { refuse(); }

  private:
    [[noreturn]] static void refuse()
    {
        throw RemoteFailure(RemoteFailure::Kind::Other, "this engine has no link to remote machines");
    }
};

} // namespace engine

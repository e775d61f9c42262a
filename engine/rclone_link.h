#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/remote_link.h"
#include "platform/clock.h"

namespace engine {

struct RcloneSettings
{
    // The rclone program: a bare name is looked for in PATH.
    std::string program = "rclone";
    // How long a connection to a machine may take before it counts as unreachable.
    int connectTimeoutSeconds = 10;
};

// The link to remote machines through one long-lived `rclone rcd` on 127.0.0.1. The daemon is
// started on first use, so no rclone runs while no remote node is used, and again on the next call
// after it died; it is stopped when the link is destroyed. Its credentials are made fresh at each
// start and handed over in its environment, never on a command line; it reads no configuration file,
// and each machine is named to it per call with every value quoted.
class RcloneLink : public RemoteLink
{
  public:
    explicit RcloneLink(RcloneSettings settings = {});
    ~RcloneLink() override;
    RcloneLink(const RcloneLink&) = delete;
    RcloneLink& operator=(const RcloneLink&) = delete;

    std::vector<ListingEntry> list(const RemoteMachine& machine, const std::string& directory) override;
    std::optional<ListingEntry> stat(const RemoteMachine& machine, const std::string& path) override;
    // Progress comes from the daemon's statistics about five times a second. A copy that fails has
    // its target removed too, as far as the machine still lets it.
    void copy(const TransferEnd& from, const TransferEnd& to, const WorkHooks& hooks) override;
    void move(const RemoteMachine& machine, const std::string& from, const std::string& to) override;
    void remove(const RemoteMachine& machine, const std::string& path) override;

    // The daemon's process id while one runs (for logs and tests).
    std::optional<int> daemonProcessId() const;

  private:
    struct Daemon;

    // Starts the daemon unless it runs; failures are told as failures of machine.
    Daemon& runningDaemon(const RemoteMachine& machine);
    void startDaemon(const RemoteMachine& machine);
    // The daemon's answer to command, for work on machine; throws RemoteFailure for a refusal.
    nlohmann::json call(const RemoteMachine& machine, const std::string& command, const nlohmann::json& input,
                        std::chrono::milliseconds timeout);
    // Ends a stopped copy's job and removes its target.
    void abandonCopy(const RemoteMachine& machine, long job, const nlohmann::json& target);

    RcloneSettings m_settings;
    platform::SystemClock m_clock;
    std::unique_ptr<Daemon> m_daemon;
    long m_copies = 0;
    std::uint64_t m_daemonStarts = 0;
};

} // namespace engine

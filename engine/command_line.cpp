#include "engine/command_line.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "basics/windows_path.h"
#include "databank/data.h"
#include "engine/engine.h"
#include "engine/engine_guard.h"
#include "engine/engine_loop.h"
#include "engine/remote_link_factory.h"
#include "engine/request_failure.h"
#include "platform/directory_watch.h"
#include "platform/failure.h"
#include "platform/host_name.h"
#include "platform/services.h"
#include "platform/stop_signals.h"
#include "protocol/default_location.h"
#include "protocol/engine_files.h"
#include "protocol/location.h"

namespace engine {

namespace {

const char* const Usage = R"(Usage: mox-engine [--once] [--allow-network-input]
Carries out the requests that MOXDESK writes into its input directory and answers in its return
databank. Everything is read from the location databank C:\FileLoc of the prefix $MOXDESK_PREFIX
(~/.moxdesk when unset); on a prefix without one, the engine first makes the default location,
with its directories under C:\MOX. One engine serves one desk: one input directory, one return
databank.

  --once                 handle the requests waiting now, then exit
  --allow-network-input  serve an input directory on a network or user-space file system (NFS,
                         SMB, FUSE, ...), which the engine otherwise refuses: its lock and its
                         folder watch do not hold there, so two desks' engines could take each
                         other's requests
  --help                 show this help and exit
  --version              show the version and exit

The engine runs until SIGTERM or SIGINT. It logs to mox-engine.log beside the input directory and
to standard error, and moves requests it will not carry out into the folder "rejected" there.
)";

// How the command line asks the engine to run.
struct Options
{
    bool once = false;
    bool allowNetworkInput = false;
};

// The kind of network or user-space file system the input directory lies on; nothing on a local one.
// A missing input directory is judged by the directory that the guard will make it in.
std::optional<std::string> networkFileSystemOfInput(platform::Services services, const EngineConfig& config,
                                                    const FileSystemKindCheck& networkFileSystemOf)
{
    basics::WindowsPath examined(config.inputDirectory);
    while (!examined.isRoot() && !services.files.isDirectory(examined.text()))
        examined = examined.parent();
    return networkFileSystemOf(services.drives.toHost(examined.text()));
}

// Whether the engine may serve its input directory, on a network or user-space file system of the
// given kind. There the engine's lock and its folder watch hold only on this machine (on FUSE only on
// this mount), so two desks' engines could both take one request and answer into each other's
// return databank.
bool mayServeInputDirectory(platform::Services services, const EngineConfig& config, EngineLog& log,
                            bool allowNetworkInput, const std::optional<std::string>& kind)
{
    if (!kind)
        return true;
    const std::string risk = "the input directory " + config.inputDirectory + " (" +
                             services.drives.toHost(config.inputDirectory) +
                             ") lies on a network or user-space file system (" + *kind +
                             "): the engine's lock and its folder watch do not hold there, so the "
                             "engines of two desks could take each other's requests";
    if (allowNetworkInput) {
        log.write("warning: " + risk + "; served as --allow-network-input asks");
        return true;
    }
    log.write(risk + "; this engine stops (start it with --allow-network-input to serve the directory "
                     "anyway)");
    return false;
}

// The engine's loop wakes when a request arrives in the input directory. A network or user-space
// file system tells this machine's watch nothing of other machines' writes, so there the watch is
// not relied on.
class InputArrivals : public ArrivalWait
{
  public:
    InputArrivals(const platform::DriveMap& drives, const std::string& inputDirectory, bool networkInput)
        : m_watch(drives, inputDirectory), m_networkInput(networkInput)
    {
    }

    bool wakesOnArrival() override { return !m_networkInput && m_watch.watches(); }
    void wait(std::optional<double> seconds) override { m_watch.waitForArrival(seconds); }

  private:
    platform::DirectoryWatch m_watch;
    bool m_networkInput;
};

int run(const Options& options, std::ostream& errors, const FileSystemKindCheck& networkFileSystemOf)
{
    platform::HostPlatform host;
    // The first program started on a new prefix, the engine or the window, makes the default location.
    protocol::makeDefaultLocation(host.services().files, host.services().clock, platform::hostName());
    databank::Data data(host.services());
    const EngineConfig config = readEngineConfig(data);
    // Before anything is written there.
    protocol::refuseSharedEngineFolders(host.drives(), config.inputDirectory);
    EngineLog log(host.services().files, host.services().clock, config.logPath(), errors);

    const std::optional<std::string> networkKind =
        networkFileSystemOfInput(host.services(), config, networkFileSystemOf);
    if (!mayServeInputDirectory(host.services(), config, log, options.allowNetworkInput, networkKind))
        return 1;
    EngineGuard guard(host.services().files, host.services().clock, config, log);
    if (!guard.take())
        return 1;
    if (config.returnDatabank.empty())
        log.write(std::string("warning: the location databank names no return databank (") +
                  protocol::location_key::Return + "); every request will be refused");
    log.write("started on " + config.inputDirectory + ", answering into " + config.returnDatabank);
    for (const std::string& warning : config.settingsWarnings)
        log.write("warning: " + warning);
    // Even a single pass stops on a signal, so that a long copy leaves no partial file behind.
    const platform::StopSignals signals;
    const std::function<bool()> stopRequested = [&signals] { return signals.stopRequested(); };
    const std::unique_ptr<RemoteLink> remoteLink = makeRemoteLink(host.services().clock, stopRequested);
    Engine engine(data, config, log, remoteLink.get());
    if (options.once) {
        engine.pass(stopRequested);
        return 0;
    }
    InputArrivals arrivals(host.drives(), config.inputDirectory, networkKind.has_value());
    const bool served = runUntilStopped(
        engine, [&guard] { return guard.holdsInputDirectory(); }, log, arrivals, stopRequested);
    log.write("stopped");
    return served ? 0 : 1;
}

} // namespace

int runEngine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
              const FileSystemKindCheck& networkFileSystemOf)
{
    Options options;
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            out << Usage;
            return 0;
        }
        if (argument == "--version") {
            out << "mox-engine " << MOXDESK_VERSION << "\n";
            return 0;
        }
        if (argument == "--once") {
            options.once = true;
        } else if (argument == "--allow-network-input") {
            options.allowNetworkInput = true;
        } else {
            errors << "mox-engine: unknown argument " << argument << "\n" << Usage;
            return 2;
        }
    }
    try {
        return run(options, errors, networkFileSystemOf);
    } catch (const std::runtime_error& failure) {
        errors << "mox-engine: " << failure.what() << "\n";
        return 1;
    }
}

} // namespace engine

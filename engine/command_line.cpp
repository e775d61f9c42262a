#include "engine/command_line.h"

#include <functional>
#include <memory>

#include "basics/said_once.h"
#include "databank/data.h"
#include "engine/engine.h"
#include "engine/engine_guard.h"
#include "engine/remote_link_factory.h"
#include "engine/request_failure.h"
#include "platform/directory_watch.h"
#include "platform/failure.h"
#include "platform/host_name.h"
#include "platform/services.h"
#include "platform/stop_signals.h"
#include "protocol/default_location.h"
#include "protocol/location.h"

namespace engine {

namespace {

// A request wakes the loop as soon as it arrives; the loop still looks this often, for what no watch
// reports (a request that stood incomplete too long, a message box the window has since shown).
constexpr double PollIntervalSeconds = 0.05;

const char* const Usage = R"(Usage: mox-engine [--once]
Carries out the requests that MOXDESK writes into its input directory and answers in its return
databank. Everything is read from the location databank C:\FileLoc of the prefix $MOXDESK_PREFIX
(~/.moxdesk when unset); on a prefix without one, the engine first makes the default location,
with its directories under C:\MOX.

  --once      handle the requests waiting now, then exit
  --help      show this help and exit
  --version   show the version and exit

The engine runs until SIGTERM or SIGINT. It logs to mox-engine.log beside the input directory and
to standard error, and moves requests it will not carry out into the folder "rejected" there.
)";

// Runs the engine's loop until a stop signal, or until another engine has taken the input directory;
// a look that fails is logged once until the cause changes. False when it stopped for the other
// engine. Transfers still running at the end are stopped by the engine's destruction.
bool runUntilStopped(Engine& engine, EngineGuard& guard, EngineLog& log, platform::DirectoryWatch& arrivals,
                     const std::function<bool()>& stopRequested)
{
    basics::SaidOnce failure;
    while (!stopRequested()) {
        if (!guard.holdsInputDirectory())
            return false;
        try {
            engine.step(stopRequested);
            failure.clear();
        } catch (const platform::Failure& passFailure) {
            if (failure.shouldSay(passFailure.what()))
                log.write(std::string("cannot read the input directory: ") + passFailure.what());
        }
        arrivals.waitForArrival(PollIntervalSeconds);
    }
    return true;
}

int run(bool once, std::ostream& errors)
{
    platform::HostPlatform host;
    // The first program started on a new prefix, the engine or the window, makes the default location.
    protocol::makeDefaultLocation(host.services().files, host.services().clock, platform::hostName());
    databank::Data data(host.services());
    const EngineConfig config = readEngineConfig(data);
    EngineLog log(host.services().files, host.services().clock, config.logPath(), errors);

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
    const std::unique_ptr<RemoteLink> remoteLink = makeRemoteLink(host.services().clock);
    Engine engine(data, config, log, remoteLink.get());
    if (once) {
        engine.pass(stopRequested);
        return 0;
    }
    platform::DirectoryWatch arrivals(host.drives(), config.inputDirectory);
    const bool served = runUntilStopped(engine, guard, log, arrivals, stopRequested);
    log.write("stopped");
    return served ? 0 : 1;
}

} // namespace

int runEngine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors)
{
    bool once = false;
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            out << Usage;
            return 0;
        }
        if (argument == "--version") {
            out << "mox-engine " << MOXDESK_VERSION << "\n";
            return 0;
        }
        if (argument != "--once") {
            errors << "mox-engine: unknown argument " << argument << "\n" << Usage;
            return 2;
        }
        once = true;
    }
    try {
        return run(once, errors);
    } catch (const std::runtime_error& failure) {
        errors << "mox-engine: " << failure.what() << "\n";
        return 1;
    }
}

} // namespace engine

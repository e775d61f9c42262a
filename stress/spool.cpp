// Spool: two producers write requests into one input directory while the engine runs; the engine
// carries out each complete request exactly once. Producers killed in the middle of a request
// leave nothing the engine acts on, and their incomplete files end in the rejected folder after
// the timeout. Arguments: requests per producer, then kills of producers (default 20).

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "engine/engine.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "engine/request_book.h"
#include "engine_link/request.h"
#include "platform/clock.h"
#include "stress/stress_support.h"

namespace {

using namespace stress;

constexpr const char* ReturnDatabank = "C:\\Data\\ret";

std::string toPathOf(const std::string& producer, std::int64_t i)
{
    return "C:\\" + producer + "_" + std::to_string(i);
}

// Writes requests 1..count (all of them, count 0: without end), sending each number once written.
int produce(const Site& site, const std::string& producer, std::int64_t count, const NumberPipe& written)
{
    platform::SystemClock clock;
    Library library(site, clock);
    for (std::int64_t i = 1; count == 0 || i <= count; ++i) {
        engine_link::writeRequest(
            library.data(), protocol::listingRequest(ReturnDatabank, std::nullopt, toPathOf(producer, i)),
            engine_link::Guarding::Unguarded);
        written.send(i);
    }
    return 0;
}

bool running(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// What the engine log says it carried out: the ToPath of each request it took, in order. A request
// taken without all of its entries is a violation.
std::vector<std::string> carriedOut(const std::string& log, Figures& figures)
{
    std::vector<std::string> paths;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("Call_Directory: ");
        if (at == std::string::npos)
            continue;
        const auto to = line.find("ToPath=", at);
        if (to == std::string::npos || line.find("ReturnFile=") == std::string::npos ||
            line.find("moxAction=Call_Directory") == std::string::npos) {
            figures.violation("the engine took an incomplete request: " + line);
            continue;
        }
        const auto end = line.find(',', to);
        paths.push_back(line.substr(to + 7, end == std::string::npos ? std::string::npos : end - to - 7));
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    const Scale scale = Scale::fromArguments(argc, argv, 300);
    const std::int64_t kills = argc > 3 ? std::atoll(argv[3]) : 20;
    std::signal(SIGPIPE, SIG_IGN);
    Site site;
    site.write("FileLoc", "Temporary path=C:\\TEMP\r\nVORN_MOX_Input=C:\\Data\\in\r\n"
                          "VORN_MOX_Return=C:\\Data\\ret\r\n");
    site.write("Data/in/.keep", "");
    Figures figures("spool");

    JumpingClock clock;
    Library library(site, clock);
    std::ostringstream logText;
    engine::EngineLog log(library.hostFiles(), clock, "C:\\Data\\engine.log", logText);
    engine::Engine engine(library.data(), engine::readEngineConfig(library.data()), log);
    const auto waiting = [&] {
        std::size_t requests = 0;
        for (const std::string& name : site.list("Data/in"))
            requests += name.front() == '.' ? 0 : 1;
        return requests;
    };
    const auto drain = [&] {
        for (int idle = 0; idle < 3; ++idle) {
            while (waiting() > 0)
                engine.step();
            engine.step();
        }
    };

    // Two producers at full speed.
    NumberPipe written;
    const pid_t first = forkChild([&] { return produce(site, "P0", scale.runs, written); });
    const pid_t second = forkChild([&] { return produce(site, "P1", scale.runs, written); });
    // The acknowledgements are read as they come, so that no producer waits on a full pipe.
    std::int64_t acknowledged = 0;
    while (running(first) || running(second)) {
        engine.step();
        acknowledged += static_cast<std::int64_t>(written.drain().size());
    }
    drain();
    acknowledged += static_cast<std::int64_t>(written.drain().size());
    figures.add("requests acknowledged", acknowledged);

    // Producers killed at random moments.
    std::mt19937 random(6);
    std::set<std::string> acknowledgedByKilled;
    for (std::int64_t k = 0; k < kills; ++k) {
        NumberPipe killedWritten;
        const std::string name = "K" + std::to_string(k);
        const pid_t producer = forkChild([&] { return produce(site, name, 0, killedWritten); });
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 5000));
        ::kill(producer, SIGKILL);
        waitChild(producer);
        for (const std::int64_t i : killedWritten.drain())
            acknowledgedByKilled.insert(toPathOf(name, i));
        engine.step();
    }
    figures.add("producers killed", kills);
    engine.step();
    clock.jump(engine::RequestBook::IncompleteTimeoutSeconds + 1);
    drain();

    const std::vector<std::string> paths = carriedOut(logText.str(), figures);
    const std::set<std::string> distinct(paths.begin(), paths.end());
    figures.add("requests carried out", static_cast<std::int64_t>(paths.size()));
    if (distinct.size() != paths.size())
        figures.violation(std::to_string(paths.size() - distinct.size()) + " requests carried out twice");
    for (const std::string producer : {"P0", "P1"}) {
        for (std::int64_t i = 1; i <= scale.runs; ++i) {
            if (!distinct.contains(toPathOf(producer, i)))
                figures.violation("request " + toPathOf(producer, i) + " was never carried out");
        }
    }
    for (const std::string& path : acknowledgedByKilled) {
        if (!distinct.contains(path))
            figures.violation("request " + path + " of a killed producer was never carried out");
    }

    std::int64_t rejected = 0;
    for (const std::string& name : site.list("Data/rejected")) {
        ++rejected;
        const ParsedDatabank parsed = parseDatabank(site.read("Data/rejected/" + name));
        if (parsed.has("moxAction"))
            figures.violation("a complete request was rejected: " + name);
    }
    figures.add("incomplete requests rejected", rejected);
    if (waiting() != 0)
        figures.violation("requests are left in the input directory");
    return figures.finish();
}

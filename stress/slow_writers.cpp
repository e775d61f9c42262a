// Slow and dead writers: writer A stops (SIGSTOP, for 8 seconds) or dies (SIGKILL) while it
// holds the swap file, in a rewrite or in an append. Writer B waits for the live one (its caller
// retries after Busy until A goes on) and takes over from the dead one; nothing is lost either way.
// Arguments: rounds of each of the four cases.

#include <csignal>
#include <iostream>
#include <memory>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "platform/clock.h"
#include "platform/failure.h"
#include "stress/stress_support.h"
#include "stress/write_kinds.h"
#include "tests/support/fault_file_system.h"

namespace {

using namespace stress;

constexpr const char* Databank = "C:\\Data\\slow";
constexpr const char* DatabankFile = "Data/slow";
constexpr const char* Base = "first=1\r\na=short\r\nlast=2\r\n";
constexpr double StopSeconds = 8.0;

enum class Moment { Rewrite, Append };

// Over real: sends itself the signal just before the databank's new content goes in (a rewrite) or
// just before it opens the databank to append: in both places the swap file is held.
std::unique_ptr<platform::FileSystem> haltingFiles(platform::FileSystem& real, Moment moment, int signal)
{
    auto files = std::make_unique<testsupport::FaultFileSystem>(real);
    if (moment == Moment::Rewrite)
        files->before(testsupport::Call::Replace,
                      [signal](const testsupport::CallSeen&) { ::raise(signal); });
    else
        files->before(testsupport::Call::Open, [signal](const testsupport::CallSeen& call) {
            if (call.mode == platform::OpenMode::Append)
                ::raise(signal);
        });
    return files;
}

// A's write: a longer value (a rewrite) or a new key (an append).
std::pair<std::string, std::string> writeOfA(Moment moment)
{
    return moment == Moment::Rewrite ? std::pair<std::string, std::string>{"a", "a value too long to fit"}
                                     : std::pair<std::string, std::string>{"a2", "appended"};
}

void round(const Site& site, Moment moment, int signal, Figures& figures)
{
    const std::string what = std::string(signal == SIGSTOP ? "stopped" : "killed") + " in " +
                             (moment == Moment::Rewrite ? "a rewrite" : "an append");
    site.write(DatabankFile, Base);
    const auto [keyA, valueA] = writeOfA(moment);
    const pid_t a = forkChild([&, key = keyA, value = valueA] {
        platform::SystemClock clock;
        Library library(site, clock,
                        [&](platform::FileSystem& real) { return haltingFiles(real, moment, signal); });
        library.data().Set(Databank, key, value);
        return 0;
    });
    int status = 0;
    ::waitpid(a, &status, WUNTRACED);
    const double since = monotonicNow();
    if (swapFilesLeft(site).empty())
        figures.violation(what + ": A holds no swap file");

    NumberPipe busy;
    const pid_t b = forkChild([&] {
        busy.keepSending();
        platform::SystemClock clock;
        Library library(site, clock);
        for (;;) {
            try {
                library.data().Set(Databank, "b", "written by B");
                return 0;
            } catch (const platform::Failure& failure) {
                if (failure.kind() != platform::FailureKind::Busy)
                    throw;
                busy.send(1);
            }
        }
    });
    busy.keepReceiving();
    if (signal == SIGSTOP) {
        std::this_thread::sleep_for(std::chrono::duration<double>(StopSeconds - (monotonicNow() - since)));
        ::kill(a, SIGCONT);
        if (const int ended = waitChild(a); ended != 0)
            figures.violation(what + ": A failed after it went on (" + endingOf(ended) + ")");
    }
    if (const int ended = waitChild(b); ended != 0)
        figures.violation(what + ": B failed (" + endingOf(ended) + ")");
    figures.add("rounds " + what);
    figures.add("Busy retries of B, " + what, static_cast<std::int64_t>(busy.drain().size()));
    figures.add("ms B took, " + what, static_cast<std::int64_t>((monotonicNow() - since) * 1000));

    const ParsedDatabank parsed = parseDatabank(site.read(DatabankFile));
    const std::string expectedA = signal == SIGSTOP ? valueA : (moment == Moment::Rewrite ? "short" : "");
    if (!parsed.fault.empty() || parsed.value("first") != "1" || parsed.value("last") != "2" ||
        parsed.value("b") != "written by B" || parsed.value(keyA) != expectedA ||
        (moment == Moment::Append && parsed.value("a") != "short"))
        figures.violation(what + ": the databank holds \"" + site.read(DatabankFile) + "\"");
    if (!swapFilesLeft(site).empty())
        figures.violation(what + ": a swap file is left");
    for (const std::string& name : site.list("TEMP"))
        site.remove("TEMP/" + name);
}

} // namespace

int main(int argc, char** argv)
{
    const Scale scale = Scale::fromArguments(argc, argv, 1);
    Site site;
    Figures figures("slow and dead writers");
    for (std::int64_t done = 0; scale.more(done); ++done) {
        for (const int signal : {SIGSTOP, SIGKILL}) {
            round(site, Moment::Rewrite, signal, figures);
            round(site, Moment::Append, signal, figures);
        }
    }
    return figures.finish();
}

// Kill loop: a writer doing one kind of write after another is killed with SIGKILL at a random
// moment; the databank then holds the outcome of the writes it acknowledged, or of one more, and
// the next writer takes over any swap file the dead one held and completes its write.
// Arguments: kills per kind, seconds per kind, seed of the kill moments.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include <signal.h>

#include "platform/clock.h"
#include "stress/stress_support.h"
#include "stress/write_kinds.h"

namespace {

using namespace stress;

// Writes 1, 2, ... of kind, sending each number once its write returned; 0 first, once ready.
int writeOn(const Site& site, const WriteKind& kind, const NumberPipe& acknowledged)
{
    testsupport::FakeClock clock;
    Library library(site, clock);
    acknowledged.send(0);
    for (std::int64_t i = 1; i <= kind.lastWrite; ++i) {
        kind.write(library.data(), i);
        acknowledged.send(i);
    }
    for (;;)
        ::pause();
}

void killRound(const Site& site, const WriteKind& kind, std::mt19937& random, std::int64_t round,
               Figures& figures)
{
    kind.prepare(site);
    NumberPipe acknowledged;
    const pid_t writer = forkChild([&] {
        acknowledged.keepSending();
        return writeOn(site, kind, acknowledged);
    });
    acknowledged.keepReceiving();
    std::int64_t ready = -1;
    if (!acknowledged.receive(ready)) {
        figures.violation(kind.name + ": the writer did not start");
        waitChild(writer);
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    ::kill(writer, SIGKILL);
    waitChild(writer);
    figures.add("kills");

    std::int64_t done = 0;
    for (const std::int64_t number : acknowledged.drain())
        done = std::max(done, number);
    figures.add("acknowledged writes", done);
    const std::string asAcknowledged = kind.check(site, done);
    const std::string withOneMore = kind.check(site, done + 1);
    if (!asAcknowledged.empty() && !withOneMore.empty()) {
        figures.violation(kind.name + " round " + std::to_string(round) + ", " + std::to_string(done) +
                          " writes acknowledged: " + asAcknowledged + " / with one more: " + withOneMore);
        return;
    }
    const std::int64_t state = asAcknowledged.empty() ? done : done + 1;
    if (state != done)
        figures.add("unacknowledged writes found done");
    if (!swapFilesLeft(site).empty())
        figures.add("killed holding the swap file");
    if (state + 1 > kind.lastWrite)
        return;

    // The next writer: it must take over a swap file left behind and complete its write.
    testsupport::FakeClock clock;
    Library next(site, clock);
    kind.write(next.data(), state + 1);
    const std::string afterNext = kind.check(site, state + 1);
    if (!afterNext.empty())
        figures.violation(kind.name + " round " + std::to_string(round) + ", the next writer: " + afterNext);
    figures.add("swap files of abandoned requests", clearAbandonedRequestSwaps(site));
    if (!swapFilesLeft(site).empty())
        figures.violation(kind.name + " round " + std::to_string(round) + ": swap file left unrecovered");
    figures.add("leftovers cleared", clearLeftovers(site));
}

} // namespace

int main(int argc, char** argv)
{
    const Scale scale = Scale::fromArguments(argc, argv, 30);
    std::signal(SIGPIPE, SIG_IGN);
    Site site;
    std::mt19937 random(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 20261213u);
    int status = 0;
    for (const WriteKind& kind : writeKinds()) {
        Figures figures("kill loop, " + kind.name);
        Scale kindScale = scale;
        kindScale.started = monotonicNow();
        for (std::int64_t round = 0; kindScale.more(round); ++round)
            killRound(site, kind, random, round, figures);
        status |= figures.finish();
    }
    return status;
}

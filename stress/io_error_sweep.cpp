// I/O-error sweep: the Nth file operation of a write fails (EIO once, ENOSPC for good, or a short
// write with ENOSPC), for N = 1, 2, ... until the write completes. After every failed write the
// failure reached the caller, the databank holds its old content or its new one, and the next
// writer completes the write. The faulty write is the 4th and the 5th of each kind (so that both
// keys of the inscriptions are met). Argument: the stride of N (1, the full sweep, tries every N).

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/fault_injecting_file_system.h"
#include "stress/stress_support.h"
#include "stress/write_kinds.h"

namespace {

using namespace stress;
using platform::FaultInjectingFileSystem;

constexpr int MostSteps = 5000;

struct Fault
{
    const char* name;
    int osError;
    FaultInjectingFileSystem::Persistence persistence;
    FaultInjectingFileSystem::Mode mode;
};

const Fault Faults[] = {
    {"EIO once", EIO, FaultInjectingFileSystem::Persistence::Once, FaultInjectingFileSystem::Mode::Fail},
    {"ENOSPC for good", ENOSPC, FaultInjectingFileSystem::Persistence::ForGood,
     FaultInjectingFileSystem::Mode::Fail},
    {"short write", ENOSPC, FaultInjectingFileSystem::Persistence::Once,
     FaultInjectingFileSystem::Mode::ShortWrite},
};

void prepared(const Site& site, const WriteKind& kind, std::int64_t before)
{
    kind.prepare(site);
    platform::FakeClock clock;
    Library clean(site, clock);
    for (std::int64_t i = 1; i <= before; ++i)
        kind.write(clean.data(), i);
}

// Fails step `step` of write before + 1 on a site holding writes 1..before; false once the write
// completed without reaching it.
bool sweepStep(const Site& site, const WriteKind& kind, std::int64_t before, const Fault& fault, int step,
               Figures& figures)
{
    const std::string what = kind.name + ", write " + std::to_string(before + 1) + ", " + fault.name +
                             " at step " + std::to_string(step);
    prepared(site, kind, before);
    platform::FakeClock clock;
    FaultInjectingFileSystem* faulty = nullptr;
    Library library(site, clock, [&faulty](platform::FileSystem& real) {
        auto wrapped = std::make_unique<FaultInjectingFileSystem>(real);
        faulty = wrapped.get();
        return wrapped;
    });
    faulty->failAt(step, fault.osError, fault.persistence, fault.mode);
    bool reported = false;
    try {
        kind.write(library.data(), before + 1);
    } catch (const platform::Failure&) {
        reported = true;
    }
    const bool reached = faulty->failed();
    faulty->failAt(0);

    const std::string asNew = kind.check(site, before + 1);
    if (!reached) {
        if (reported)
            figures.violation(what + ": failed with no fault injected");
        if (!asNew.empty())
            figures.violation(what + ": completed without the new content: " + asNew);
        return false;
    }
    figures.add("faults injected");
    const std::string asOld = kind.check(site, before);
    if (reported) {
        figures.add("failures reported");
        if (!asOld.empty() && !asNew.empty())
            figures.violation(what + ": neither old (" + asOld + ") nor new (" + asNew + ")");
    } else {
        figures.add("faults absorbed");
        if (!asNew.empty())
            figures.violation(what + ": failure not reported, content not new: " + asNew);
    }

    // The next writer takes over any swap file left behind and completes its write: the failed
    // one again, or the one after it.
    const std::int64_t nextWrite = asNew.empty() ? before + 2 : before + 1;
    platform::FakeClock nextClock;
    Library next(site, nextClock);
    kind.write(next.data(), nextWrite);
    const std::string afterNext = kind.check(site, nextWrite);
    if (!afterNext.empty())
        figures.violation(what + ", written again: " + afterNext);
    figures.add("swap files of abandoned requests", clearAbandonedRequestSwaps(site));
    if (!swapFilesLeft(site).empty())
        figures.violation(what + ": swap file left after the next write");
    figures.add("leftovers cleared", clearLeftovers(site));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int stride = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    Site site;
    int status = 0;
    for (const WriteKind& kind : writeKinds()) {
        Figures figures("I/O-error sweep, " + kind.name);
        for (const std::int64_t before : {3, 4}) {
            for (const Fault& fault : Faults) {
                int step = 1;
                while (step < MostSteps && sweepStep(site, kind, before, fault, step, figures))
                    step += stride;
                if (step >= MostSteps)
                    figures.violation(kind.name + ": the write never completed");
            }
        }
        status |= figures.finish();
    }
    return status;
}

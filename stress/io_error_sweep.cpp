// I/O-error sweep: the Nth step of a write fails (EIO once, ENOSPC for good, or a short write with
// ENOSPC), for N = 1, 2, ... until the write completes. A step is a file operation, an operation
// of an open file or a host look-up of path resolution. After every failed write the failure
// reached the caller, the databank holds its old content or its new one, and the next writer
// completes the write. Besides the databank writes, the engine's file actions are swept: a copy
// (its target keeps its old content and time or takes the new ones) and a compare (it reports the
// failure or gives the right verdict), each locating its files through the node map as a request
// does. The faulty write is the 4th and the 5th of each kind (so that both keys of the
// inscriptions are met). Argument: the stride of N (1, the full sweep, tries every N).

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/engine_config.h"
#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "engine/request_failure.h"
#include "platform/failure.h"
#include "stress/stress_support.h"
#include "stress/write_kinds.h"
#include "tests/support/fake_services.h"
#include "tests/support/fault_file_system.h"

namespace {

using namespace stress;
using testsupport::FaultInjector;

constexpr int MostSteps = 5000;

struct Fault
{
    const char* name;
    int osError;
    FaultInjector::Persistence persistence;
    FaultInjector::Mode mode;
};

const Fault Faults[] = {
    {"EIO once", EIO, FaultInjector::Persistence::Once, FaultInjector::Mode::Fail},
    {"ENOSPC for good", ENOSPC, FaultInjector::Persistence::ForGood, FaultInjector::Mode::Fail},
    {"short write", ENOSPC, FaultInjector::Persistence::Once, FaultInjector::Mode::ShortWrite},
};

constexpr const char* CopySource = "Data/copy-source";
constexpr const char* CopyTarget = "Data/copy-target";
constexpr const char* CompareFirst = "Data/compare-a";
constexpr const char* CompareSecond = "Data/compare-b";
constexpr const char* CompareVerdicts = "Data/compare-verdicts";

// Where path lies on the local node, found as a request finds it.
engine::NodeLocation located(databank::Data& data, const std::string& path)
{
    engine::EngineConfig config;
    config.localDescription = "local";
    engine::NodeMap nodes(data, config);
    return nodes.locate(nodes.find("local"), engine::parseNodePath(path));
}

// A few kilobytes that differ from one copy to the next.
std::string copyBytes(std::int64_t i)
{
    std::string bytes;
    while (bytes.size() < 6000)
        bytes += "copy " + std::to_string(i) + " line " + std::to_string(bytes.size()) + "\r\n";
    return bytes;
}

// The source's modification time of copy i, to the nanosecond.
timespec copyTime(std::int64_t i)
{
    return {static_cast<time_t>(1'600'000'000 + i * 60), static_cast<long>(i * 1000 + 7)};
}

// Copy i: the source is written on the host (no step of the sweep) with the time of copy i, then
// the engine copies it over the target. The writes run on the site given.
WriteKind engineCopy(const Site& sweptSite)
{
    WriteKind kind{"engine copy", 1000000, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) {
        site.remove(CopySource);
        site.remove(CopyTarget);
    };
    kind.write = [&sweptSite](databank::Data& data, std::int64_t i) {
        sweptSite.write(CopySource, copyBytes(i));
        const timespec times[2] = {{0, UTIME_OMIT}, copyTime(i)};
        ::utimensat(AT_FDCWD, sweptSite.host(CopySource).c_str(), times, 0);
        engine::FileActions().copy(located(data, "C:\\Data\\copy-source"),
                                   located(data, "C:\\Data\\copy-target"), engine::Replace::Allowed);
    };
    kind.check = [](const Site& site, std::int64_t n) -> std::string {
        if (n == 0)
            return site.exists(CopyTarget) ? "a target before the first copy" : "";
        if (!site.exists(CopyTarget))
            return "the target is missing";
        if (site.read(CopyTarget) != copyBytes(n))
            return "the target does not hold copy " + std::to_string(n);
        struct stat status
        {
        };
        ::stat(site.host(CopyTarget).c_str(), &status);
        const timespec expected = copyTime(n);
        if (status.st_mtim.tv_sec != expected.tv_sec || status.st_mtim.tv_nsec != expected.tv_nsec)
            return "the target has not the time of copy " + std::to_string(n);
        return {};
    };
    return kind;
}

// Compare i: two files of one length, the same when i is even, differing in their last byte when
// it is odd. The verdict given is noted on the host, line i, as right or wrong.
WriteKind engineCompare(const Site& sweptSite)
{
    WriteKind kind{"engine compare", 1000000, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) { site.write(CompareVerdicts, ""); };
    kind.write = [&sweptSite](databank::Data& data, std::int64_t i) {
        const std::string bytes = copyBytes(i);
        sweptSite.write(CompareFirst, bytes);
        sweptSite.write(CompareSecond, i % 2 == 0 ? bytes : bytes.substr(0, bytes.size() - 1) + "#");
        const std::string verdict = engine::FileActions().compare(located(data, "C:\\Data\\compare-a"),
                                                                  located(data, "C:\\Data\\compare-b"));
        const bool right = verdict.ends_with(i % 2 == 0 ? "contents the same." : "contents different.");
        sweptSite.write(CompareVerdicts, sweptSite.read(CompareVerdicts) + std::to_string(i) +
                                             (right ? " right\n" : " wrong\n"));
    };
    kind.check = [](const Site& site, std::int64_t n) -> std::string {
        std::string expected;
        for (std::int64_t i = 1; i <= n; ++i)
            expected += std::to_string(i) + " right\n";
        const std::string verdicts = site.read(CompareVerdicts);
        return verdicts == expected
                   ? ""
                   : "verdicts \"" + verdicts + "\", expected " + std::to_string(n) + " right";
    };
    return kind;
}

void prepared(const Site& site, const WriteKind& kind, std::int64_t before)
{
    kind.prepare(site);
    testsupport::FakeClock clock;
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
    testsupport::FakeClock clock;
    FaultInjector faults;
    Library library(site, clock, faults);
    faults.failAt(step, fault.osError, fault.persistence, fault.mode);
    bool reported = false;
    try {
        kind.write(library.data(), before + 1);
    } catch (const platform::Failure&) {
        reported = true;
    } catch (const engine::RequestFailure&) {
        reported = true;
    }
    const bool reached = faults.failed();
    const bool inLookUp = faults.failedInLookUp();
    faults.failAt(0);

    const std::string asNew = kind.check(site, before + 1);
    if (!reached) {
        if (reported)
            figures.violation(what + ": failed with no fault injected");
        if (!asNew.empty())
            figures.violation(what + ": completed without the new content: " + asNew);
        return false;
    }
    figures.add("faults injected");
    if (inLookUp)
        figures.add("faults in path look-ups");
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
    testsupport::FakeClock nextClock;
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
    std::vector<WriteKind> kinds = writeKinds();
    kinds.push_back(engineCopy(site));
    kinds.push_back(engineCompare(site));
    for (const WriteKind& kind : kinds) {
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

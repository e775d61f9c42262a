/*
 * Builds a throwaway prefix whose drive C: holds a FileLoc, temp and program folders and a
 * generated databank, wires host services into a databank::Data, then times Set calls in a loop.
 * Each case takes its line count and method from the argument product. Append and Standard rewrite
 * the databank outside the timed part before each call, so every Set starts from the same file.
 * Inscribe alternates between two values, and AlreadyRecorded writes the value the file already
 * holds.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "databank/data.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "tests/support/temp_prefix.h"

// Set on databanks of 10, 1,000 and 100,000 lines, by each of its methods. The key written stands
// in the middle of the file. The write cache is off, so that each method does its own work.

namespace {

enum Method { Append, Inscribe, AlreadyRecorded, Standard };

std::string databankOf(long lines)
{
    std::string content;
    for (long i = 0; i < lines; ++i) {
        // Line i == lines / 2 is the target, so for 10 lines it is the sixth line (index 5) and
        // for 1,000 the line at index 500; every line ends in CRLF.
        content += i == lines / 2 ? "target=abc"
                                  : "line" + std::to_string(i) + "=value of line " + std::to_string(i);
        content += "\r\n";
    }
    return content;
}

void BM_Set(benchmark::State& state)
{
    const long lines = state.range(0);
    const auto method = static_cast<Method>(state.range(1));
    testsupport::TempPrefix prefix;
    const std::string hostDb = prefix.driveC() + "/Data/db";
    testsupport::TempPrefix::writeFile(prefix.driveC() + "/FileLoc", "Temporary path=C:\\TEMP\r\n");
    testsupport::TempPrefix::writeFile(prefix.driveC() + "/TEMP/.keep", "");
    testsupport::TempPrefix::writeFile(prefix.driveC() + "/Prog/.keep", "");
    const std::string content = databankOf(lines);
    testsupport::TempPrefix::writeFile(hostDb, content);

    platform::DriveMap drives(prefix.prefix(), platform::HostPathLookups::instance());
    platform::SystemClock clock;
    platform::HostFileSystem files(drives, clock);
    testsupport::FakeEnvironment environment;
    platform::HostProcessStarter processes(drives);
    databank::Data data({drives, files, clock, environment, processes});
    data.setWriteCachingOff(true);
    data.InitDatabank();

    // The first Inscribe call writes "abd" and the next "abc", so each call changes the stored
    // value while keeping its length of three characters.
    bool flip = false;
    for (auto _ : state) {
        switch (method) {
        case Append:
        case Standard:
            state.PauseTiming();
            // Append adds "fresh" and Standard turns "abc" into "abcdef", so without this rewrite
            // the next call would find that change already in the file.
            testsupport::TempPrefix::writeFile(hostDb, content);
            state.ResumeTiming();
            data.Set("C:\\Data\\db", method == Append ? "fresh" : "target",
                     method == Append ? "v" : "abcdef");
            break;
        case Inscribe:
            flip = !flip;
            data.Set("C:\\Data\\db", "target", flip ? "abd" : "abc");
            break;
        case AlreadyRecorded:
            data.Set("C:\\Data\\db", "target", "abc");
            break;
        }
    }
    // Indexed by Method, so its order must match the enum's.
    static const char* const names[] = {"append", "inscribe", "already recorded", "standard"};
    state.SetLabel(std::to_string(lines) + " lines, " + names[method]);
}

} // namespace

// Three line counts times four methods give twelve cases.
BENCHMARK(BM_Set)
    ->ArgsProduct({{10, 1000, 100000}, {Append, Inscribe, AlreadyRecorded, Standard}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

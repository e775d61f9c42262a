// Stale cache: another process changes a value within the same second, keeping the file's
// length (an inscription); the next Query of this process, which had the old value cached, sees
// the new one. Arguments: trials.

#include <iostream>

#include "platform/clock.h"
#include "stress/stress_support.h"

namespace {

using namespace stress;

constexpr const char* Databank = "C:\\Data\\cache";

// Eight letters, a different value for each trial.
std::string valueOf(std::int64_t trial)
{
    std::string text;
    // The multiplier scatters consecutive trials, and each letter is the next base-26 digit, so
    // every value has exactly eight letters and the file keeps its length. Trial 0 gives mixed =
    // 7: 'h', then seven 'a's.
    auto mixed = static_cast<std::uint64_t>(trial) * 2654435761u + 7;
    for (int k = 0; k < 8; ++k, mixed /= 26)
        text += static_cast<char>('a' + mixed % 26);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const Scale scale = Scale::fromArguments(argc, argv, 1000);
    Site site;
    site.write("Data/cache", "first=1\r\nk=" + valueOf(0) + "\r\nlast=2\r\n");
    Figures figures("stale cache");

    NumberPipe orders;
    NumberPipe done;
    // The child keeps only the reading end of orders and the writing end of done, so its loop ends
    // once the parent closes its end of orders.
    const pid_t other = forkChild([&] {
        orders.keepReceiving();
        done.keepSending();
        platform::SystemClock clock;
        Library library(site, clock);
        for (std::int64_t trial = 0; orders.receive(trial);) {
            library.data().Set(Databank, "k", valueOf(trial));
            done.send(trial);
        }
        return 0;
    });
    // Without closing its own writing end of done, the parent would stay blocked in receive after
    // the child died.
    orders.keepSending();
    done.keepReceiving();

    platform::SystemClock clock;
    Library library(site, clock);
    for (std::int64_t trial = 1; scale.more(trial - 1); ++trial) {
        if (library.data().Query(Databank, "k") != valueOf(trial - 1))
            figures.violation("trial " + std::to_string(trial) + ": the old value was not read");
        // Both stats go through the unwrapped host files to count how often the change kept the
        // same modification second and the same length.
        const platform::FileStat before = library.hostFiles().stat(Databank);
        orders.send(trial);
        std::int64_t confirmed = 0;
        if (!done.receive(confirmed) || confirmed != trial) {
            figures.violation("the other process stopped");
            break;
        }
        const platform::FileStat after = library.hostFiles().stat(Databank);
        figures.add("trials");
        if (after.length == before.length && after.modifiedSeconds == before.modifiedSeconds)
            figures.add("same second, same length");
        const std::string seen = library.data().Query(Databank, "k");
        if (seen != valueOf(trial))
            figures.violation("trial " + std::to_string(trial) + ": Query gave \"" + seen + "\", not \"" +
                              valueOf(trial) + "\"");
        else
            figures.add("new value seen");
    }
    // Closing the parent's writing end makes the child's receive return false, so the child ends
    // with status 0.
    orders.keepReceiving();
    if (waitChild(other) != 0)
        figures.violation("the other process failed");
    return figures.finish();
}

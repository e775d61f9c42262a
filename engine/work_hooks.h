#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

// How far a transfer has got.
struct TransferProgress
{
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    double bytesPerSecond = 0; // 0 when the reporter does not measure it
    std::uint64_t filesDone = 0;
    std::uint64_t filesTotal = 0; // 0 for a single file's copy
    std::string currentFile;      // the file being copied now, "/"-joined below the job's folder; empty when not told
};

// What long work asks and tells while it runs: whether to give up (it then throws WorkStopped),
// and how far it has got.
struct WorkHooks
{
    std::function<bool()> stopRequested = [] { return false; };
    std::function<void(const TransferProgress&)> progress = [](const TransferProgress&) {};
};

} // namespace engine

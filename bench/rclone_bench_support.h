#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace enginebench {

// Runs rclone with no configuration file, its output to /dev/null as in a shell's `rclone … >/dev/null`;
// false when it fails. Read through a pipe polled every 50 ms, the 16 MiB that `lsjson` prints for
// 100,000 entries held rclone up for seconds.
inline bool runRclone(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"sh", "-c", "exec rclone \"$@\" >/dev/null 2>&1", "sh"});
    std::vector<std::string> environment = platform::currentEnvironment();
    environment.push_back("RCLONE_CONFIG=/dev/null");
    platform::ChildProcess rclone(arguments, environment);
    while (!rclone.waitForEnd(std::chrono::milliseconds(50)))
        rclone.takeOutput();
    return rclone.exitCode() == 0;
}

// Writes a file of size bytes whose blocks repeat a pattern that no SSH compression would shrink
// much, for transfers to time.
inline void writePatternFile(const std::string& path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 7919) >> 3);
    for (std::size_t written = 0; written < size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
}

} // namespace enginebench

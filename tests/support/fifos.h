#pragma once

#include <string>

namespace testsupport {

// Entries beside files and directories that a POSIX host keeps in its file system and Windows does
// not: a test that plants one skips where the host has none.

// Makes a FIFO at hostPath; false on Windows, whose file systems keep no FIFOs.
bool makeFifo(const std::string& hostPath);
inline constexpr const char* NoFifos = "Windows keeps no FIFOs in its file systems";

// Opens the writing end of the FIFO at hostPath and closes it again, which frees a reader blocked in
// opening the other end.
void releaseFifoReader(const std::string& hostPath);

} // namespace testsupport

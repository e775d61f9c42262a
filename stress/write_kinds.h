#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "databank/data.h"
#include "stress/stress_support.h"

namespace stress {

// The databank every kind writes, and where request files go.
inline constexpr const char* Databank = "C:\\Data\\db";
inline constexpr const char* DatabankFile = "Data/db";
inline constexpr const char* InputDirectory = "Data/in";

// One kind of write, as a numbered sequence of writes with a known outcome: the campaigns stop a
// writer anywhere in the sequence and check that the site holds the outcome of the writes done.
struct WriteKind
{
    std::string name;
    // Writes beyond this number do nothing more.
    std::int64_t lastWrite = 0;
    // Puts the site in the state before write 1.
    std::function<void(const Site&)> prepare;
    // Does write number i (from 1).
    std::function<void(databank::Data&, std::int64_t i)> write;
    // Empty when the site holds the state after writes 1..n, else what differs.
    std::function<std::string(const Site&, std::int64_t n)> check;
};

// Append, inscription, standard rewrite, removal, serial append, RemoveAllSerials, request writing.
std::vector<WriteKind> writeKinds();

// Swap files of the temporary directory that no writer released (moved-aside ones not counted).
std::vector<std::string> swapFilesLeft(const Site& site);
// Removes the swap files of request files whose writer died or failed: no writer comes back to such
// a file (its request is incomplete for good), so nothing takes its swap file over. Gives how many.
int clearAbandonedRequestSwaps(const Site& site);
// Removes moved-aside swap files and the hidden new files of writers stopped half way; gives how
// many there were.
int clearLeftovers(const Site& site);

} // namespace stress

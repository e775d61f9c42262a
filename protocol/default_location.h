#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace protocol {

// Where the default location puts the engine's files: a folder of drive C:.
inline constexpr const char* DefaultLocationRoot = "C:\\MOX";

// Makes the default location when the prefix holds no location databank (a first start): the input
// directory, the return databank's name, the temporary directory, the cluster settings naming this
// node nodeName, and a cluster-nodes directory holding only the local node, all under
// DefaultLocationRoot. The location databank comes last, so whoever finds it finds the rest.
//
// Nothing that exists is replaced, and programs starting at once may all call it: each file is
// written whole under a hidden name of its own and then moved to its place without replacing (the
// databank library's SiblingFile), so a file appears complete or not at all, and a program that
// finds one already there leaves it. Gives
// true when the prefix held no location databank. Throws platform::Failure.
bool makeDefaultLocation(platform::FileSystem& files, const platform::Clock& clock,
                         const std::string& nodeName);

} // namespace protocol

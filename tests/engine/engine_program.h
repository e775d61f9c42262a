#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_program.h"

namespace enginetest {

// A bound on "did it end at all": far above anything the engine needs, so that a hang fails the
// test instead of blocking it.
inline constexpr auto Generous = std::chrono::seconds(30);

// The real mox-engine, found at path, over the prefix, with variables ("NAME=value") added to its
// environment; killed when the object goes before it ended.
inline testsupport::ChildProgram startEngine(const std::string& path, const std::string& prefix,
                                             const std::vector<std::string>& arguments,
                                             std::vector<std::string> variables = {})
{
    variables.insert(variables.begin(), "MOXDESK_PREFIX=" + prefix);
    return testsupport::ChildProgram(path, arguments, variables);
}

} // namespace enginetest

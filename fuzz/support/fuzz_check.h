#pragma once

#include <string>

namespace fuzzsupport {

// Stops the run with a report; libFuzzer saves the input that did it.
[[noreturn]] void fail(const std::string& what);

// A text with its unprintable bytes escaped, for reports.
std::string shown(const std::string& bytes);

} // namespace fuzzsupport

// Stops the run when a property does not hold. The report is composed only then: it is costly, and
// the check runs millions of times.
#define FUZZ_REQUIRE(holds, what)                                                                            \
    do {                                                                                                     \
        if (!(holds))                                                                                        \
            ::fuzzsupport::fail(what);                                                                       \
    } while (false)

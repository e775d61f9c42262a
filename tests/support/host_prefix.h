#pragma once

#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "tests/support/temp_prefix.h"

namespace testsupport {

// The host's real services over a prefix of its own, as MOXDESK runs on them, except that the
// program's directory is C:\Prog of that prefix, so its log stays there.
struct HostPrefix
{
    TempPrefix prefix;
    platform::DriveMap drives{prefix.prefix(), platform::HostPathLookups::instance()};
    platform::SystemClock clock;
    platform::HostFileSystem files{drives, clock};
    testsupport::FakeEnvironment environment{"C:\\Prog"};
    platform::HostProcessStarter processes{drives};

    platform::Services services() { return {drives, files, clock, environment, processes}; }
};

} // namespace testsupport

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"
#include "tests/support/fault_file_system.h"

// A real databank library over a prefix of its own. C:\Prog is the program's (and so the temporary)
// directory; the location databank names C:\In as the engine's input directory. Every file call
// passes through files, where a test can fail it or act before it.
class DatabankFixture : public ::testing::Test, public testsupport::DriveC
{
  protected:
    DatabankFixture()
    {
        std::filesystem::create_directories(hostC("Prog"));
        std::filesystem::create_directories(hostC("In"));
        write("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\In\r\n");
    }

    // From now on (or no longer), opening a file for reading fails as a file that cannot be read would.
    void failReads(bool failing)
    {
        if (!failing) {
            files.clear(testsupport::Call::Open);
            return;
        }
        files.before(testsupport::Call::Open, [](const testsupport::CallSeen& call) {
            if (call.mode == platform::OpenMode::Read)
                throw platform::Failure(platform::FailureKind::AccessDenied,
                                        "injected read failure: " + std::string(call.path));
        });
    }

    testsupport::FaultFileSystem files{m_files};
    platform::SystemClock clock;
    testsupport::FakeEnvironment environment{"C:\\Prog"};
    platform::HostProcessStarter processes{m_drives};
    platform::Services services{m_drives, files, clock, environment, processes};
    databank::Data data{services};
};

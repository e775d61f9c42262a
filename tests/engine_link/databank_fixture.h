#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "faulty_file_system.h"
#include "platform/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"

// A real databank library over a prefix of its own. C:\Prog is the program's (and so the temporary)
// directory; the location databank names C:\In as the engine's input directory. Reads can be made
// to fail through files.
class DatabankFixture : public ::testing::Test, public testsupport::DriveC
{
  protected:
    DatabankFixture()
    {
        std::filesystem::create_directories(hostC("Prog"));
        std::filesystem::create_directories(hostC("In"));
        write("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\In\r\n");
    }

    FaultyFileSystem files{m_files};
    platform::SystemClock clock;
    testsupport::FakeEnvironment environment{"C:\\Prog"};
    platform::HostProcessStarter processes{m_drives};
    platform::Services services{m_drives, files, clock, environment, processes};
    databank::Data data{services};
};

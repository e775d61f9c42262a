#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "faulty_file_system.h"
#include "platform/services.h"
#include "tests/support/temp_prefix.h"

// A real databank library over a prefix of its own. C:\Prog is the program's (and so the temporary)
// directory; the location databank names C:\In as the engine's input directory. Reads can be made
// to fail through files.
class DatabankFixture : public ::testing::Test
{
  protected:
    DatabankFixture()
    {
        std::filesystem::create_directories(hostC("Prog"));
        std::filesystem::create_directories(hostC("In"));
        writeC("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\In\r\n");
    }

    // Host path of a file on drive C:, given with "/" between its components.
    std::string hostC(const std::string& relative) const { return prefix.driveC() + "/" + relative; }
    void writeC(const std::string& relative, const std::string& bytes)
    {
        prefix.writeFile(hostC(relative), bytes);
    }
    std::string readC(const std::string& relative) const { return prefix.readFile(hostC(relative)); }
    bool existsC(const std::string& relative) const { return prefix.fileExists(hostC(relative)); }

    testsupport::TempPrefix prefix;
    platform::DriveMap drives{prefix.prefix()};
    platform::HostFileSystem hostFiles{drives};
    FaultyFileSystem files{hostFiles};
    platform::SystemClock clock;
    platform::FakeEnvironment environment{"C:\\Prog"};
    platform::HostProcessStarter processes;
    platform::Services services{drives, files, clock, environment, processes};
    databank::Data data{services};
};

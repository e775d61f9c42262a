#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "tests/support/temp_prefix.h"

// A prefix of its own with the file system over it; drive C: holds what a test writes into it.
class FileSystemTest : public ::testing::Test
{
  protected:
    std::string hostC(const std::string& relative) const { return prefix.driveC() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(hostC(relative), bytes);
    }
    std::string read(const std::string& relative) const
    {
        return testsupport::TempPrefix::readFile(hostC(relative));
    }

    testsupport::TempPrefix prefix;
    platform::DriveMap drives{prefix.prefix()};
    platform::HostFileSystem files{drives};
};

// Runs action and gives the kind of the Failure it throws; fails the test when it throws none.
inline platform::FailureKind failureKindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Failure& failure) {
        return failure.kind();
    }
    ADD_FAILURE() << "no failure thrown";
    return platform::FailureKind::Io;
}

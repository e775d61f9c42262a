/*
 * Tests that networkFileSystemKind gives no kind for a temporary prefix or its drive C:, and
 * throws a NotFound Failure that names the path for a directory that does not exist.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/file_system_kind.h"
#include "tests/support/temp_prefix.h"

namespace {

TEST(FileSystemKindTest, ATemporaryDirectoryIsOnNoNetworkFileSystem)
{
    const testsupport::TempPrefix temp;
    EXPECT_EQ(platform::networkFileSystemKind(temp.root()), std::nullopt);
    EXPECT_EQ(platform::networkFileSystemKind(temp.driveC()), std::nullopt) << "a drive of the prefix";
}

// A directory that cannot be looked at must never pass for a local one.
TEST(FileSystemKindTest, AMissingDirectoryFails)
{
    const testsupport::TempPrefix temp;
    try {
        // The call must throw; returning any value, even nullopt, fails the test.
        platform::networkFileSystemKind(temp.root() + "/missing");
        FAIL() << "a missing directory was given a kind";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.kind(), platform::FailureKind::NotFound) << failure.what();
        EXPECT_NE(std::string(failure.what()).find("missing"), std::string::npos) << failure.what();
    }
}

} // namespace

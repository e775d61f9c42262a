// What the link to remote machines checks of the files it hands to its transport. POSIX only, as
// that link is so far.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/readable_file.h"
#include "tests/support/fifos.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using testsupport::TempPrefix;

namespace {

TEST(ReadableFileTest, OnlyARegularFileThisProcessMayReadHasAStamp)
{
    TempPrefix temp;
    const std::string root = temp.root();
    TempPrefix::writeFile(root + "/key", "twelve bytes");
    fs::create_directory(root + "/directory");
    fs::create_symlink(root + "/key", root + "/link");
    fs::create_symlink(root + "/missing", root + "/dangling");
    testsupport::makeFifo(root + "/fifo");

    const auto stamp = platform::readableFileStat(root + "/key");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->length, 12u);
    EXPECT_EQ(platform::readableFileStat(root + "/link"), stamp) << "links are followed";
    // A FIFO without a writer is not waited for.
    for (const char* name : {"/missing", "/directory", "/dangling", "/fifo"})
        EXPECT_FALSE(platform::readableFileStat(root + name)) << name;

    if (geteuid() != 0) {
        fs::permissions(root + "/key", fs::perms::none);
        EXPECT_FALSE(platform::readableFileStat(root + "/key")) << "unreadable";
    }
}

} // namespace

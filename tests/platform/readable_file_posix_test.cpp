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
using platform::HandedFileProblem;
using testsupport::TempPrefix;

namespace {

// Limit is 64 KiB. largest holds exactly Limit bytes and is accepted, while too-large holds Limit
// + 1 and is refused, so the limit is inclusive.
constexpr std::uint64_t Limit = 64 * 1024;

TEST(HandedFileTest, OnlyASmallRegularFileOfTheUserThatNoOneElseMayWriteIsHanded)
{
    TempPrefix temp;
    const std::string root = temp.root();
    // "twelve bytes" is 12 characters long, and the stat.length reported for key must match that
    // count.
    TempPrefix::writeFile(root + "/key", "twelve bytes");
    // With owner read and write alone, no one else may write key, so it is expected to have no
    // problem.
    fs::permissions(root + "/key", fs::perms::owner_read | fs::perms::owner_write);
    TempPrefix::writeFile(root + "/largest", std::string(Limit, 'k'));
    TempPrefix::writeFile(root + "/too-large", std::string(Limit + 1, 'k'));
    TempPrefix::writeFile(root + "/group-writable", "k");
    fs::permissions(root + "/group-writable", fs::perms::group_write, fs::perm_options::add);
    TempPrefix::writeFile(root + "/world-writable", "k");
    fs::permissions(root + "/world-writable", fs::perms::others_write, fs::perm_options::add);
    fs::create_directory(root + "/directory");
    // link points at key and must give the same stat as key; dangling points at a name that is
    // never made.
    fs::create_symlink(root + "/key", root + "/link");
    fs::create_symlink(root + "/missing", root + "/dangling");
    testsupport::makeFifo(root + "/fifo");
    // Another user's file: one made here and given away where the test may, else one of root's.
    std::string foreign = "/etc/passwd";
    if (geteuid() == 0) {
        foreign = root + "/foreign";
        TempPrefix::writeFile(foreign, "k");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }

    const auto key = platform::lookAtHandedFile(root + "/key", Limit);
    ASSERT_EQ(key.problem, HandedFileProblem::None);
    EXPECT_EQ(key.stat.length, 12u);
    EXPECT_EQ(platform::lookAtHandedFile(root + "/link", Limit).stat, key.stat) << "links are followed";

    const struct
    {
        std::string path;
        HandedFileProblem problem;
    } cases[] = {
        {root + "/largest", HandedFileProblem::None},
        {root + "/missing", HandedFileProblem::Unreadable},
        {root + "/dangling", HandedFileProblem::Unreadable},
        {root + "/directory", HandedFileProblem::NotRegularFile},
        {root + "/fifo", HandedFileProblem::NotRegularFile}, // without a writer: never waited for
        {"/dev/zero", HandedFileProblem::NotRegularFile},    // read, it never ends
        {root + "/too-large", HandedFileProblem::TooLarge},
        {root + "/group-writable", HandedFileProblem::WritableByOthers},
        {root + "/world-writable", HandedFileProblem::WritableByOthers},
        {foreign, HandedFileProblem::NotOwnedByUser},
    };
    // Each path must give exactly the problem listed. group-writable and world-writable differ
    // from a good file by a single write bit.
    for (const auto& c : cases)
        EXPECT_EQ(platform::lookAtHandedFile(c.path, Limit).problem, c.problem) << c.path;

    // Root reads a file whatever its mode bits, so removing every permission makes key unreadable
    // only for a user other than root.
    if (geteuid() != 0) {
        fs::permissions(root + "/key", fs::perms::none);
        EXPECT_EQ(platform::lookAtHandedFile(root + "/key", Limit).problem, HandedFileProblem::Unreadable);
    }
}

} // namespace

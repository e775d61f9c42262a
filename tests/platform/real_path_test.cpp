/*
 * Checks DriveMap::realHostPath on host paths. Links are resolved as far as the path exists, and
 * the rest is appended unchanged. ".." and a trailing slash are normalized. A dangling link counts
 * as a missing name, and a relative path fails with InvalidArgument. realC canonicalizes drive C:
 * itself, so the expected paths are compared in resolved form.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "file_system_fixture.h"

namespace {

namespace fs = std::filesystem;

class RealPathTest : public FileSystemTest
{
  protected:
    std::string realC() const { return fs::canonical(m_prefix.driveC()).string(); }
};

TEST_F(RealPathTest, ResolvesLinksAsFarAsThePathExists)
{
    write("data/a.txt", "a");
    fs::create_directory_symlink(hostC("data"), hostC("link"));
    // A link that leaves the prefix is followed too, and /tmp is canonicalized in the expectation
    // as well.
    fs::create_directory_symlink("/tmp", hostC("out"));
    const struct
    {
        std::string path;
        std::string real;
    } cases[] = {
        {hostC("data/a.txt"), realC() + "/data/a.txt"},
        {hostC("link/a.txt"), realC() + "/data/a.txt"},
        {hostC("link/new/deeper.txt"), realC() + "/data/new/deeper.txt"},
        {hostC("data/../link/a.txt"), realC() + "/data/a.txt"},
        {hostC("out/x"), fs::canonical("/tmp").string() + "/x"},
        {hostC("data/"), realC() + "/data"},
        {"/", "/"},
        {"/no-such-top/x", "/no-such-top/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_drives.realHostPath(c.path), c.real) << c.path;
}

TEST_F(RealPathTest, LinkLeadingNowhereCountsAsMissing)
{
    fs::create_symlink("/no/such/target", hostC("dangling"));
    // The dangling link is kept as its own name and not replaced by its target, /no/such/target.
    EXPECT_EQ(m_drives.realHostPath(hostC("dangling")), realC() + "/dangling");
}

TEST_F(RealPathTest, RelativePathIsRefused)
{
    EXPECT_EQ(failureKindOf([&] { m_drives.realHostPath("a/b"); }), platform::FailureKind::InvalidArgument);
}

} // namespace

/*
 * Exercises platform::makePrivateDirectory under a fresh temporary root for each test. It makes a
 * missing directory and takes an existing one without touching what it holds. On POSIX it narrows
 * the mode of an existing directory to the owner's bits alone. It throws platform::Failure for a
 * regular file in its place, a symbolic link to a directory, or a missing parent.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/private_directory.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using testsupport::TempPrefix;

namespace {

class PrivateDirectoryTest : public ::testing::Test
{
  protected:
    // Builds a host path under the temporary root; name may hold slashes for entries nested
    // deeper.
    std::string path(const std::string& name) const { return m_temp.root() + "/" + name; }

    TempPrefix m_temp;
};

TEST_F(PrivateDirectoryTest, MakesAMissingDirectoryAndTakesAnExistingOne)
{
    platform::makePrivateDirectory(path("staging"));
    ASSERT_TRUE(fs::is_directory(path("staging")));
    TempPrefix::writeFile(path("staging/kept"), "x");
    platform::makePrivateDirectory(path("staging"));
    EXPECT_EQ(TempPrefix::readFile(path("staging/kept")), "x");
    // The permission check is skipped when testsupport::windowsHost is set, since it relies on
    // POSIX mode bits.
    if (!testsupport::windowsHost) {
        // Only the owner may enter it, whatever the umask let through.
        fs::permissions(path("staging"), fs::perms::all);
        platform::makePrivateDirectory(path("staging"));
        // Masking with perms::all drops the setuid, setgid and sticky bits before the comparison,
        // so exactly 0700 is expected.
        EXPECT_EQ(fs::status(path("staging")).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

TEST_F(PrivateDirectoryTest, RefusesAFileInThePlaceOfTheDirectory)
{
    TempPrefix::writeFile(path("staging"), "not a directory");
    EXPECT_THROW(platform::makePrivateDirectory(path("staging")), platform::Failure);
}

TEST_F(PrivateDirectoryTest, RefusesALinkThatWouldSendTheFilesElsewhere)
{
    fs::create_directory(path("elsewhere"));
    std::error_code error;
    // The error_code overload reports the failure instead of throwing, so an account that may not
    // make links skips the test rather than failing it.
    fs::create_directory_symlink(path("elsewhere"), path("staging"), error);
    if (error)
        GTEST_SKIP() << "this account may not make symbolic links: " << error.message();
    EXPECT_THROW(platform::makePrivateDirectory(path("staging")), platform::Failure);
    // The link's target is still empty, so the refusal came before anything was made through the
    // link.
    EXPECT_TRUE(fs::is_empty(path("elsewhere")));
}

TEST_F(PrivateDirectoryTest, FailsWhenTheParentIsMissing)
{
    EXPECT_THROW(platform::makePrivateDirectory(path("missing/staging")), platform::Failure);
}

} // namespace

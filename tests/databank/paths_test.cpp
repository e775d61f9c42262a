/*
 * Tests how Data turns databank names into paths and how it settles the temporary directory and
 * run path once per run. A name without a drive goes under the program directory C:\Prog, a name
 * with a drive stays as given, and answers are remembered unless caching is off. The temporary
 * directory comes from the location databank C:\FileLoc, then the OLM, TEMP and TMP variables,
 * then the program directory. A failed initialization leaves both values empty, so the next access
 * runs it again. Tests that need their own environment or file system build a fresh Data from the
 * fixture's services.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"
#include "tests/support/host_helpers.h"

namespace databanktest {
namespace {

using PathsTest = DatabankTest;

struct Resolution
{
    std::string name;
    std::string path;
};

TEST_F(PathsTest, ResolvesNamesUnderTheProgramDirectoryAndFullPathsToThemselves)
{
    m_environment.setVariable("TEMP", "C:\\TEMP");
    // "D:x" names a drive, so it is kept as it is, and the spaces around " padded " stay in the
    // path.
    const std::vector<Resolution> cases = {
        {"C:\\FileLoc", "C:\\FileLoc"},
        {"settings.dat", "C:\\Prog\\settings.dat"},
        {"sub\\x", "C:\\Prog\\sub\\x"},
        // The temporary directory is put only in front of a path that still begins with "\" after
        // the program directory was put in front of the name.
        {"\\x.dat", "C:\\Prog\\\\x.dat"},
        {"D:x", "D:x"},
        {" padded ", "C:\\Prog\\ padded "},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(m_data.ResolvePath(name), path) << name;
        // The second call is answered from what the first one remembered and must match it.
        EXPECT_EQ(m_data.ResolvePath(name), path) << name << " again";
    }
    EXPECT_EQ(m_data.TempDir(), "C:\\TEMP");
    EXPECT_EQ(m_data.RunPath(), "C:\\Prog");
}

TEST_F(PathsTest, NamesThatDifferOnlyInCaseKeepTheirCase)
{
    EXPECT_EQ(m_data.ResolvePath("Return.db"), "C:\\Prog\\Return.db");
    EXPECT_EQ(m_data.ResolvePath("RETURN.DB"), "C:\\Prog\\RETURN.DB");
    // Asking for the upper-case spelling did not replace what was remembered for the first
    // spelling.
    EXPECT_EQ(m_data.ResolvePath("Return.db"), "C:\\Prog\\Return.db");
}

TEST_F(PathsTest, EmptyNameMeetsTheUntouchedMemoBeforeAnythingWasResolved)
{
    // Nothing has been resolved yet, so the empty name meets the memo as it was built and gives
    // "". TempDir staying empty shows that the initialization did not run.
    EXPECT_EQ(m_data.ResolvePath(""), "");
    EXPECT_EQ(m_data.TempDir(), "") << "the memo answered, so nothing was initialized";

    m_data.ResolvePath("x");
    EXPECT_EQ(m_data.ResolvePath(""), "C:\\Prog\\");
}

TEST_F(PathsTest, CachingOffBypassesTheMemo)
{
    // With caching off the empty name is resolved like any other name, and that first resolution
    // initializes too.
    m_data.setCachingOff(true);
    EXPECT_EQ(m_data.ResolvePath(""), "C:\\Prog\\");
    EXPECT_EQ(m_data.RunPath(), "C:\\Prog");
}

TEST_F(PathsTest, FirstResolutionInitializesOnceForTheRun)
{
    write("FileLoc", "Temporary path=D:\\T\r\n");
    m_data.ResolvePath("a");
    // Neither the changed location databank nor the new program directory reaches TempDir or
    // RunPath, because both were fixed by the first resolution.
    write("FileLoc", "Temporary path=D:\\Other\r\n");
    m_environment.setProgramDirectory("C:\\Elsewhere");
    m_data.ResolvePath("b");
    EXPECT_EQ(m_data.TempDir(), "D:\\T");
    EXPECT_EQ(m_data.RunPath(), "C:\\Prog");
}

struct TempSource
{
    const char* what;
    std::string location; // bytes of C:\FileLoc; "-" for no file
    std::string olm;
    std::string temp;
    std::string tmp;
    std::string expected;
};

TEST_F(PathsTest, TemporaryDirectoryComesFromTheFirstSourceThatHasOne)
{
    // A host directory inside drive C's host tree; the cases expect it mapped back to the drive
    // path C:\Host Temp.
    const std::string hostTemp = m_prefix.driveC() + "/Host Temp";
    testsupport::TempPrefix::writeFile(hostTemp + "/.keep", "");
    // The key "Temporary path" is matched trimmed and in any letter case. An empty value or a
    // missing key falls through to the next source. Environment values are taken untrimmed, and a
    // host path that no drive holds is passed over for the next variable.
    const std::vector<TempSource> cases = {
        {"location databank wins", "Temporary path=D:\\T\r\n", "C:\\Olm", "C:\\TEMP", "", "D:\\T"},
        {"key matched trimmed, any case", "x=1\r\n  temporary PATH  =  D:\\T  \r\n", "C:\\Olm", "", "",
         "D:\\T"},
        {"no location databank", "-", "C:\\Olm", "C:\\TEMP", "C:\\Tmp", "C:\\Olm"},
        {"location databank without the key", "other=1\r\n", "", "C:\\TEMP", "C:\\Tmp", "C:\\TEMP"},
        {"empty value", "Temporary path=\r\n", "", "", "C:\\Tmp", "C:\\Tmp"},
        {"program directory last", "-", "", "", "", "C:\\Prog"},
        {"environment values untrimmed", "-", " C:\\Olm ", "", "", " C:\\Olm "},
        {"host path in OLM", "-", hostTemp, "C:\\TEMP", "", "C:\\Host Temp"},
        {"host path in TEMP", "-", "", hostTemp, "", "C:\\Host Temp"},
        {"host path in TMP", "-", "", "", hostTemp, "C:\\Host Temp"},
        {"host path no drive holds is passed over", "-", "/outside/every/drive", "C:\\TEMP", "", "C:\\TEMP"},
    };
    for (const auto& source : cases) {
        // Under a prefix on Windows a host path ("C:/...") looks like a path of the prefix's own drives,
        // and is taken as one; without a prefix the two are the same.
        if (testsupport::windowsHost && std::string_view(source.what).starts_with("host path"))
            continue;
        // Removes the previous case's location databank, so "-" really means no file.
        std::remove(hostC("FileLoc").c_str());
        if (source.location != "-")
            write("FileLoc", source.location);
        // A fresh environment per case, so no variable of an earlier case stays set.
        testsupport::FakeEnvironment environment;
        environment.setVariable("OLM", source.olm);
        environment.setVariable("TEMP", source.temp);
        environment.setVariable("TMP", source.tmp);
        databank::Data data({m_drives, m_files, m_clock, environment, m_processes});

        data.InitDatabank();
        EXPECT_EQ(data.TempDir(), source.expected) << source.what;
        EXPECT_EQ(data.RunPath(), "C:\\Prog") << source.what;
    }
}

TEST_F(PathsTest, FirstQueryOfTheLocationDatabankReadsItTwice)
{
    write("FileLoc", "Temporary path=C:\\TEMP\r\nVORN_MOX_Input=C:\\In\r\n");
    m_data.StartTrace(false);
    EXPECT_EQ(m_data.Query("C:\\FileLoc", "VORN_MOX_Input"), "C:\\In");
    EXPECT_EQ(m_data.TempDir(), "C:\\TEMP");
    // The initialization's own query of "Temporary path" is traced first, then the initialization
    // line and a blank line, and only then the caller's query. Both reads use file number 1.
    EXPECT_EQ(traceLog(),
              "12-11-2004 22:24:05| Database C:\\FileLoc serial 1 Query [Temporary path] ==>> [C:\\TEMP]\r\n"
              "12-11-2004 22:24:05| Innitialized databank access with tempdir [C:\\TEMP], runpath "
              "[C:\\Prog]\r\n"
              "12-11-2004 22:24:05|    \r\n"
              "12-11-2004 22:24:05| Database C:\\FileLoc serial 1 Query [VORN_MOX_Input] ==>> [C:\\In]\r\n");
}

TEST_F(PathsTest, FailedInitializationIsRunAgainByTheNextAccess)
{
    // A folder where the location databank should be: the temporary directory cannot be written
    // back into it, which fails inside the initialization.
    m_environment.setVariable("TEMP", "C:\\TEMP");
    m_environment.setProgramDirectory("C:\\Missing");
    write("FileLoc/.keep", "");
    // The throw comes from the initialization, so TempDir and RunPath stay empty.
    EXPECT_THROW(m_data.Query("C:\\FileLoc", "k"), platform::Failure);
    EXPECT_EQ(m_data.TempDir(), "");
    EXPECT_EQ(m_data.RunPath(), "");

    std::filesystem::remove_all(hostC("FileLoc"));
    // The retried initialization takes the program directory as it is now, C:\Missing. After a
    // successful first initialization, the earlier test shows that a later change is ignored.
    EXPECT_EQ(m_data.ResolvePath("x"), "C:\\Missing\\x");
    EXPECT_EQ(m_data.TempDir(), "C:\\TEMP");
}

} // namespace
} // namespace databanktest

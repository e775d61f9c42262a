/*
 * Tests Query, which finds the value of a key in a databank file. Each case writes its bytes to a
 * file on drive C, queries it through m_data and compares the file afterwards too. The file
 * changes only where the read meets an entry with an empty value, as the after field records.
 * Further tests cover names under the program directory and empty names or keys. They also cover
 * names that are no ordinary file, a zero-byte file, the trace line with the file number a read
 * used, a file removed just before it is read and a drive that is not ready.
 */
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

using QueryTest = DatabankTest;

struct ReadCase
{
    const char* what;
    std::string bytes;
    std::string key;
    std::string value;
    // The file afterwards, when the read removes an entry with an empty value.
    std::optional<std::string> after = std::nullopt;
};

TEST_F(QueryTest, FindsTheFirstEntryWhoseKeyMatches)
{
    // Two cases show how a lone LF stays inside a line. "a=1 LF b=2 LF" is one line, keyed "a",
    // whose value keeps "1 LF b=2 LF", so "b" is never found. Tabs are no blanks, so "TAB k" does
    // not match "k". The first "k=" wins, giving "" rather than "v".
    const std::vector<ReadCase> cases = {
        {"any case", "Old = Yes\r\n", "OLD", "Yes"},
        {"blanks around key and value", "  old=Yes  \r\n", "  Old ", "Yes"},
        {"first of two", "a=1\r\nA=2\r\n", "a", "1"},
        {"later lines are found", "x=0\r\n\r\n   \r\na=1\r\n", "a", "1"},
        {"line without equals sign is no entry", "a\r\na=2\r\n", "a", "2"},
        {"line equal to the key is no entry", "key\r\n", "key", ""},
        {"value keeps further equals signs", "a=b=c\r\n", "a", "b=c"},
        {"value keeps blanks inside", "a = b = c \r\n", "a", "b = c"},
        {"key is no prefix", "abc=1\r\n", "ab", ""},
        {"prefix is no key", "ab=1\r\n", "abc", ""},
        {"blank key matches a line beginning with =", "x=1\r\n =v\r\n", "  ", "v"},
        {"empty key in the file matches no ordinary key", "=v\r\n", "x", ""},
        {"tabs are no blanks", "\tk=\tv\t\r\n", "k", ""},
        {"tabs stay in the value", "k=\tv\t\r\n", "k", "\tv\t"},
        {"padding of in-place values is trimmed", "k=v     \r\n", "k", "v"},
        {"entry with an empty value", "k=   \r\n", "k", "", ""},
        {"first entry wins even when empty", "k=\r\nk=v\r\n", "k", "", ""},
        {"empty entry whose key holds a lone LF", "a\nb=\r\nc=1\r\n", "a\nb", "", "c=1\r\n"},
        {"missing key", "a=1\r\n", "b", ""},
        {"lone CR ends a line", "a=1\rb=2\r", "b", "2"},
        {"last line without line end", "a=1\r\nb=2", "b", "2"},
        {"lone LF stays inside the line", "a=1\nb=2\n", "a", "1\nb=2\n"},
        {"so only the first key of an LF file is found", "a=1\nb=2\n", "b", ""},
        {"bytes of the code page pass through", "n\xe4me=V\xe4lue\r\n", "N\xe4ME", "V\xe4lue"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // A separate file per case, so no earlier case's bytes can answer a later key.
        const std::string file = "case" + std::to_string(i) + ".db";
        write(file, c.bytes);
        EXPECT_EQ(m_data.Query("C:\\" + file, c.key), c.value) << c.what;
        // Without an after value the file must be byte for byte as written.
        EXPECT_EQ(read(file), c.after.value_or(c.bytes)) << c.what << ": reading changes nothing else";
    }
}

TEST_F(QueryTest, NameWithoutDriveIsReadUnderTheProgramDirectory)
{
    write("Prog/settings.dat", "Describtion=Local\r\n");
    EXPECT_EQ(m_data.Query("settings.dat", "describtion"), "Local");
    // The full path in another letter case reaches the same file under the program directory.
    EXPECT_EQ(m_data.Query("C:\\PROG\\SETTINGS.DAT", "Describtion"), "Local");
}

TEST_F(QueryTest, EmptyNameOrKeyTouchesNothing)
{
    m_data.StartTrace(false);
    // An empty name or key gives "" before any name is resolved. So no initialization runs
    // (TempDir stays empty) and no trace log is written even with tracing started.
    EXPECT_EQ(m_data.Query("", "k"), "");
    EXPECT_EQ(m_data.Query("C:\\FileLoc", ""), "");
    EXPECT_EQ(m_data.Query("", ""), "");
    EXPECT_EQ(m_data.TempDir(), "") << "no name was resolved";
    EXPECT_FALSE(exists("Prog/Database_IO.log"));
}

TEST_F(QueryTest, WhatIsNoOrdinaryFileIsNoDatabank)
{
    write("dir.db/.keep", "");
    write(".hidden.db", "k=v\r\n");
    // Resolving first runs the initialization, whose own query of C:\FileLoc would otherwise show
    // up in the trace.
    m_data.ResolvePath("start");
    m_data.StartTrace(false);
    for (const std::string name : {"C:\\missing.db", "C:\\dir.db", "C:\\.hidden.db", "C:\\nodir\\x.db"})
        EXPECT_EQ(m_data.Query(name, " k "), "") << name;
    // The key is traced trimmed, and the serial is empty because no file was opened for these
    // names.
    EXPECT_EQ(traceLog(),
              "12-11-2004 22:24:05| Database C:\\missing.db serial  Query [k] ==>> DATABANK NOT FOUND!!\r\n"
              "12-11-2004 22:24:05| Database C:\\dir.db serial  Query [k] ==>> DATABANK NOT FOUND!!\r\n"
              "12-11-2004 22:24:05| Database C:\\.hidden.db serial  Query [k] ==>> DATABANK NOT FOUND!!\r\n"
              "12-11-2004 22:24:05| Database C:\\nodir\\x.db serial  Query [k] ==>> DATABANK NOT "
              "FOUND!!\r\n");
}

TEST_F(QueryTest, ZeroByteDatabankGivesNothingAndTracesNothing)
{
    write("empty.db", "");
    m_data.ResolvePath("start");
    m_data.StartTrace(false);
    EXPECT_EQ(m_data.Query("C:\\empty.db", "k"), "");
    // A zero-byte databank writes not even the trace log.
    EXPECT_FALSE(exists("Prog/Database_IO.log"));
}

TEST_F(QueryTest, ReadIsTracedWithTheFileNumberItWasReadWith)
{
    write("data.db", "k = v \r\n");
    m_data.ResolvePath("start");
    m_data.StartTrace(false);
    EXPECT_EQ(m_data.Query("C:\\data.db", " k "), "v");
    {
        // Another open file holds number 1, so the databank is read with number 2.
        const auto held = m_files.open("C:\\data.db", platform::OpenMode::Read);
        EXPECT_EQ(m_data.Query("C:\\data.db", "absent"), "");
    }
    // The found file without the key is traced as [] rather than as a missing databank.
    EXPECT_EQ(traceLog(), "12-11-2004 22:24:05| Database C:\\data.db serial 1 Query [k] ==>> [v]\r\n"
                          "12-11-2004 22:24:05| Database C:\\data.db serial 2 Query [absent] ==>> []\r\n");
}

// Removes one host file just before the databank is opened for reading, as another program may do
// at any moment after Query has seen the file.
class VanishingFileSystem : public platform::HostFileSystem
{
  public:
    using HostFileSystem::HostFileSystem;

    // Host path to remove at the next open for reading; cleared afterwards, so only one removal
    // happens.
    std::string hostFile;

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        // The removal happens before the inner open, after Query has already seen the file as an
        // ordinary one.
        if (mode == platform::OpenMode::Read && !hostFile.empty()) {
            std::remove(hostFile.c_str());
            hostFile.clear();
        }
        return HostFileSystem::open(path, mode);
    }
};

TEST_F(QueryTest, DatabankRemovedWhileBeingReadHoldsNoEntry)
{
    write("data.db", "k=v\r\n");
    VanishingFileSystem files(m_drives, m_hostClock);
    databank::Data data({m_drives, files, m_clock, m_environment, m_processes});
    data.ResolvePath("start");
    data.StartTrace(false);
    // Set only after ResolvePath and StartTrace, so their own reads do not remove the file.
    files.hostFile = hostC("data.db");

    EXPECT_EQ(data.Query("C:\\data.db", "k"), "");
    // The databank was seen before it vanished, so the trace shows an empty serial and [] instead
    // of DATABANK NOT FOUND.
    EXPECT_EQ(traceLog(), "12-11-2004 22:24:05| Database C:\\data.db serial  Query [k] ==>> []\r\n");
}

TEST_F(QueryTest, DriveThatIsNotReadyFails)
{
    m_prefix.addDrive('Q', m_prefix.root() + "/absent", true);
    // Unlike a missing file, which gives "", a drive that is not ready makes Query throw.
    EXPECT_THROW(m_data.Query("Q:\\data.db", "k"), platform::Failure);
}

} // namespace
} // namespace databanktest

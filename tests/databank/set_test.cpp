/*
 * Tests Data::Set and the writes related to it. Set appends an absent key. It inscribes a value in
 * place when it fits the room of the old one. Otherwise it uses the standard method, which
 * rewrites the file through a swap file in TEMP. A blank value removes the entry. A table checks
 * the bytes and the trace of each method. Further tests cover trace file numbers, names with
 * slashes, names that must be ignored or refused, a file removed right after writing, refused line
 * ends and '=', Query's removal of empty entries, InitDatabank's write-back of the temporary path,
 * writes in place checked by inode, and Entries.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/failure.h"
#include "tests/support/fault_file_system.h"
#include "write_fixture.h"

namespace databanktest {
namespace {

using SetTest = WriteTest;

// Trace text of the standard method. It follows "Overwriting existant. " when the value does not
// fit and "Removing. " when it is blank.
constexpr const char* Standard = "Doesn't fit in or is empty (using standard method). ";

// One call of Set. It gives the file before and after, the expected methods trace, the count
// traced after "Bytes inscribed" (empty when no inscription happened), and the value as the Set
// line traces it.
struct SetCase
{
    const char* what;
    std::string before; // "-" for no file
    std::string key;
    std::string value;
    std::string after; // "-" for no file
    std::string methods;
    std::string inscribed;
    std::string written;
};

// Each case writes one databank and checks its bytes and the trace of the call: the value as
// written, the methods and the count of inscribed bytes.
TEST_F(SetTest, WritesTheFileAndTracesTheMethods)
{
    const std::string fits = "Overwriting existant. Inscribing. ";
    const std::string tooLong = std::string("Overwriting existant. ") + Standard;
    const std::string removal = std::string("Removing. ") + Standard;
    // Worked padding case: old value "abcdef" has 6 bytes, so "xy" gets four blanks and 6 bytes
    // are inscribed. In "k = old" the room starts right after '=', giving 4 bytes, so "new"
    // becomes "new ". A longer value drops the old line and appends a trimmed entry at the end.
    // Removal drops lines of the key in any case, blank lines and entries with an empty part, but
    // keeps lines without '='.
    const std::vector<SetCase> cases = {
        {"absent key is appended", "a=1\r\n", "k", "v", "a=1\r\nk=v\r\n", "Appending. ", "", "v"},
        {"no file: created with the entry", "-", "k", "v", "k=v\r\n", "Appending. ", "", "v"},
        {"append keeps key and value as passed", "a=1\r\n", " k", " v ", "a=1\r\n k= v \r\n", "Appending. ",
         "", " v "},
        {"value already recorded, case ignored", "Old=YES\r\n", "Old", "Yes", "Old=YES\r\n",
         " Value already recorded. Aborting write.", "", "Yes"},
        {"one byte differs", "k=abc\r\n", "k", "abd", "k=abd\r\n", fits, "1", "abd"},
        {"shorter value is padded", "k=abcdef\r\n", "k", "xy", "k=xy    \r\n",
         fits + "String enlarged (to 6 bytes). ", "6", "xy    "},
        {"room counts the blank after =", "k = old\r\n", "k", "new", "k =new \r\n",
         fits + "String enlarged (to 4 bytes). ", "4", "new "},
        {"room measured where = stands", "  k=v\r\n", "k", "w", "  k=w\r\n", fits, "1", "w"},
        {"first of two lines is overwritten", "k=1\r\nx=2\r\nk=3\r\n", "k", "9", "k=9\r\nx=2\r\nk=3\r\n",
         fits, "1", "9"},
        {"lines before the key only move it on", "\r\nnote\r\n=x\r\nk=ab\r\n", "k", "cd",
         "\r\nnote\r\n=x\r\nk=cd\r\n", fits, "2", "cd"},
        {"longer value takes the standard method", "k=abc\r\nz=1\r\n", "k", "abcd", "z=1\r\nk=abcd\r\n",
         tooLong, "", "abcd"},
        {"standard method trims key and value", "k=ab\r\nz=1\r\n", " k ", "  longer value ",
         "z=1\r\nk=longer value\r\n", tooLong, "", "  longer value "},
        {"removal drops every line of the key and empty entries",
         "Old=No\r\nx=1\r\n\r\n  \r\nk=\r\n=x\r\na=b=\r\nold = Yes\r\nnote\r\ny = 2 \r\n", "Old", "",
         "x=1\r\nnote\r\ny = 2 \r\n", removal, "", ""},
        {"removal from a file of 0 bytes", "", "k", "", "", removal, "", ""},
        {"removal from no file creates none", "-", "k", "", "-", removal, "", ""},
        {"blank value leaves the key with nothing after =", "k=1\r\na=2\r\n", "k", "   ", "a=2\r\nk=\r\n",
         removal, "", "   "},
        {"rewrite ends every line with CR LF", "a=1\rb=2\r", "a", "", "b=2\r\n", removal, "", ""},
        // A last line without its line end is ended before the new entry.
        {"append after an unended last line", "a=1", "k", "v", "a=1\r\nk=v\r\n", "Appending. ", "", "v"},
        {"append after a lone CR", "a=1\r", "k", "v", "a=1\rk=v\r\n", "Appending. ", "", "v"},
        {"append to a file of lone LFs", "a=1\nb=2", "k", "v", "a=1\nb=2\r\nk=v\r\n", "Appending. ", "", "v"},
        // Positions do not follow the lines of a file whose line ends up to the key's line are not
        // all CR LF; the lines after it do not move it.
        {"no inscription after a lone CR", "z=1\rk=abc\r\n", "k", "xyz", "z=1\r\nk=xyz\r\n", tooLong, "",
         "xyz"},
        {"no inscription after a lone LF", "z=1\nq=2\r\nk=abc\r\n", "k", "xyz", "z=1\nq=2\r\nk=xyz\r\n",
         tooLong, "", "xyz"},
        {"no inscription into a line ended by a lone CR", "k=abc\rz=1\r\n", "k", "xyz", "z=1\r\nk=xyz\r\n",
         tooLong, "", "xyz"},
        {"inscription before a lone CR", "k=abc\r\nz=1\r", "k", "xyz", "k=xyz\r\nz=1\r", fits, "3", "xyz"},
        {"inscription before a lone LF", "k=abc\r\nz=1\nq=2", "k", "x", "k=x  \r\nz=1\nq=2",
         fits + "String enlarged (to 3 bytes). ", "3", "x  "},
        {"no inscription into an LF file", "k=abc\nz=1\n", "k", "x", "k=x\r\n", tooLong, "", "x"},
        {"no inscription into an unended last line", "k=abc", "k", "xyz", "k=xyz\r\n", tooLong, "", "xyz"},
    };
    // Each case has its own databank, Data/caseN. That gives it its own swap name,
    // DSP.Data.caseN.TMP, and nothing left over from one case can touch another.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string file = "Data/case" + std::to_string(i);
        const std::string name = "C:\\Data\\case" + std::to_string(i);
        if (c.before != "-")
            write(file, c.before);
        // Clearing the log and then starting the trace leaves only this Set's lines to check.
        clearTrace();
        m_data.StartTrace(false);

        m_data.Set(name, c.key, c.value);

        if (c.after == "-")
            EXPECT_FALSE(exists(file)) << c.what;
        else
            EXPECT_EQ(read(file), c.after) << c.what;
        const auto texts = traceTexts();
        // Checked from the end: four lines back is the Set line, then the methods, then an
        // unchecked line, then the inscribed count. The Set line is compared from " Set [" on,
        // because the databank name and file number come before it.
        ASSERT_GE(texts.size(), 4u) << c.what;
        const auto end = texts.end();
        EXPECT_EQ(end[-4].substr(end[-4].find(" Set [")), " Set [" + c.key + "], [" + c.written + "]")
            << c.what;
        EXPECT_EQ(end[-3], " Methods: " + c.methods) << c.what;
        EXPECT_EQ(end[-1], " Bytes inscribed " + c.inscribed) << c.what;
        EXPECT_FALSE(exists("TEMP/DSP.Data.case" + std::to_string(i) + ".TMP")) << c.what;
    }
}

TEST_F(SetTest, AppendTracesFourLinesWithoutFileNumbers)
{
    m_data.StartTrace(false);
    // C:\FileLoc is missing, so the first access writes the temporary path into it before the
    // entry is appended. The four trace lines carry no file numbers.
    m_data.Set("C:\\FileLoc", "k", "v");
    EXPECT_EQ(read("FileLoc"), "Temporary path=C:\\TEMP\r\nk=v\r\n");
    EXPECT_EQ(traceTexts(),
              (std::vector<std::string>{"Database C:\\FileLoc serial  Set [k], [v]", " Methods: Appending. ",
                                        " Swap serial  Set", " Bytes inscribed "}));
}

TEST_F(SetTest, RemovalTracesTheSwapFileAndBothFileNumbers)
{
    write("Data/Nodes/3", "k=1\r\nx=2\r\n");
    m_data.StartTrace(false);
    // RemoveEntry traces itself and then a Set with an empty value. The swap for C:\Data\Nodes\3
    // is C:\TEMP\DSP.Nodes.3.TMP, and the databank and swap files are numbered 1 and 2.
    m_data.RemoveEntry("C:\\Data\\Nodes\\3", "k");
    EXPECT_EQ(read("Data/Nodes/3"), "x=2\r\n");
    EXPECT_EQ(
        traceTexts(),
        (std::vector<std::string>{
            "Database C:\\Data\\Nodes\\3 serial  RemoveEntry [k]",
            "Database [C:\\Data\\Nodes\\3] ==>> allocated swap [C:\\TEMP\\DSP.Nodes.3.TMP]",
            "Database C:\\Data\\Nodes\\3 serial 1 Set [k], []",
            std::string(" Methods: Removing. ") + Standard, " Swap serial 2 Set", " Bytes inscribed "}));
    EXPECT_FALSE(exists("TEMP/DSP.Nodes.3.TMP"));
}

TEST_F(SetTest, FileNumbersAreTheLowestFreeOnes)
{
    write("Data/Nodes/3", "k=1\r\nx=2\r\n");
    write("other", "");
    // Holding C:\other open while Set runs shifts the numbers: the databank gets 2 and the swap 3,
    // so a number already in use is skipped.
    const auto held = m_files.open("C:\\other", platform::OpenMode::Read);
    m_data.StartTrace(false);
    m_data.Set("C:\\Data\\Nodes\\3", "k", "longer");
    EXPECT_EQ(read("Data/Nodes/3"), "x=2\r\nk=longer\r\n");
    const auto texts = traceTexts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[1], "Database C:\\Data\\Nodes\\3 serial 2 Set [k], [longer]");
    EXPECT_EQ(texts[3], " Swap serial 3 Set");
}

// The new content is written beside the databank whatever separates the name's parts: a name
// written with "/" once put it under the drive's current directory.
TEST_F(SetTest, RewritesBesideADatabankNamedWithSlashes)
{
    write("Data/db", "k=1\r\nx=2\r\n");
    write("Elsewhere/.keep", "");
    // A current directory elsewhere would catch a swap file written relative to it instead of
    // beside the databank.
    m_drives.setCurrentDirectory("C:\\Elsewhere");
    m_data.Set("C:/Data/db", "k", "longer");
    EXPECT_EQ(read("Data/db"), "x=2\r\nk=longer\r\n");
    // Data must hold only db and Elsewhere only .keep, so no swap or stray copy is left in either.
    for (const auto& [directory, only] : {std::pair{"Data", "db"}, std::pair{"Elsewhere", ".keep"}}) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hostC(directory)))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{only}) << directory;
    }
}

TEST_F(SetTest, NothingHappensForBlankNamesKeysOrADirectoryPath)
{
    write("Data/db", "k=1\r\n");
    m_data.StartTrace(false);
    // A blank name, a blank key and a path ending in a separator each return without writing and
    // without tracing a single line.
    m_data.Set("   ", "k", "v");
    m_data.Set("C:\\Data\\db", "  ", "v");
    m_data.Set("C:\\Data\\", "k", "v");
    EXPECT_EQ(read("Data/db"), "k=1\r\n");
    EXPECT_EQ(traceLog(), "");
}

// What stands at the path is no databank and can never hold the entry: Set fails, leaving it.
TEST_F(SetTest, FailsWhereADirectoryOrHiddenFileStands)
{
    write("Data/dir/.keep", "");
    write("Data/.hidden", "h=1\r\n");
    // Both names must fail with AlreadyExists. The hidden file keeps its bytes, and TEMP is left
    // with no swap file.
    for (const std::string name : {"C:\\Data\\dir", "C:\\Data\\.hidden"}) {
        try {
            m_data.Set(name, "k", "v");
            ADD_FAILURE() << name << ": written";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::AlreadyExists) << name;
        }
    }
    EXPECT_EQ(read("Data/.hidden"), "h=1\r\n");
    EXPECT_EQ(m_files.listFiles("C:\\TEMP\\*"), std::vector<std::string>{});
}

// Another program takes the file away as soon as the write has made it whole (the engine carries out
// a finished request at once and deletes its file): the Set succeeded and says so, by each method.
TEST_F(SetTest, AFileTakenAwayRightAfterTheWriteLeavesTheSetSucceeded)
{
    const struct
    {
        const char* what;
        std::string before;
        std::string value;
    } cases[] = {
        {"append", "a=1\r\n", "v"},
        {"inscription", "a=1\r\nk=old\r\n", "new"},
        {"standard write", "a=1\r\nk=x\r\n", "a longer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("Data/db", c.before);
        testsupport::FaultFileSystem files{m_files};
        databank::Data data{{m_drives, files, m_clock, m_environment, m_processes}};
        bool written = false;
        bool takenAway = false;
        // Removes the databank at the first Stat of its path after any write call, and only once.
        const auto takeAway = [&](const testsupport::CallSeen& call) {
            if (written && !takenAway && call.path == "C:\\Data\\db") {
                takenAway = true;
                std::filesystem::remove(hostC("Data/db"));
            }
        };
        files.before(testsupport::Call::Write, [&](const testsupport::CallSeen&) { written = true; });
        files.before(testsupport::Call::WriteAt, [&](const testsupport::CallSeen&) { written = true; });
        files.before(testsupport::Call::Replace, [&](const testsupport::CallSeen&) { written = true; });
        files.before(testsupport::Call::Stat, takeAway);
        files.before(testsupport::Call::OrdinaryFileStat, takeAway);

        // Each of the three ways of writing must report success even though the file is gone when
        // it looks again.
        EXPECT_NO_THROW(data.Set("C:\\Data\\db", "k", c.value));
        EXPECT_TRUE(takenAway);
    }
}

TEST_F(SetTest, RefusesKeysAndValuesThatWouldInjectEntries)
{
    write("Data/db", "k=1\r\n");
    // A key that holds '=' or any CR or LF, and a value that holds CR or LF, would add a line of
    // its own. Each is refused with InvalidArgument, even as a removal with an empty value, and
    // the file keeps its bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a=b", "v"},  {"a\r\nb", "v"}, {"a\nb", "v"}, {"a\rb", "v"}, {"k", "v\r\nadmin=yes"},
        {"k", "v\nx"}, {"k", "v\rx"},   {"a=b", ""},
    };
    for (const auto& [key, value] : cases) {
        try {
            m_data.Set("C:\\Data\\db", key, value);
            ADD_FAILURE() << "accepted key " << key << " value " << value;
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::InvalidArgument);
        }
    }
    EXPECT_EQ(read("Data/db"), "k=1\r\n");
}

TEST_F(SetTest, QueryRemovesAnEntryWithAnEmptyValue)
{
    // "k=  " has a blank value, so the query returns empty and deletes that line. A second query
    // finds nothing to delete.
    write("Data/db", "a=1\r\nk=  \r\nb=2\r\n");
    EXPECT_EQ(m_data.Query("C:\\Data\\db", "k"), "");
    EXPECT_EQ(read("Data/db"), "a=1\r\nb=2\r\n");
    EXPECT_EQ(m_data.Query("C:\\Data\\db", "k"), "");
    EXPECT_EQ(read("Data/db"), "a=1\r\nb=2\r\n");
}

// One start-up write-back: the TEMP variable, the location databank before (or "-"), and its
// expected bytes after.
struct WriteBackCase
{
    const char* what;
    std::string temp;   // TEMP, which names the temporary directory
    std::string before; // "-" for no location databank
    std::string after;
};

// A temporary directory that does not exist can hold no swap file: the writes go ahead without, and
// leave nothing beside the location databank either way.
TEST_F(SetTest, InitialisationWritesTheTemporaryDirectoryBack)
{
    // InitDatabank writes "Temporary path=" followed by TEMP into C:\FileLoc when the key is
    // missing or empty. An empty line is removed and the new one appended last. A value that is
    // already present, such as D:\T, is kept even though TEMP differs, and a TEMP that does not
    // exist is still written.
    const std::vector<WriteBackCase> cases = {
        {"appended as the last line", "C:\\TEMP", "other=1\r\n", "other=1\r\nTemporary path=C:\\TEMP\r\n"},
        {"location databank created", "C:\\TEMP", "-", "Temporary path=C:\\TEMP\r\n"},
        {"empty value replaced", "C:\\TEMP", "Temporary path=\r\nother=1\r\n",
         "other=1\r\nTemporary path=C:\\TEMP\r\n"},
        {"value present: nothing written", "C:\\TEMP", "Temporary path=D:\\T\r\n",
         "Temporary path=D:\\T\r\n"},
        {"no temporary directory, location databank created", "C:\\Missing", "-",
         "Temporary path=C:\\Missing\r\n"},
        {"no temporary directory, empty value rewritten", "C:\\Missing", "Temporary path=\r\nother=1\r\n",
         "other=1\r\nTemporary path=C:\\Missing\r\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from its own state of C:\FileLoc. std::remove only reports failure when
        // the file is absent.
        std::remove(hostC("FileLoc").c_str());
        if (c.before != "-")
            write("FileLoc", c.before);
        testsupport::FakeEnvironment environment;
        environment.setVariable("TEMP", c.temp);
        databank::Data data({m_drives, m_files, m_clock, environment, m_processes});
        data.InitDatabank();
        EXPECT_EQ(read("FileLoc"), c.after) << c.what;
        EXPECT_EQ(m_files.listFiles("C:\\*"), std::vector<std::string>{"FileLoc"}) << c.what;
    }
}

// Host inode of a file. An unchanged inode after Set shows the file was written where it stands
// rather than replaced.
std::uint64_t inodeOf(const std::string& hostPath)
{
    struct stat status
    {
    };
    EXPECT_EQ(::stat(hostPath.c_str(), &status), 0) << hostPath;
    return status.st_ino;
}

// A value that fits is written into the file where it stands; only a span that crosses a page of
// the file, which one write call could leave half done, is written by replacing the whole file.
TEST_F(SetTest, InscriptionWritesIntoTheFileUnlessTheSpanCrossesAPage)
{
    write("Data/db", "a=1\r\nNew=Yes\r\nb=2\r\n");
    const auto before = inodeOf(hostC("Data/db"));
    // "Yes" leaves room for 3 bytes, so "No" is written as "No " into the same file.
    m_data.Set("C:\\Data\\db", "New", "No");
    EXPECT_EQ(read("Data/db"), "a=1\r\nNew=No \r\nb=2\r\n");
    EXPECT_EQ(inodeOf(hostC("Data/db")), before);

    // "f=" and CR LF around a filler that puts the value's third byte at offset 4096.
    const std::string filler = "f=" + std::string(4096 - 2 - 2 - 2 - 2, 'x') + "\r\n";
    // The filler line is 2 + 4088 + 2 = 4092 bytes, so "k=" sits at 4092 and the six value bytes
    // span 4094 to 4099, across the page boundary at 4096.
    write("Data/page", filler + "k=abcdef\r\n");
    m_data.Set("C:\\Data\\page", "k", "uvwxyz");
    EXPECT_EQ(read("Data/page"), filler + "k=uvwxyz\r\n");
}

TEST_F(SetTest, EntriesListsTheFileInOrder)
{
    // Entries trims key and value and keeps everything after the first '='. It skips "note", which
    // has no '=', and "k=", which has an empty value, but keeps "=x" with an empty key. A missing
    // databank gives an empty list.
    write("Data/db", "b = 2 \r\nnote\r\nk=\r\n=x\r\na=1=2\r\n");
    EXPECT_EQ(m_data.Entries("C:\\Data\\db"),
              (std::vector<databank::LineEntry>{{"b", "2"}, {"", "x"}, {"a", "1=2"}}));
    EXPECT_TRUE(m_data.Entries("C:\\Data\\none").empty());
}

} // namespace
} // namespace databanktest

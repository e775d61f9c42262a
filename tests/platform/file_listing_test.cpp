/*
 * Tests listing names by pattern, listing entries and subdirectories, checking existence and
 * directories, and stat. All tests run on a directory "dir" holding mixed-case files, a hidden
 * file, a subdirectory with a file-like name, a hidden directory and, where the host allows, three
 * links. Listings leave out dot-named entries. File listings take only what is an ordinary file
 * once links are followed. Results are sorted before comparison except where order itself is
 * tested. Names of links are expected only when m_links says the links were made.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_system_fixture.h"
#include "tests/support/host_helpers.h"

namespace fs = std::filesystem;
using platform::FailureKind;

namespace {

class FileListingTest : public FileSystemTest
{
  protected:
    void SetUp() override
    {
        // Each file's content is its own name, so its length equals the name's length: 8 for
        // beta.txt and 9 for Alpha.TXT, which the stat and entry tests rely on.
        for (const char* name : {"Alpha.TXT", "beta.txt", "gamma.log", ".hidden.txt"})
            write(std::string("dir/") + name, name);
        // sub.txt is a directory with a file-like name, so patterns such as *.txt can show that
        // they skip directories.
        fs::create_directories(hostC("dir/sub.txt"));
        fs::create_directories(hostC("dir/.git"));
        // A link to a file and one that leads nowhere are listed as what they lead to, where this
        // host makes links.
        m_links = testsupport::linksAvailable();
        if (m_links) {
            // link.txt leads to Alpha.TXT, dead.txt to a missing target, and linked to the
            // directory sub.txt; the last argument is true only for that directory link.
            testsupport::makeLink("Alpha.TXT", hostC("dir/link.txt"), false);
            testsupport::makeLink("missing", hostC("dir/dead.txt"), false);
            testsupport::makeLink("sub.txt", hostC("dir/linked"), true);
        }
    }

    // The names expected, with those of links added where the fixture made them, sorted.
    std::vector<std::string> expected(std::vector<std::string> names,
                                      const std::vector<std::string>& links) const
    {
        // Link names are added only when the fixture made the links, so the same case holds on
        // hosts without links.
        if (m_links)
            names.insert(names.end(), links.begin(), links.end());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Sorted because listFiles gives names in the file system's order, which these comparisons do
    // not depend on.
    std::vector<std::string> sortedList(const std::string& pattern)
    {
        std::vector<std::string> names = m_files.listFiles(pattern);
        std::sort(names.begin(), names.end());
        return names;
    }

    bool m_links = false;
};

struct ListCase
{
    const char* pattern;
    std::vector<std::string> expected;
    std::vector<std::string> links = {}; // expected as well where links were made
};

TEST_F(FileListingTest, ListsOrdinaryFilesMatchingRegardlessOfCase)
{
    const std::vector<ListCase> cases = {
        {"C:\\dir\\*.txt", {"Alpha.TXT", "beta.txt"}, {"link.txt"}},
        {"c:/DIR/*.TXT", {"Alpha.TXT", "beta.txt"}, {"link.txt"}},
        {"C:\\dir\\?ETA.*", {"beta.txt"}},
        {"C:\\dir\\*", {"Alpha.TXT", "beta.txt", "gamma.log"}, {"link.txt"}},
        {"C:\\dir\\*a*a*", {"Alpha.TXT", "gamma.log"}},
        {"C:\\dir\\????.txt", {"beta.txt"}, {"link.txt"}},
        {"C:\\dir\\alpha.txt", {"Alpha.TXT"}},
        {"C:\\dir\\.hidden.txt", {}},
        {"C:\\dir\\.*", {}},
        {"C:\\dir\\sub.txt", {}},
        {"C:\\dir\\dead.txt", {}},
        {"C:\\dir\\nothing.txt", {}},
        {"C:\\nowhere\\*.txt", {}},
        {"C:\\dir\\", {}},
        {"C:\\dir\\beta.txt\\*", {}},
    };
    for (const ListCase& c : cases)
        EXPECT_EQ(sortedList(c.pattern), expected(c.expected, c.links)) << c.pattern;
}

TEST_F(FileListingTest, RelativePatternsUseTheCurrentDirectory)
{
    // A relative pattern resolves against C:'s current directory, including a .. step out of dir
    // and back in.
    m_drives.setCurrentDirectory("C:\\Dir");
    EXPECT_EQ(sortedList("*.LOG"), std::vector<std::string>{"gamma.log"});
    EXPECT_EQ(sortedList("..\\dir\\b*"), std::vector<std::string>{"beta.txt"});
}

TEST_F(FileListingTest, NamesComeInTheFileSystemsOrder)
{
    // The expected list is built without sorting, using the host's own iteration filtered the same
    // way: no dot names, and only regular files. is_regular_file follows links, so dead.txt and
    // linked drop out.
    std::vector<std::string> expected;
    for (const fs::directory_entry& entry : fs::directory_iterator(hostC("dir"))) {
        const std::string name = entry.path().filename().string();
        if (name.front() != '.' && entry.is_regular_file())
            expected.push_back(name);
    }
    EXPECT_EQ(m_files.listFiles("C:\\dir\\*"), expected);
}

TEST_F(FileListingTest, BadPatternsAndMissingDrivesFail)
{
    // A wildcard in a directory part fails InvalidArgument. On drive E:, whose root does not
    // exist, every form of listing fails NotReady, and the message must contain "Cannot list "
    // followed by the pattern.
    m_prefix.addDrive('E', m_prefix.root() + "/gone", true);
    EXPECT_EQ(failureKindOf([&] { m_files.listFiles("C:\\d*r\\x.txt"); }), FailureKind::InvalidArgument);
    for (const std::string pattern : {"E:\\data\\*.txt", "E:\\data\\x.txt", "E:\\data\\"}) {
        try {
            m_files.listFiles(pattern);
            ADD_FAILURE() << pattern;
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::NotReady) << pattern;
            EXPECT_NE(std::string(failure.what()).find("Cannot list " + pattern), std::string::npos)
                << failure.what();
        }
    }
}

// A directory whose name is a pattern elsewhere ("st?r*" where Windows names may not hold it) is
// that directory alone; its neighbours' files stay out.
TEST_F(FileListingTest, AWholeDirectoryIsListedByItsNameNeverAsAPattern)
{
    // Windows hosts use "st[r]" because names there cannot hold ? or *. The neighbour "stars"
    // would match "st?r*" if the name were read as a pattern.
    const std::string folder = testsupport::windowsHost ? "st[r]" : "st?r*";
    write("dir/" + folder + "/inside.txt", "");
    write("dir/" + folder + "/.hidden", "");
    fs::create_directories(hostC("dir/" + folder + "/deeper"));
    write("dir/stars/neighbour.txt", "");

    // filesIn keeps only entries that are not directories, so "deeper" drops out here. The hidden
    // file must be left out by listEntries itself.
    const auto filesIn = [&](const std::string& directory) {
        std::vector<std::string> names;
        for (const platform::DirectoryEntry& entry : m_files.listEntries(directory))
            if (!entry.isDirectory)
                names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(filesIn("C:\\dir\\" + folder), std::vector<std::string>{"inside.txt"});
    EXPECT_EQ(filesIn("c:\\DIR"), expected({"Alpha.TXT", "beta.txt", "gamma.log"}, {"link.txt"}));
    // A missing directory lists as empty, but a drive whose root is missing fails NotReady.
    EXPECT_TRUE(filesIn("C:\\nowhere").empty());
    m_prefix.addDrive('E', m_prefix.root() + "/gone", true);
    EXPECT_EQ(failureKindOf([&] { m_files.listEntries("E:\\data"); }), FailureKind::NotReady);
}

TEST_F(FileListingTest, ExistsFindsOrdinaryFilesOnly)
{
    // exists is true only for an ordinary file that is not hidden, found by a case-blind lookup.
    EXPECT_TRUE(m_files.exists("C:\\DIR\\BETA.TXT"));
    EXPECT_FALSE(m_files.exists("C:\\dir\\sub.txt"));
    EXPECT_FALSE(m_files.exists("C:\\dir\\.hidden.txt"));
}

TEST_F(FileListingTest, ListsSubdirectoriesThatAreNotHidden)
{
    // The hidden .git stays out, and the directory link is listed where links were made. A missing
    // directory gives an empty list.
    std::vector<std::string> names = m_files.listDirectories("c:\\DIR");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected({"sub.txt"}, {"linked"}));
    EXPECT_TRUE(m_files.listDirectories("C:\\nowhere").empty());
}

TEST_F(FileListingTest, IsDirectoryFollowsTheCaseInsensitiveLookup)
{
    // Both the drive root and a directory named in the wrong case count as directories; a file and
    // a missing path do not.
    EXPECT_TRUE(m_files.isDirectory("C:\\DIR\\SUB.TXT"));
    EXPECT_TRUE(m_files.isDirectory("C:\\"));
    EXPECT_FALSE(m_files.isDirectory("C:\\dir\\beta.txt"));
    EXPECT_FALSE(m_files.isDirectory("C:\\nowhere"));
}

TEST_F(FileListingTest, StatGivesLengthAndModificationTime)
{
    // On Windows the nanoseconds come back as 123456700, because the host keeps tenths of
    // microseconds and drops the last two digits.
    testsupport::setModifiedAt(hostC("dir/beta.txt"), 1102803845, 123456789);
    const platform::FileStat status = m_files.stat("C:\\dir\\BETA.txt");
    // 8, because the fixture wrote each file's own name as its content.
    EXPECT_EQ(status.length, std::string("beta.txt").size());
    EXPECT_EQ(status.modifiedSeconds, 1102803845);
    // Windows keeps times in tenths of microseconds.
    EXPECT_EQ(status.modifiedNanoseconds, testsupport::windowsHost ? 123456700 : 123456789);
    EXPECT_NE(status.inode, 0u);
    EXPECT_EQ(failureKindOf([&] { m_files.stat("C:\\dir\\none"); }), FailureKind::NotFound);
}

// One pass gives the files and the folders a file list shows, each with what it leads to: a link's
// target's length and time, a folder's length 0; hidden entries and dead links are left out.
TEST_F(FileListingTest, EntriesComeWithTheirKindLengthAndTime)
{
    testsupport::setModifiedAt(hostC("dir/beta.txt"), 1102803845, 0);
    testsupport::setModifiedAt(hostC("dir/Alpha.TXT"), 1200000000, 0);
    testsupport::setModifiedAt(hostC("dir/gamma.log"), 1300000000, 0);
    std::vector<platform::DirectoryEntry> entries = m_files.listEntries("c:\\DIR");
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // The fields are name, isDirectory, length and modification seconds. The directory's time
    // comes from stat, so the test does not set it. link.txt carries Alpha.TXT's length 9 and
    // time, and linked carries sub.txt's, so entries describe what a link leads to.
    std::vector<platform::DirectoryEntry> wanted = {
        {"Alpha.TXT", false, 9, 1200000000},
        {"beta.txt", false, 8, 1102803845},
        {"gamma.log", false, 9, 1300000000},
        {"sub.txt", true, 0, m_files.stat("C:\\dir\\sub.txt").modifiedSeconds},
    };
    if (m_links) {
        wanted.push_back({"link.txt", false, 9, 1200000000});
        wanted.push_back({"linked", true, 0, m_files.stat("C:\\dir\\sub.txt").modifiedSeconds});
        // Sorted again after the links are added, so the order matches the sorted entries.
        std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    }
    EXPECT_EQ(entries, wanted);
    EXPECT_TRUE(m_files.listEntries("C:\\nowhere").empty());
    m_prefix.addDrive('E', m_prefix.root() + "/gone", true);
    EXPECT_EQ(failureKindOf([&] { m_files.listEntries("E:\\data"); }), FailureKind::NotReady);
}

} // namespace

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "tests/support/fifos.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using platform::ConfinedTree;
using platform::FailureKind;
using platform::NewFilePermissions;
using platform::TreeResolution;

// A tree in a temporary folder, with a folder beside it that stands for everything outside, in both
// ways of resolving: by the kernel beneath the handle, and by walking (where every link is refused).
// The escapes are built from symbolic links, which Windows lets only some accounts make (and Wine
// none): those tests skip where the host makes none.
class ConfinedTreeTest : public ::testing::TestWithParam<TreeResolution>
{
  public:
    ConfinedTreeTest()
    {
        write("tree/data/Sub/File.TXT", "inside");
        write("outside/victim.txt", "victim");
        m_tree = platform::openHostTree(host("tree"), "C:", GetParam());
    }

    std::string host(const std::string& relative) const { return m_prefix.root() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(host(relative), bytes);
    }
    std::string read(const std::string& relative) const
    {
        return testsupport::TempPrefix::readFile(host(relative));
    }
    // Windows resolves no path beneath a handle, so its tree always walks.
    bool walking() const { return GetParam() == TreeResolution::WalkComponents || testsupport::windowsHost; }
    static void link(const std::string& target, const std::string& link, bool directory = false)
    {
        ASSERT_TRUE(testsupport::makeLink(target, link, directory)) << link;
    }

    template <typename Step> static std::optional<FailureKind> failureOf(Step step)
    {
        try {
            step();
        } catch (const platform::Failure& failure) {
            return failure.kind();
        }
        return std::nullopt;
    }

    testsupport::TempPrefix m_prefix;
    std::unique_ptr<ConfinedTree> m_tree;
};

TEST_P(ConfinedTreeTest, LinksLeadingOutAreRefusedByEveryOperation)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link(host("outside"), host("tree/absolute"), true);
    link("../../outside", host("tree/data/climb"), true);
    link(host("outside/victim.txt"), host("tree/data/file-link"));
    const std::vector<ConfinedTree::Path> paths = {
        {"absolute", "victim.txt"},
        {"data", "climb", "victim.txt"},
        {"data", "file-link"},
    };
    for (const auto& path : paths) {
        const std::string what = path[0] + "/" + path[1];
        EXPECT_EQ(failureOf([&] { m_tree->find(path); }), FailureKind::LeadsOutside) << what;
        EXPECT_EQ(failureOf([&] { m_tree->foundCase(path); }), FailureKind::LeadsOutside) << what;
        EXPECT_EQ(failureOf([&] { m_tree->openToRead(path); }), FailureKind::LeadsOutside) << what;
    }
    for (const auto& directory : {ConfinedTree::Path{"absolute"}, ConfinedTree::Path{"data", "climb"}}) {
        ConfinedTree::Path file = directory;
        file.push_back("victim.txt");
        EXPECT_EQ(failureOf([&] { m_tree->list(directory); }), FailureKind::LeadsOutside);
        ConfinedTree::Path created = directory;
        created.push_back("new.txt");
        EXPECT_EQ(failureOf([&] { m_tree->createNew(created, NewFilePermissions); }),
                  FailureKind::LeadsOutside);
        EXPECT_EQ(failureOf([&] { m_tree->makeDirectory(created); }), FailureKind::LeadsOutside);
        EXPECT_EQ(failureOf([&] { m_tree->remove(file); }), FailureKind::LeadsOutside);
        EXPECT_EQ(failureOf([&] { m_tree->removeIfRegular(file); }), FailureKind::LeadsOutside);
        EXPECT_EQ(failureOf([&] {
                      m_tree->move({"data", "Sub", "File.TXT"}, file, true);
                  }),
                  FailureKind::LeadsOutside);
    }
    EXPECT_EQ(read("outside/victim.txt"), "victim");
    EXPECT_EQ(std::distance(fs::directory_iterator(host("outside")), fs::directory_iterator()), 1);
    EXPECT_EQ(read("tree/data/Sub/File.TXT"), "inside");
}

TEST_P(ConfinedTreeTest, RelativeLinkThatStaysInsideIsFollowedUnlessWalking)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link("data/Sub", host("tree/alias"), true);
    const auto found = failureOf([&] { m_tree->find({"alias", "File.TXT"}); });
    if (walking()) {
        EXPECT_EQ(found, FailureKind::LeadsOutside);
        return;
    }
    EXPECT_EQ(found, std::nullopt);
    const auto entry = m_tree->find({"alias", "File.TXT"});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, platform::EntryType::RegularFile);
    EXPECT_EQ(entry->stat.length, 6u);
}

// A walk lists each folder as it stands: links are shown as links wherever they lead, and a folder
// reached through a link is refused even where the tree otherwise follows links that stay inside.
TEST_P(ConfinedTreeTest, ListingUnfollowedShowsLinksAsLinksAndIsReachedThroughNone)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link("Sub", host("tree/data/inside"), true);
    link("Sub/File.TXT", host("tree/data/file"));
    link(host("outside"), host("tree/data/out"), true);
    std::map<std::string, std::pair<platform::EntryType, bool>> entries;
    for (const platform::TreeEntry& entry : m_tree->listUnfollowed({"data"}, SIZE_MAX))
        entries[entry.name] = {entry.type, entry.isLink};
    const std::map<std::string, std::pair<platform::EntryType, bool>> expected{
        {"Sub", {platform::EntryType::Directory, false}},
        {"inside", {platform::EntryType::Other, true}},
        {"file", {platform::EntryType::Other, true}},
        {"out", {platform::EntryType::Other, true}},
    };
    EXPECT_EQ(entries, expected);
    for (const ConfinedTree::Path& throughLink :
         {ConfinedTree::Path{"data", "inside"}, ConfinedTree::Path{"data", "out"}})
        EXPECT_EQ(failureOf([&] { m_tree->listUnfollowed(throughLink, SIZE_MAX); }),
                  FailureKind::LeadsOutside)
            << throughLink.back();
    EXPECT_EQ(m_tree->listUnfollowed({"data", "Sub"}, SIZE_MAX).size(), 1u);
}

TEST_P(ConfinedTreeTest, FoundCaseTakesTheCaseOnDiskAndKeepsTheRestAsGiven)
{
    const struct
    {
        ConfinedTree::Path given, found;
    } cases[] = {
        {{"DATA", "sub", "file.txt"}, {"data", "Sub", "File.TXT"}},
        {{"data", "SUB", "New.txt"}, {"data", "Sub", "New.txt"}},
        {{"Data", "Missing", "Deeper"}, {"data", "Missing", "Deeper"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_tree->foundCase(c.given), c.found);
}

TEST_P(ConfinedTreeTest, NewFileIsNeverCreatedThroughALink)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link(host("outside/victim.txt"), host("tree/data/to-victim"));
    link(host("outside/created.txt"), host("tree/data/dangling"));
    for (const char* name : {"to-victim", "dangling"})
        EXPECT_EQ(failureOf([&] {
                      m_tree->createNew({"data", name}, NewFilePermissions);
                  }),
                  FailureKind::AlreadyExists)
            << name;
    EXPECT_EQ(read("outside/victim.txt"), "victim");
    EXPECT_FALSE(fs::exists(host("outside/created.txt")));
}

// A new folder takes a free name in a folder that stands: never the place of a link (nor what it
// leads to), never the folders missing above it.
TEST_P(ConfinedTreeTest, NewFolderTakesOnlyAFreeNameBeneathAStandingFolder)
{
    const bool links = testsupport::linksAvailable();
    if (links) {
        link(host("outside/victim.txt"), host("tree/data/to-victim"));
        link(host("outside/made"), host("tree/data/dangling"), true);
    }
    const struct
    {
        ConfinedTree::Path path;
        FailureKind expected;
        bool needsLinks;
    } refused[] = {
        {{"data", "Sub"}, FailureKind::AlreadyExists, false},
        {{"data", "Sub", "File.TXT"}, FailureKind::AlreadyExists, false},
        {{"data", "missing", "new"}, FailureKind::NotFound, false},
        {{"data", "to-victim"}, FailureKind::AlreadyExists, true},
        {{"data", "dangling"}, FailureKind::AlreadyExists, true},
    };
    for (const auto& c : refused) {
        if (c.needsLinks && !links)
            continue;
        EXPECT_EQ(failureOf([&] { m_tree->makeDirectory(c.path); }), c.expected) << c.path.back();
    }
    EXPECT_EQ(read("tree/data/Sub/File.TXT"), "inside");
    EXPECT_EQ(read("outside/victim.txt"), "victim");
    EXPECT_FALSE(fs::exists(host("outside/made")));
    EXPECT_FALSE(fs::exists(host("tree/data/missing")));

    m_tree->makeDirectory({"data", "Sub", "new"});
    const auto made = m_tree->find({"data", "Sub", "new"});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->type, platform::EntryType::Directory);
    EXPECT_TRUE(m_tree->list({"data", "Sub", "new"}).empty());
}

TEST_P(ConfinedTreeTest, NewFileTakesOnlyAFreeNameAndKeepsItsBytesAndTime)
{
    for (const ConfinedTree::Path& taken :
         {ConfinedTree::Path{"data", "Sub"}, ConfinedTree::Path{"data", "Sub", "File.TXT"}})
        EXPECT_EQ(failureOf([&] { m_tree->createNew(taken, NewFilePermissions); }),
                  FailureKind::AlreadyExists)
            << taken.back();
    EXPECT_EQ(read("tree/data/Sub/File.TXT"), "inside");

    // Windows keeps file times in steps of 100 nanoseconds.
    const std::int64_t nanoseconds = testsupport::windowsHost ? 123'400 : 123;
    auto file = m_tree->createNew({"data", "new.bin"}, NewFilePermissions);
    file->write("fresh");
    file->finish(1'600'000'000, nanoseconds, platform::Flush::ToDisk);
    file.reset();
    EXPECT_EQ(read("tree/data/new.bin"), "fresh");
    const auto entry = m_tree->find({"data", "new.bin"});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->stat.modifiedSeconds, 1'600'000'000);
    EXPECT_EQ(entry->stat.modifiedNanoseconds, nanoseconds);
}

TEST_P(ConfinedTreeTest, FifoIsNeitherOpenedNorWaitedOnAndIsListedAsOther)
{
    if (!testsupport::makeFifo(host("tree/data/pipe")))
        GTEST_SKIP() << testsupport::NoFifos;
    EXPECT_EQ(failureOf([&] { m_tree->openToRead({"data", "pipe"}); }), FailureKind::NotRegularFile);
    std::map<std::string, platform::TreeEntry> byName;
    for (auto& entry : m_tree->list({"data"}))
        byName[entry.name] = entry;
    ASSERT_EQ(byName.size(), 2u);
    EXPECT_EQ(byName["Sub"].type, platform::EntryType::Directory);
    EXPECT_EQ(byName["pipe"].type, platform::EntryType::Other);
}

TEST_P(ConfinedTreeTest, OnlyRegularFilesAreOpenedAndReadingEndsAtTheLengthSeenWhenOpened)
{
    EXPECT_EQ(failureOf([&] { m_tree->openToRead({"data"}); }), FailureKind::NotRegularFile);
    EXPECT_EQ(failureOf([&] { m_tree->openToRead({"data", "none"}); }), FailureKind::NotFound);

    const auto file = m_tree->openToRead({"data", "Sub", "File.TXT"});
    std::ofstream(host("tree/data/Sub/File.TXT"), std::ios::app) << " and more written since";
    std::string bytes(100, '\0');
    std::size_t total = 0;
    while (const std::size_t got = file->read(bytes.data() + total, 4))
        total += got;
    EXPECT_EQ(bytes.substr(0, total), "inside");
    EXPECT_EQ(file->openedStat().length, 6u);
    // A look through the open file sees the change, even after its name has gone elsewhere.
    fs::rename(host("tree/data/Sub/File.TXT"), host("tree/data/moved.txt"));
    EXPECT_EQ(file->currentStat().length, 6u + std::string(" and more written since").size());
    EXPECT_EQ(file->currentStat().inode, file->openedStat().inode);
}

// Holes left in a written file read as zeros, one at its end included; read back, a hole of at least
// the length asked for is skipped where the host tells holes (not on Windows, which reads every
// byte), and the reads stop before it.
TEST_P(ConfinedTreeTest, HolesLeftInAFileReadAsZerosAndAreSkippedWhereTheHostTellsThem)
{
    constexpr std::uint64_t Hole = 8 << 20;
    auto written = m_tree->createNew({"data", "holes.bin"}, NewFilePermissions);
    written->write("ab");
    written->leaveHole(Hole - 2);
    written->write("cd");
    written->leaveHole(Hole - 2);
    written->finish(1'600'000'000, 0, platform::Flush::Skip);
    written.reset();
    ASSERT_EQ(fs::file_size(host("tree/data/holes.bin")), 2 * Hole);

    const auto file = m_tree->openToRead({"data", "holes.bin"});
    const bool told = !testsupport::windowsHost;
    const std::uint64_t data = file->dataLength(1 << 20);
    if (told) {
        EXPECT_LT(data, 1u << 20) << "a block or two around each piece";
    } else {
        EXPECT_EQ(data, 2 * Hole);
    }
    std::string contents;
    std::string block(1 << 20, '\0');
    std::uint64_t skipped = 0;
    for (;;) {
        if (const std::uint64_t hole = file->skipHole(1 << 20)) {
            skipped += hole;
            contents.append(static_cast<std::size_t>(hole), '\0');
            continue;
        }
        const std::size_t got = file->read(block.data(), block.size());
        if (got == 0)
            break;
        contents.append(block, 0, got);
    }
    EXPECT_EQ(skipped, 2 * Hole - data);
    ASSERT_EQ(contents.size(), 2 * Hole);
    EXPECT_EQ(contents.substr(0, 2), "ab");
    EXPECT_EQ(contents.substr(Hole, 2), "cd");
    EXPECT_EQ(contents.find_first_not_of('\0', 2), Hole);
    EXPECT_EQ(contents.find_first_not_of('\0', Hole + 2), std::string::npos);
    EXPECT_EQ(file->skipHole(1 << 20), 0u) << "nothing after the end";
}

TEST_P(ConfinedTreeTest, FreeSpaceIsWhatTheFileSystemHasFree)
{
    const std::uint64_t seen = fs::space(host("tree")).available;
    const std::uint64_t told = m_tree->freeSpace();
    // Others write beside the test.
    EXPECT_LE(told, seen + (64u << 20));
    EXPECT_GE(told + (64u << 20), seen);
}

// A listing asked for at most n entries gives no more, whatever the directory holds, and every entry
// when it holds no more than n.
TEST_P(ConfinedTreeTest, AListingGivesAtMostTheEntriesAskedFor)
{
    for (int i = 0; i < 5; ++i)
        write("tree/many/f" + std::to_string(i), "");
    const struct
    {
        std::size_t atMost, given;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {6, 5}, {SIZE_MAX, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(m_tree->listAtMost({"many"}, c.atMost).size(), c.given) << c.atMost;
    EXPECT_EQ(m_tree->list({"many"}).size(), 5u);
}

TEST_P(ConfinedTreeTest, ListingShowsInsideLinksAsTheirTargetsAndLeavesOutTheRest)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link("Sub/File.TXT", host("tree/data/inside-link"));
    link(host("outside/victim.txt"), host("tree/data/outside-link"));
    link("nowhere", host("tree/data/dangling"));
    // A FIFO, where the host keeps them, is listed beside the rest.
    const bool fifo = testsupport::makeFifo(host("tree/data/pipe"));
    std::map<std::string, platform::TreeEntry> byName;
    for (auto& entry : m_tree->list({"data"}))
        byName[entry.name] = entry;
    std::vector<std::string> names;
    for (const auto& [name, entry] : byName)
        names.push_back(name);
    std::vector<std::string> expected =
        walking() ? std::vector<std::string>{"Sub"} : std::vector<std::string>{"Sub", "inside-link"};
    if (fifo)
        expected.push_back("pipe");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(byName["Sub"].type, platform::EntryType::Directory);
    if (!walking()) {
        EXPECT_EQ(byName["inside-link"].type, platform::EntryType::RegularFile);
        EXPECT_EQ(byName["inside-link"].stat.length, 6u);
    }
}

TEST_P(ConfinedTreeTest, MovesReplaceOnlyWhenAskedAndRemovalsTakeOnlyFiles)
{
    write("tree/data/a.txt", "a");
    write("tree/data/b.txt", "b");
    EXPECT_EQ(failureOf([&] {
                  m_tree->move({"data", "a.txt"}, {"data", "b.txt"}, false);
              }),
              FailureKind::AlreadyExists);
    EXPECT_EQ(read("tree/data/b.txt"), "b");
    m_tree->move({"data", "a.txt"}, {"data", "b.txt"}, true);
    EXPECT_EQ(read("tree/data/b.txt"), "a");
    EXPECT_FALSE(fs::exists(host("tree/data/a.txt")));

    EXPECT_FALSE(m_tree->removeIfRegular({"data", "Sub"}));
    EXPECT_FALSE(m_tree->removeIfRegular({"data", "none"}));
    EXPECT_TRUE(m_tree->removeIfRegular({"data", "b.txt"}));
    EXPECT_FALSE(fs::exists(host("tree/data/b.txt")));
    EXPECT_NE(failureOf([&] { m_tree->remove({"data", "Sub"}); }), std::nullopt);
    EXPECT_TRUE(fs::is_directory(host("tree/data/Sub")));
}

TEST_P(ConfinedTreeTest, RemovalsTakeTheLinkItselfAndNeverItsTarget)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link(host("outside/victim.txt"), host("tree/data/link"));
    EXPECT_FALSE(m_tree->removeIfRegular({"data", "link"}));
    EXPECT_TRUE(testsupport::isLink(host("tree/data/link")));
    m_tree->remove({"data", "link"});
    EXPECT_FALSE(testsupport::isLink(host("tree/data/link")));
    EXPECT_EQ(read("outside/victim.txt"), "victim");
}

// A tree's deletion asks between entries whether to stop: stopped, it leaves the rest for a later
// call that goes on where it left off. The tree's own directory is never deleted.
TEST_P(ConfinedTreeTest, RemoveTreeStopsBetweenEntriesAndFinishesLater)
{
    for (const char* name : {"a", "b", "c", "sub/d", "sub/e", "sub/deeper/f"})
        write(std::string("tree/data/gone/") + name, name);
    int asked = 0;
    EXPECT_FALSE(m_tree->removeTree({"data", "gone"}, [&] { return ++asked == 4; }));
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(fs::is_directory(host("tree/data/gone")));
    EXPECT_TRUE(m_tree->removeTree({"data", "gone"}, [] { return false; }));
    EXPECT_FALSE(fs::exists(host("tree/data/gone")));
    EXPECT_EQ(read("tree/data/Sub/File.TXT"), "inside");

    EXPECT_EQ(failureOf([&] { m_tree->removeTree({}, [] { return false; }); }), FailureKind::InvalidArgument);
    EXPECT_EQ(read("tree/data/Sub/File.TXT"), "inside");
}

// Windows refuses to move the directory of an open tree; elsewhere it moves and a link takes its place.
TEST_P(ConfinedTreeTest, TheTreeStaysOnItsDirectoryWhenTheDirectoryIsSwappedAfterOpening)
{
    std::error_code refused;
    fs::rename(host("tree"), host("tree-moved"), refused);
    if (refused) {
        EXPECT_TRUE(testsupport::windowsHost) << refused.message();
    } else {
        if (!testsupport::linksAvailable())
            GTEST_SKIP() << testsupport::NoLinks;
        link(host("outside"), host("tree"), true);
    }
    const auto entry = m_tree->find({"data", "Sub", "File.TXT"});
    ASSERT_TRUE(entry);
    EXPECT_FALSE(m_tree->find({"victim.txt"}));
}

// The directory is moved away while the new file is open and a link to the outside takes its name.
// Windows refuses to move a directory while a file in it is open, so there the file is discarded
// where it was made.
TEST_P(ConfinedTreeTest, DiscardRemovesTheNewFileWhereItWasMadeWhateverTheDirectoryBecame)
{
    write("outside/new.bin", "outside");
    auto file = m_tree->createNew({"data", "new.bin"}, NewFilePermissions);
    const std::string madeIn = testsupport::windowsHost ? "data" : "data-away";
    if (!testsupport::windowsHost) {
        fs::rename(host("tree/data"), host("tree/data-away"));
        link(host("outside"), host("tree/data"), true);
    }
    file->discard();
    EXPECT_FALSE(fs::exists(host("tree/" + madeIn + "/new.bin")));
    EXPECT_EQ(read("outside/new.bin"), "outside");
    EXPECT_EQ(failureOf([&] {
                  m_tree->openToRead({madeIn, "Sub", "File.TXT"})->discard();
              }),
              FailureKind::InvalidArgument)
        << "only what createNew made";
    EXPECT_TRUE(fs::exists(host("tree/" + madeIn + "/Sub/File.TXT")));
}

// The new name is the file opened, not what its path names by now, and never a link planted at the
// new name. Windows links no opened file: it answers false and makes nothing.
TEST_P(ConfinedTreeTest, AnOpenedFileIsLinkedItselfWhateverItsPathNamesSince)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    write("tree/staging/.keep", "");
    link(host("outside/victim.txt"), host("tree/staging/planted"));
    const auto opened = m_tree->openToRead({"data", "Sub", "File.TXT"});
    fs::rename(host("tree/data/Sub/File.TXT"), host("tree/data/Sub/away.txt"));
    link(host("outside/victim.txt"), host("tree/data/Sub/File.TXT"));

    const bool linked = m_tree->linkOpened({"staging", "file"}, *opened);
    EXPECT_EQ(linked, !testsupport::windowsHost);
    EXPECT_EQ(fs::exists(host("tree/staging/file")), linked);
    if (linked) {
        EXPECT_EQ(read("tree/staging/file"), "inside");
        EXPECT_EQ(fs::hard_link_count(host("tree/data/Sub/away.txt")), 2u);
        EXPECT_EQ(failureOf([&] {
                      m_tree->linkOpened({"staging", "file"}, *opened);
                  }),
                  FailureKind::AlreadyExists);
        EXPECT_EQ(failureOf([&] {
                      m_tree->linkOpened({"staging", "planted"}, *opened);
                  }),
                  FailureKind::AlreadyExists);
        EXPECT_TRUE(m_tree->removeIfRegular({"staging", "file"}));
    }
    EXPECT_EQ(fs::hard_link_count(host("tree/data/Sub/away.txt")), 1u);
    EXPECT_EQ(read("outside/victim.txt"), "victim");
    EXPECT_EQ(fs::hard_link_count(host("outside/victim.txt")), 1u);
}

// A clone has the contents of the file opened, not of what its path names by now, and writing it
// leaves that file as it was. A file system without clones (ext4, tmpfs; Windows) refuses, the new
// file stays empty and the caller copies.
TEST_P(ConfinedTreeTest, AnOpenedFileIsClonedItselfOrNothingIsWritten)
{
    write("tree/staging/.keep", "");
    const auto opened = m_tree->openToRead({"data", "Sub", "File.TXT"});
    fs::rename(host("tree/data/Sub/File.TXT"), host("tree/data/Sub/away.txt"));
    write("tree/data/Sub/File.TXT", "put in its place");
    const auto clone = m_tree->createNew({"staging", "clone"}, NewFilePermissions);

    const bool cloned = clone->cloneFrom(*opened);
    EXPECT_EQ(cloned, testsupport::reflinksAvailable(host("tree")));
    if (!cloned) {
        EXPECT_EQ(fs::file_size(host("tree/staging/clone")), 0u);
        GTEST_SKIP() << testsupport::NoReflinks << "; only the refusal was tried";
    }
    EXPECT_EQ(read("tree/staging/clone"), "inside");
    clone->write("written through the clone");
    clone->finish(0, 0, platform::Flush::Skip);
    EXPECT_EQ(read("tree/staging/clone"), "written through the clone");
    EXPECT_EQ(read("tree/data/Sub/away.txt"), "inside");
    EXPECT_EQ(fs::hard_link_count(host("tree/data/Sub/away.txt")), 1u);
}

// A file is linked or cloned only within its file system: into a tree on another the answer is false,
// and the caller copies. Needs a second file system (a memory one at /dev/shm) beside the temporary
// folder.
TEST_P(ConfinedTreeTest, AFileIsNeitherLinkedNorClonedIntoAnotherFileSystem)
{
    std::error_code error;
    if (testsupport::windowsHost || !fs::is_directory("/dev/shm", error))
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string other = "/dev/shm/confined-tree-test-" + std::to_string(std::random_device()());
    fs::create_directory(other);
    struct Removed
    {
        std::string path;
        ~Removed() { fs::remove_all(path); }
    } removed{other};
    const auto otherTree = platform::openHostTree(other, "D:", GetParam());
    if (otherTree->find({})->stat.device == m_tree->find({})->stat.device)
        GTEST_SKIP() << "/dev/shm lies on the file system of the temporary folder";

    const auto opened = m_tree->openToRead({"data", "Sub", "File.TXT"});
    EXPECT_FALSE(otherTree->linkOpened({"file"}, *opened));
    EXPECT_FALSE(fs::exists(other + "/file"));
    EXPECT_EQ(fs::hard_link_count(host("tree/data/Sub/File.TXT")), 1u);
    EXPECT_FALSE(otherTree->createNew({"clone"}, NewFilePermissions)->cloneFrom(*opened));
    EXPECT_EQ(fs::file_size(other + "/clone"), 0u);
}

// A file moves between two trees of one file system by name, never over what stands there and never
// as a link (which could lead the second tree's users anywhere); Windows has no such move and the
// caller copies.
TEST_P(ConfinedTreeTest, AFileMovesIntoAnotherTreeOfItsFileSystemOnlyAsARegularFile)
{
    write("staging/fetched.bin", "fetched");
    write("staging/other.bin", "other");
    write("tree/data/taken.bin", "stands");
    const auto staging = platform::openHostTree(host("staging"), "D:", GetParam());
    const auto into = [&](const std::string& name, const std::string& to) {
        return m_tree->moveInFrom(*staging, {name}, {"data", to}, platform::Flush::ToDisk);
    };

    if (testsupport::windowsHost) {
        EXPECT_FALSE(into("fetched.bin", "fetched.bin"));
        EXPECT_TRUE(fs::exists(host("staging/fetched.bin")));
        GTEST_SKIP() << "no move between trees on Windows: the caller copies";
    }
    EXPECT_TRUE(into("fetched.bin", "fetched.bin"));
    EXPECT_EQ(read("tree/data/fetched.bin"), "fetched");
    EXPECT_FALSE(fs::exists(host("staging/fetched.bin")));

    EXPECT_EQ(failureOf([&] { into("other.bin", "taken.bin"); }), FailureKind::AlreadyExists);
    EXPECT_EQ(read("tree/data/taken.bin"), "stands");
    EXPECT_EQ(read("staging/other.bin"), "other");

    link(host("outside/victim.txt"), host("staging/planted"));
    EXPECT_EQ(failureOf([&] { into("planted", "planted"); }), FailureKind::NotRegularFile);
    EXPECT_FALSE(fs::exists(fs::symlink_status(host("tree/data/planted"))));
}

TEST_P(ConfinedTreeTest, NamesThatCouldClimbAreRefused)
{
    std::vector<ConfinedTree::Path> paths = {{".."}, {"data", ".."}, {"."}, {"a/b"}, {""}};
    // Windows also reads a backslash as a separator, a drive or stream after ":" and device names.
    if (testsupport::windowsHost) {
        for (const char* name : {"data\\..\\..", "C:", "data:stream", "CON", "nul.txt", "Com1"})
            paths.push_back({name});
        paths.push_back({"data", "AUX"});
    }
    for (const auto& path : paths) {
        EXPECT_EQ(failureOf([&] { m_tree->find(path); }), FailureKind::InvalidArgument) << path.back();
        EXPECT_EQ(failureOf([&] { m_tree->createNew(path, NewFilePermissions); }),
                  FailureKind::InvalidArgument)
            << path.back();
        EXPECT_EQ(failureOf([&] { m_tree->makeDirectory(path); }), FailureKind::InvalidArgument)
            << path.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ConfinedTreeTest,
                         ::testing::Values(TreeResolution::Best, TreeResolution::WalkComponents),
                         [](const auto& param) {
                             return param.param == TreeResolution::Best ? std::string("Best")
                                                                        : std::string("Walking");
                         });

} // namespace

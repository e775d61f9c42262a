#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/directory_listing.h"
#include "engine/request_failure.h"
#include "engine/return_databank.h"
#include "platform/confined_tree.h"
#include "tests/engine_link/databank_fixture.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace {

using engine::ListingEntry;

struct Shown
{
    std::string name;
    bool isDirectory;
    std::uint64_t size;
    std::int64_t modifiedSeconds;

    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> shownOf(const engine::ListedDirectory& listed)
{
    std::vector<Shown> shown;
    for (const ListingEntry& entry : listed.entries)
        shown.push_back({entry.name, entry.isDirectory, entry.size, entry.modifiedSeconds});
    return shown;
}

std::vector<std::string> namesOf(const engine::ListedDirectory& listed)
{
    std::vector<std::string> names;
    for (const ListingEntry& entry : listed.entries)
        names.push_back(entry.name);
    return names;
}

class DirectoryListingTest : public DatabankFixture
{
  protected:
    std::string host(const std::string& relative) const { return hostC("tree/" + relative); }
    void file(const std::string& name, std::size_t bytes, std::int64_t modified) const
    {
        testsupport::TempPrefix::writeFile(host("odd/" + name), std::string(bytes, 'x'));
        testsupport::setModifiedAt(host("odd/" + name), modified);
    }
    void directory(const std::string& name) const
    {
        testsupport::TempPrefix::writeFile(host("odd/" + name + "/.keep"), "");
    }
    std::unique_ptr<platform::ConfinedTree> tree() const { return platform::openHostTree(host(""), "C:"); }
    // The return databank name holds once the engine has written listed into it.
    std::string written(const std::string& name, const engine::ListedDirectory& listed)
    {
        engine::ReturnDatabank(data, "C:\\" + name)
            .writeListing({"node-a", "C:\\odd", listed.entries, listed.leftOut, listed.longNames});
        return read(name);
    }
};

// The local listing keeps each entry as the tree reads it, and only the entries it shows; what it
// gives must be what the whole list of the directory's entries, arranged afterwards, gives: the
// same entries in the same order, with the same counts of names left out, and the same bytes in the
// return databank.
TEST_F(DirectoryListingTest, EntriesKeptAsTheyAreReadAreTheWholeListArranged)
{
    const std::int64_t when = 1600000000;
    for (const std::string& name : std::vector<std::string>{
             "b.txt", "A.txt", "c.TXT", " leading blank", "with=equals", "\xc3\xbcml\xc3\xa4ut.txt", "~tilde",
             "_under", "0digit", std::string(255, 'n')})
        file(name, name.size() % 7, when + static_cast<std::int64_t>(name.size()));
    file(".hidden", 3, when);
    for (const char* name : {"zeta", "Alpha", "sub dir", ".secret"})
        directory(name);
    if (!testsupport::windowsHost) {
        // Names equal but for case, and names no listing may show (counted as left out).
        file("a.txt", 1, when);
        file("B.TXT", 2, when);
        file("tab\there", 1, when);
        file("line\nbreak", 1, when);
        file("no-utf8-\xff", 1, when);
    }
    if (testsupport::linksAvailable()) {
        write("outside/victim.txt", "victim");
        ASSERT_TRUE(testsupport::makeLink("b.txt", host("odd/inside-link"), false));
        ASSERT_TRUE(testsupport::makeLink(hostC("outside/victim.txt"), host("odd/outside-link"), false));
    }

    const auto listedTree = tree();
    const engine::ListedDirectory listed =
        engine::listDirectory(*listedTree, {"odd"}, "C:\\odd on node-a", engine::ListingBounds{});

    std::vector<ListingEntry> whole;
    for (platform::TreeEntry& entry : listedTree->list({"odd"})) {
        if (entry.type == platform::EntryType::Other)
            continue;
        whole.push_back({entry.name, entry.type == platform::EntryType::Directory, entry.stat.length,
                         entry.stat.modifiedSeconds, std::nullopt});
    }
    const engine::ListedDirectory arranged =
        engine::arrangeListing(std::move(whole), "C:\\odd on node-a", engine::ListingBounds{});

    EXPECT_EQ(shownOf(listed), shownOf(arranged));
    EXPECT_EQ(written("listed", listed), written("arranged", arranged));
    EXPECT_EQ(listed.leftOut, arranged.leftOut);
    EXPECT_EQ(listed.longNames, arranged.longNames);
    // " leading blank" everywhere; the tab and the line break only where a name can hold them.
    EXPECT_EQ(listed.leftOut, testsupport::windowsHost ? 1u : 3u);
    const std::vector<std::string> names = namesOf(listed);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"Alpha", "sub dir", "zeta"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "outside-link"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "inside-link"), testsupport::linksAvailable() ? 1 : 0);
}

// Whatever order the entries come in, the listing puts them in one order: directories first, then
// files, each by name regardless of case, names equal but for case by their bytes.
TEST(ArrangeListingTest, EveryOrderOfTheSameEntriesGivesOneListing)
{
    const std::vector<ListingEntry> entries = {
        {"b", false, 2, 0, std::nullopt},
        {"Z", true, 9, 0, std::nullopt},
        {"B", false, 2, 0, std::nullopt},
        {"a", false, 1, 0, std::nullopt},
        {"z", true, 9, 0, std::nullopt},
        {"A", false, 1, 0, std::nullopt},
        {".h", false, 1, 0, std::nullopt},
        {"y", true, 0, 0, std::nullopt},
        {"ab", false, 3, 0, std::nullopt},
        {"lost", false, 1, 0, std::nullopt, true},
        {std::string(1025, 'l'), false, 1, 0, std::nullopt},
    };
    const std::vector<std::string> expected = {"y", "Z", "z", "A", "a", "ab", "B", "b"};
    for (std::size_t turn = 0; turn < entries.size(); ++turn) {
        std::vector<ListingEntry> turned = entries;
        std::rotate(turned.begin(), turned.begin() + static_cast<std::ptrdiff_t>(turn), turned.end());
        if (turn % 2 == 1)
            std::reverse(turned.begin(), turned.end());
        const engine::ListedDirectory listed =
            engine::arrangeListing(turned, "C:\\d", engine::ListingBounds{});
        EXPECT_EQ(namesOf(listed), expected) << turn;
        EXPECT_EQ(listed.leftOut, 1u) << turn;
        EXPECT_EQ(listed.longNames, 1u) << turn;
        EXPECT_EQ(listed.entries[1].size, 0u) << "a directory's size is 0";
    }
}

// A listing stops reading one entry past its bound, and a directory with more entries than the bound
// (hidden ones and those no listing shows counted too) is refused rather than listed in part.
TEST_F(DirectoryListingTest, TheBoundCountsEveryEntryRead)
{
    for (const char* name : {"a", "b", ".c"})
        file(name, 1, 1600000000);
    const auto listedTree = tree();
    EXPECT_EQ(engine::listDirectory(*listedTree, {"odd"}, "C:\\odd", engine::ListingBounds{3}).entries.size(),
              2u);
    EXPECT_THROW(engine::listDirectory(*listedTree, {"odd"}, "C:\\odd", engine::ListingBounds{2}),
                 engine::RequestFailure);
}

} // namespace

/*
 * Checks isListableName and whyNotListable against one table of names. It then writes every
 * listable name into a return databank listing and reads it back after the window and the engine
 * have rewritten that databank. The shared table keeps the two functions in step: a name gets a
 * reason exactly when it is not listable.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/listable_name.h"
#include "protocol/return_databank.h"
#include "tests/engine_link/databank_fixture.h"

namespace {

struct NameCase
{
    std::string name;
    bool listable;
};

const NameCase nameCases[] = {
    {"a.txt", true},
    {"mid dle.txt", true},
    {"=b", true},
    {"a=b", true},
    {"a.", true},
    {"caf\xe9.txt", true},
    {"caf\xc3\xa9.txt", true},
    {"\xff\xfe", true},
    {"", false},
    {" ", false},
    {"   ", false},
    {" lead", false},
    {"trail ", false},
    {"b=", false},
    {"=", false},
    {"tab\tname", false},
    {"\ttab", false},
    {"cr\rname", false},
    {"lf\nname", false},
    {std::string("nul\0name", 8), false},
    {"esc\x1b", false},
    {"del\x7f", false},
    {"a\\b", false},
    {"a/b", false},
    {"C:x", false},
    {"a*", false},
    {"a?", false},
    {"say \"hi\"", false},
    {"a<b", false},
    {"a>b", false},
    {"a|b", false},
};

TEST(ListableNameTest, LeavesOutWhatTheDatabankOrAWindowsNameCannotHold)
{
    for (const NameCase& c : nameCases)
        EXPECT_EQ(protocol::isListableName(c.name), c.listable) << "[" << c.name << "]";
}

// The words say what keeps a name out, and a name that may be listed gets none.
TEST(ListableNameTest, SaysWhyANameIsLeftOut)
{
    for (const NameCase& c : nameCases)
        EXPECT_EQ(protocol::whyNotListable(c.name).has_value(), !c.listable) << "[" << c.name << "]";
    const struct
    {
        std::string name;
        std::string why;
    } reasons[] = {
        {"", "is empty"},
        {"   ", "holds blanks alone"},
        {" lead", "starts with a blank"},
        {"trail ", "ends with a blank"},
        {"k=", "ends with \"=\""},
        {"tab\tname", "holds a control character"},
        {"a:b", "holds \":\""},
        {"star*", "holds \"*\""},
        {"a\\b", "holds \"\\\""},
    };
    for (const auto& c : reasons)
        EXPECT_EQ(protocol::whyNotListable(c.name).value_or("(listable)"), c.why) << "[" << c.name << "]";
}

class ListableNameRoundTripTest : public DatabankFixture
{
  protected:
    protocol::ReturnWriter engine{data, "C:\\ret"};
    protocol::ReturnReader window{data, "C:\\ret"};
};

// Every name that may be listed comes back byte for byte, read as the window reads a listing, after
// the rewrites that follow a listing: the window's flags and the engine's next message box.
TEST_F(ListableNameRoundTripTest, EveryListableNameSurvivesTheRewritesAfterItsListing)
{
    // The listing starts with no entries; each listable name is added as a file of size 1 with a
    // fixed time.
    protocol::ListingAnswer listing{"node-a", "C:\\data", {}};
    std::vector<std::string> names;
    for (const NameCase& c : nameCases) {
        if (!c.listable)
            continue;
        names.push_back(c.name);
        listing.entries.push_back({c.name, false, 1, "01.02.2024 03:04:05"});
    }
    // The message boxes before and after the listing make the databank be rewritten around it, the
    // second with a longer text than the first.
    engine.writeMessageBox("short", 64, "T");
    window.messageShown();
    engine.writeListing(listing);
    window.setListingShown(true);
    window.setListingNew(false);
    engine.writeMessageBox("a longer text that does not fit where the short one stood", 16, "MOX engine");

    const protocol::ListingVersion shown = window.listing();
    std::vector<std::string> readBack;
    // Reading File1, File2 and onward stops at the first empty value, which works only because an
    // empty name is never listable.
    for (int n = 1;; ++n) {
        const std::string name = data.Query("C:\\ret", protocol::return_key::File + std::to_string(n));
        if (name.empty())
            break;
        readBack.push_back(name);
        EXPECT_EQ(shown.serialOf(name), n) << name;
    }
    EXPECT_EQ(readBack, names);
}

} // namespace

/*
 * Checks how protocol requests are written to the engine's input directory and read back. Builders
 * such as listingRequest and uploadRequest produce a Request. writeRequest turns it into key=value
 * lines ending in CR LF and stores them under the next free number in the input directory that the
 * FileLoc file names. Each key is written as its own step, run by a caller-supplied runner that
 * may guard it. parseRequest and readRequest turn such lines back into a ParsedRequest whose state
 * is Complete, Incomplete or Unparsable. Further groups cover the Overwrite choice, serial source
 * paths, sync rows, folder-compare flags and splitting requests that exceed MaxRequestBytes.
 */
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "basics/windows_path.h"
#include "databank/text.h"
#include "protocol/listable_name.h"
#include "protocol/request.h"
#include "tests/engine_link/databank_fixture.h"

namespace {

using protocol::Request;

// The two ways a handler runs the writer's steps.
enum class Guarding { Guarded, Unguarded };

// Pointer to protocol::listingRequest. The requests it builds carry the Call_Directory action, as
// the expected file contents below show.
const auto callDirectory = &protocol::listingRequest;

// Hands protocol::writeRequest a runner that is called once per step and returns the name the
// writer reports, in Windows form such as "C:\In\1". Unguarded runs each step bare, so a
// platform::Failure reaches the caller and the remaining steps never run. Guarded drops that
// Failure for the one step only, so the later steps still run.
std::string writeRequest(databank::Data& data, const Request& request, Guarding guarding)
{
    return protocol::writeRequest(data, request, [guarding](const std::function<void()>& step) {
        if (guarding == Guarding::Unguarded) {
            step();
            return;
        }
        // Only platform::Failure is caught here; any other exception still leaves the runner.
        try {
            step();
        } catch (const platform::Failure&) {
        }
    });
}

// Adds nothing of its own. data, read, write, exists and hostC all come from DatabankFixture, and
// read("In/1") reads the file that "C:\In\1" names.
class RequestTest : public DatabankFixture
{
};

// Takes the request by value and returns the changed copy, so it can wrap a builder call inside a
// case table.
Request withOverwrite(Request request)
{
    request.overwrite = protocol::OverwriteChoice::Replace;
    return request;
}

TEST_F(RequestTest, DirectoryRequestHoldsItsFourKeysInOrderWithCrLf)
{
    // The first request written into an empty input directory gets number 1, and the returned name
    // is the Windows path of that file.
    const std::string name =
        writeRequest(data, callDirectory("C:\\ret", "node-a", "C:\\data\\logs"), Guarding::Guarded);

    EXPECT_EQ(name, "C:\\In\\1");
    // Every line, the last included, ends in CR LF, and moxAction stands after the three data
    // keys.
    EXPECT_EQ(read("In/1"), "ReturnFile=C:\\ret\r\nToName=node-a\r\nToPath=C:\\data\\logs\r\n"
                            "moxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, AllSixKeysStandInTheirFixedOrderWithMoxActionLast)
{
    // An upload is written with the Copy action, and its keys follow the fixed order From before
    // To, name before path.
    const Request copy =
        protocol::uploadRequest("C:\\ret", "local", "C:\\up\\a.txt", "node-b", "C:\\down\\a.txt");

    writeRequest(data, copy, Guarding::Unguarded);

    EXPECT_EQ(read("In/1"),
              "ReturnFile=C:\\ret\r\nFromName=local\r\nFromPath=C:\\up\\a.txt\r\nToName=node-b\r\n"
              "ToPath=C:\\down\\a.txt\r\nmoxAction=Copy\r\n");
}

TEST_F(RequestTest, RequestsWithoutRemovalGetConsecutiveNumbers)
{
    // Nothing removes In\1 between the two writes, so the second write takes the next number, and
    // both files hold the same bytes.
    const Request request = callDirectory("C:\\ret", "node-a", "C:");

    EXPECT_EQ(writeRequest(data, request, Guarding::Guarded), "C:\\In\\1");
    EXPECT_EQ(writeRequest(data, request, Guarding::Guarded), "C:\\In\\2");
    EXPECT_EQ(read("In/2"), read("In/1"));
}

TEST_F(RequestTest, InputDirectoryWithTrailingBackslashNamesTheSameFile)
{
    // The input directory is given with a trailing backslash. The written name still joins it with
    // a single separator, giving "C:\In\1" and not a doubled backslash.
    write("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\In\\\r\n");

    EXPECT_EQ(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded), "C:\\In\\1");
    EXPECT_TRUE(exists("In/1"));
}

// Values are written as they stand (blanks at their ends aside, which the format trims): the
// engine splits each line at its first "=" and reads the bytes as they are.
TEST_F(RequestTest, ValuesKeepBlanksEqualsSignsAndNonAsciiBytes)
{
    // This value holds a blank, an "=" and bytes above 0x7F, ending in a lone 0xff byte. None of
    // these may be escaped or altered.
    const std::string directory = "C:\\a b=c\\\xc3\xbc\xe2\x82\xac \xff";

    // The node name has blanks at both ends, and the writer keeps them as given.
    writeRequest(data, callDirectory("C:\\ret", " node a ", directory), Guarding::Guarded);

    EXPECT_EQ(read("In/1"), "ReturnFile=C:\\ret\r\nToName= node a \r\nToPath=" + directory +
                                "\r\nmoxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, EmptyAndBlankValues)
{
    struct Case
    {
        const char* node;
        const char* expected;
    };
    // An empty node leaves ToName out of the file entirely. A node of three blanks writes the key
    // with an empty value.
    const Case cases[] = {
        {"", "ReturnFile=C:\\ret\r\nToPath=C:\r\nmoxAction=Call_Directory\r\n"},
        {"   ", "ReturnFile=C:\\ret\r\nToName=\r\nToPath=C:\r\nmoxAction=Call_Directory\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("node \"") + c.node + "\"");
        const std::string name =
            writeRequest(data, callDirectory("C:\\ret", c.node, "C:"), Guarding::Guarded);
        // Each case writes a new numbered file (1, then 2), so the file to read is taken from the
        // returned name rather than fixed.
        EXPECT_EQ(read("In/" + basics::WindowsPath(name).fileName()), c.expected);
    }
}

TEST_F(RequestTest, KeysTheActionDoesNotUseAreNotWritten)
{
    // With no node (nullopt), a listing has no ToName line at all, and the remaining keys close up
    // around the gap.
    writeRequest(data, callDirectory("C:\\ret", std::nullopt, "C:\\data"), Guarding::Unguarded);

    EXPECT_EQ(read("In/1"), "ReturnFile=C:\\ret\r\nToPath=C:\\data\r\nmoxAction=Call_Directory\r\n");
}

// A value that cannot be written (a line break would end the entry early) fails its own step.
TEST_F(RequestTest, GuardedWritingLosesOnlyTheFailingKey)
{
    // The ToPath value carries a CR LF, so its step fails. The Guarded runner swallows that
    // failure, leaving the file without ToPath but still ending in moxAction.
    writeRequest(data, callDirectory("C:\\ret", "node-a", "C:\\bad\r\nmoxAction=Delete"), Guarding::Guarded);

    EXPECT_EQ(read("In/1"), "ReturnFile=C:\\ret\r\nToName=node-a\r\nmoxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, UnguardedWritingStopsAtTheFailingKeyWithoutMoxAction)
{
    // Here the value holds only a lone LF, and that is refused too. Under the Unguarded runner the
    // Failure escapes, so writing stops before moxAction.
    EXPECT_THROW(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:\\bad\nname"), Guarding::Unguarded),
                 platform::Failure);

    EXPECT_EQ(read("In/1"), "ReturnFile=C:\\ret\r\nToName=node-a\r\n");
}

TEST_F(RequestTest, MissingInputDirectoryWritesNothingAndGuardedWritingGoesOn)
{
    // The FileLoc file points at a directory that does not exist.
    write("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\Gone\r\n");

    // The Guarded runner hides the failure. Neither run creates the missing directory, and the
    // Unguarded run reports the failure as a platform::Failure.
    EXPECT_NO_THROW(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded));
    EXPECT_FALSE(exists("Gone"));
    EXPECT_THROW(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Unguarded),
                 platform::Failure);
    EXPECT_FALSE(exists("Gone"));
}

TEST_F(RequestTest, SubdirectoryHoldingTheFreeNumberIsPassedOver)
{
    write("In/1", "x=1\r\n");
    write("In/2", "x=2\r\n");
    // hostC gives the host path that stands for C:\In\3. A directory sitting at a free number is
    // not counted as free.
    std::filesystem::create_directories(hostC("In/3"));

    // Numbers 1 and 2 are taken by files and 3 by a directory, so the request goes to 4. The
    // directory is left empty and the existing files are left unchanged.
    EXPECT_EQ(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded), "C:\\In\\4");
    EXPECT_TRUE(std::filesystem::is_empty(hostC("In/3")));
    EXPECT_EQ(read("In/1"), "x=1\r\n");
    EXPECT_EQ(read("In/4"),
              "ReturnFile=C:\\ret\r\nToName=node-a\r\nToPath=C:\r\nmoxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, EmptyInputDirectoryNamesRequestsFromTheRoot)
{
    // This FileLoc names no input directory, so the request's name is just a backslash and the
    // number: "\1".
    write("FileLoc", "Temporary path=C:\\Prog\r\n");

    EXPECT_EQ(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded), "\\1");
}

// Each command's request, written as the window writes it and read as the engine reads it, carries
// the same fields, with the keys of its action's row in the row's order and "moxAction" last.
TEST_F(RequestTest, EveryActionReadsBackAsItWasBuilt)
{
    struct Case
    {
        const char* command;
        Request request;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"listing",
         protocol::listingRequest("C:\\ret", "node-a", "C:\\data"),
         {"ReturnFile", "ToName", "ToPath", "moxAction"}},
        {"listing without a node",
         protocol::listingRequest("C:\\ret", std::nullopt, "C:"),
         {"ReturnFile", "ToPath", "moxAction"}},
        {"download",
         protocol::downloadRequest("C:\\ret", "node-a", "C:\\r\\a.txt", "Desk One", "C:\\l\\a.txt"),
         {"ReturnFile", "FromName", "FromPath", "ToName", "ToPath", "moxAction"}},
        {"upload",
         protocol::uploadRequest("C:\\ret", "Desk One", "C:\\l\\b.txt", "node-a", "C:\\l\\b.txt"),
         {"ReturnFile", "FromName", "FromPath", "ToName", "ToPath", "moxAction"}},
        {"remote copy",
         protocol::remoteCopyRequest("C:\\ret", "node-a", "C:\\r\\a.txt", "C:\\r\\c.txt"),
         {"ReturnFile", "FromPath", "ToName", "ToPath", "moxAction"}},
        {"remote rename",
         protocol::remoteRenameRequest("C:\\ret", "node-a", "C:\\r\\a.txt", "C:\\r\\d.txt"),
         {"ReturnFile", "FromPath", "ToName", "ToPath", "moxAction"}},
        {"delete",
         protocol::deleteRequest("C:\\ret", "node-a", "C:\\r\\a.txt"),
         {"ReturnFile", "ToName", "ToPath", "moxAction"}},
        {"new folder",
         protocol::makeDirectoryRequest("C:\\ret", "node-a", "C:\\r\\new"),
         {"ReturnFile", "ToName", "ToPath", "moxAction"}},
        {"compare",
         protocol::compareRequest("C:\\ret", "Desk One", "C:\\l\\e.txt", "node-a", "C:\\r\\e.txt"),
         {"ReturnFile", "FromName", "FromPath", "ToName", "ToPath", "moxAction"}},
        {"download the user agreed to overwrite with",
         withOverwrite(
             protocol::downloadRequest("C:\\ret", "node-a", "C:\\r\\a.txt", "Desk One", "C:\\l\\a.txt")),
         {"ReturnFile", "FromName", "FromPath", "ToName", "ToPath", "Overwrite", "moxAction"}},
        {"compare of two folders",
         protocol::compareFoldersRequest("C:\\ret", "Desk One", "C:\\l", "node-a", "C:\\r", false, true),
         {"ReturnFile", "FromName", "FromPath", "ToName", "ToPath", "Recursive", "Contents", "moxAction"}},
        {"remote rename the user agreed to overwrite with",
         withOverwrite(protocol::remoteRenameRequest("C:\\ret", "node-a", "C:\\r\\a.txt", "C:\\r\\d.txt")),
         {"ReturnFile", "FromPath", "ToName", "ToPath", "Overwrite", "moxAction"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Writing is Unguarded, so any failing step throws and fails the test instead of leaving a
        // shortened file.
        const std::string name = writeRequest(data, c.request, Guarding::Unguarded);

        // data.ReadLines reads the written file by the name the writer returned, and the lines
        // then go through the same parser the engine uses.
        const protocol::ParsedRequest parsed = protocol::parseRequest(data.ReadLines(name));

        // An ASSERT failure returns from the whole test function, so any cases after a failing one
        // are not run.
        ASSERT_EQ(parsed.state, protocol::ParsedRequest::State::Complete) << parsed.reason;
        EXPECT_EQ(parsed.request, c.request);
        std::vector<std::string> keys;
        // parsed.entries keeps the file's order, which lets the key sequence be compared whole.
        for (const auto& [key, value] : parsed.entries)
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        // The last entry is always moxAction, and its value is the engine's name for the request's
        // action.
        EXPECT_EQ(parsed.entries.back().second, protocol::actionName(c.request.action));
    }
}

// The window's commands and the engine's actions are tied by these names; the engine refuses any other.
TEST_F(RequestTest, ActionNamesAreTheEnginesAndReadRegardlessOfCase)
{
    // Each Action paired with the name the engine knows it by. Both writing (actionName) and
    // reading (parseRequest) are checked against this table.
    const std::pair<protocol::Action, const char*> names[] = {
        {protocol::Action::CallDirectory, "Call_Directory"},
        {protocol::Action::Copy, "Copy"},
        {protocol::Action::Rename, "Rename"},
        {protocol::Action::Delete, "Delete"},
        {protocol::Action::Compare, "Compare"},
        {protocol::Action::MakeDirectory, "Make_Directory"},
        {protocol::Action::CompareFolders, "Compare_Folders"},
        {protocol::Action::SyncFolders, "Sync_Folders"},
    };
    for (const auto& [action, name] : names) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(protocol::actionName(action), name);
        const protocol::ParsedRequest parsed =
            protocol::parseRequest({"returnfile = C:\\ret", " MOXACTION=" + databank::upperCase(name)});
        ASSERT_EQ(parsed.state, protocol::ParsedRequest::State::Complete);
        EXPECT_EQ(parsed.request.action, action);
    }
}

// A writer may be in the middle of the last line: until a line end follows it, the request waits,
// whatever that line already reads.
TEST_F(RequestTest, RequestIsCompleteOnlyOnceItsLastLineIsEnded)
{
    // Three ended lines that precede moxAction in most cases below.
    const std::string head = "ReturnFile=C:\\ret\r\nToName=node-a\r\nToPath=C:\r\n";
    using State = protocol::ParsedRequest::State;
    const struct
    {
        const char* what;
        std::string bytes;
        State state;
    } cases[] = {
        {"action cut short", head + "moxAction=Ca", State::Incomplete},
        {"whole action, no line end yet", head + "moxAction=Call_Directory", State::Incomplete},
        {"lone LF ends no line", head + "moxAction=Call_Directory\n", State::Incomplete},
        {"another key last, unended", "moxAction=Call_Directory\r\nReturnFile=C:\\r", State::Incomplete},
        {"CR LF", head + "moxAction=Call_Directory\r\n", State::Complete},
        {"lone CR", head + "moxAction=Call_Directory\r", State::Complete},
        {"ended but unknown action", head + "moxAction=Ca\r\n", State::Unparsable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, In\7, and readRequest reads it through its Windows
        // name.
        write("In/7", c.bytes);
        EXPECT_EQ(protocol::readRequest(data, "C:\\In\\7").state, c.state);
    }
}

} // namespace

namespace {

// Only an explicit choice lets the engine replace a target; a value that is no choice is a fault of
// the writer, not a quiet No.
TEST(RequestOverwriteTest, OverwriteIsYesOnlyWhenTheRequestSaysSo)
{
    struct Case
    {
        std::vector<std::string> extraLines;
        protocol::ParsedRequest::State state;
        protocol::OverwriteChoice overwrite;
    };
    using enum protocol::OverwriteChoice;
    // Absent, "No" and an empty value all give Refuse. "Yes" gives Replace, whatever its case and
    // blanks, and Skip and Older are read the same way. Partial words such as "Y", extra words and
    // unknown choices make the request Unparsable. So does a second Overwrite key that differs
    // only in case. On a refused request the choice stays at Refuse.
    const Case cases[] = {
        {{}, protocol::ParsedRequest::State::Complete, Refuse},
        {{"Overwrite=Yes"}, protocol::ParsedRequest::State::Complete, Replace},
        {{" overwrite = yes "}, protocol::ParsedRequest::State::Complete, Replace},
        {{"Overwrite=No"}, protocol::ParsedRequest::State::Complete, Refuse},
        {{"Overwrite=Skip"}, protocol::ParsedRequest::State::Complete, Skip},
        {{"Overwrite= OLDER "}, protocol::ParsedRequest::State::Complete, Older},
        {{"Overwrite="}, protocol::ParsedRequest::State::Complete, Refuse},
        {{"Overwrite=Y"}, protocol::ParsedRequest::State::Unparsable, Refuse},
        {{"Overwrite=Yes please"}, protocol::ParsedRequest::State::Unparsable, Refuse},
        {{"Overwrite=Newer"}, protocol::ParsedRequest::State::Unparsable, Refuse},
        {{"Overwrite=Yes", "OVERWRITE=Yes"}, protocol::ParsedRequest::State::Unparsable, Refuse},
    };
    for (const Case& c : cases) {
        // A Rename with no node names, wrapped around the case's lines. Only the Overwrite line
        // differs from one case to the next.
        std::vector<std::string> lines{"ReturnFile=C:\\ret", "FromPath=C:\\a.txt", "ToPath=C:\\b.txt"};
        lines.insert(lines.end(), c.extraLines.begin(), c.extraLines.end());
        lines.push_back("moxAction=Rename");
        SCOPED_TRACE(c.extraLines.empty() ? "no Overwrite" : c.extraLines.front());

        const protocol::ParsedRequest parsed = protocol::parseRequest(lines);

        EXPECT_EQ(parsed.state, c.state) << parsed.reason;
        EXPECT_EQ(parsed.request.overwrite, c.overwrite);
    }
}

TEST(RequestOverwriteTest, OverwriteIsWrittenOnlyWhenSet)
{
    Request copy = protocol::remoteCopyRequest("C:\\ret", "node-a", "C:\\r\\a.txt", "C:\\r\\c.txt");
    const auto keysOf = [](const Request& request) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : protocol::requestEntries(request))
            keys.push_back(key);
        return keys;
    };
    // A remote copy built without a choice writes no Overwrite key.
    EXPECT_EQ(keysOf(copy),
              (std::vector<std::string>{"ReturnFile", "FromPath", "ToName", "ToPath", "moxAction"}));
    copy.overwrite = protocol::OverwriteChoice::Replace;
    const auto entries = protocol::requestEntries(copy);
    // With Replace set, one entry is added. It is written as "Yes" and sits at index 4, after
    // ToPath and before moxAction.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[4], (std::pair<std::string, std::string>{"Overwrite", "Yes"}));
}

} // namespace

namespace {

// Several sources ride in serial keys after the first; anything out of order or out of place is the
// writer's fault and must not be carried out as a smaller job than the user chose.
TEST(RequestPathsTest, FurtherPathsAreReadInOrderOrRefused)
{
    struct Case
    {
        const char* action;
        std::vector<std::string> lines;
        protocol::ParsedRequest::State state;
        std::vector<std::string> paths;
    };
    using State = protocol::ParsedRequest::State;
    // Serial keys may come in any order and case, and a Delete uses ToPath serials where a copy
    // uses FromPath serials. Each refused case breaks one rule. Examples are a gap (3 without 2),
    // a serial without the plain key, an empty serial value, "02" or "1" as numbers, a duplicate
    // by case, the wrong side's serial for the action, or any serial on a Rename.
    const Case cases[] = {
        {"Copy", {"FromPath=C:\\a", "FromPath2=C:\\b", "FromPath3=C:\\c"}, State::Complete, {"C:\\a", "C:\\b", "C:\\c"}},
        {"Move", {"FromPath3=C:\\c", "FromPath=C:\\a", " frompath2 =C:\\b"}, State::Complete, {"C:\\a", "C:\\b", "C:\\c"}},
        {"Delete", {"ToPath=C:\\a", "ToPath2=C:\\b"}, State::Complete, {"C:\\a", "C:\\b"}},
        {"Copy", {"FromPath=C:\\a", "FromPath3=C:\\c"}, State::Unparsable, {}},
        {"Copy", {"FromPath2=C:\\b"}, State::Unparsable, {}},
        {"Copy", {"FromPath=C:\\a", "FromPath2="}, State::Unparsable, {}},
        {"Copy", {"FromPath=C:\\a", "FromPath02=C:\\b"}, State::Unparsable, {}},
        {"Copy", {"FromPath=C:\\a", "FromPath1=C:\\b"}, State::Unparsable, {}},
        {"Copy", {"FromPath=C:\\a", "FromPath2=C:\\b", "FROMPATH2=C:\\c"}, State::Unparsable, {}},
        {"Copy", {"FromPath=C:\\a", "ToPath2=C:\\b"}, State::Unparsable, {}},
        {"Delete", {"ToPath=C:\\a", "FromPath2=C:\\b"}, State::Unparsable, {}},
        {"Rename", {"FromPath=C:\\a", "FromPath2=C:\\b"}, State::Unparsable, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines{"ReturnFile=C:\\ret"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back(std::string("moxAction=") + c.action);
        // The whole line list is printed in the trace, since several cases share an action name.
        SCOPED_TRACE(::testing::PrintToString(lines));

        const protocol::ParsedRequest parsed = protocol::parseRequest(lines);

        ASSERT_EQ(parsed.state, c.state) << parsed.reason;
        if (c.state == State::Complete)
            EXPECT_EQ(protocol::requestPaths(parsed.request), c.paths);
        else
            EXPECT_FALSE(parsed.reason.empty());
    }
}

TEST(RequestPathsTest, SeveralSourcesAreWrittenAfterTheFirstAndReadBack)
{
    Request copy = protocol::uploadRequest("C:\\ret", "local", "C:\\up\\a", "node-b", "C:\\down");
    // Extra sources go into morePaths. The "#" in a path is written and read back unchanged.
    copy.morePaths = {"C:\\up\\b.txt", "C:\\up\\#c"};
    copy.overwrite = protocol::OverwriteChoice::Older;
    std::vector<std::string> lines;
    for (const auto& [key, value] : protocol::requestEntries(copy))
        lines.push_back(key + "=" + value);

    // The serial keys follow FromPath directly and come before ToName. The Older choice is written
    // under its own name.
    EXPECT_EQ(lines, (std::vector<std::string>{"ReturnFile=C:\\ret", "FromName=local", "FromPath=C:\\up\\a",
                                               "FromPath2=C:\\up\\b.txt", "FromPath3=C:\\up\\#c",
                                               "ToName=node-b", "ToPath=C:\\down", "Overwrite=Older",
                                               "moxAction=Copy"}));
    EXPECT_EQ(protocol::parseRequest(lines).request, copy);
}

// A selection too large for one request file becomes several jobs, each within the bound, together
// naming every source once; a part left with one source names its own target, as a one-file request
// does.
TEST(RequestPathsTest, ALargeSelectionIsSplitIntoRequestsThatFit)
{
    Request copy = protocol::uploadRequest("C:\\ret", "local", "C:\\up\\f0", "node-b", "C:\\down");
    // Together with f0 this makes 2000 sources, each padded with 40 'x'. The assert below confirms
    // that the total exceeds the bound.
    for (int n = 1; n < 2000; ++n)
        copy.morePaths.push_back("C:\\up\\f" + std::to_string(n) + std::string(40, 'x'));
    ASSERT_GT(protocol::requestBytes(copy), protocol::MaxRequestBytes);

    // With no bound given, splitToFit splits to MaxRequestBytes.
    const std::vector<Request> parts = protocol::splitToFit(copy);

    ASSERT_GT(parts.size(), 1u);
    std::vector<std::string> named;
    for (const Request& part : parts) {
        EXPECT_LE(protocol::requestBytes(part), protocol::MaxRequestBytes);
        const auto paths = protocol::requestPaths(part);
        named.insert(named.end(), paths.begin(), paths.end());
    }
    // Taken in part order, the parts' paths equal the original list, each source once and in
    // order.
    EXPECT_EQ(named, protocol::requestPaths(copy));

    Request two = protocol::uploadRequest("C:\\ret", "local", "C:\\up\\" + std::string(100, 'a'), "node-b", "C:\\down");
    two.morePaths = {"C:\\up\\b.txt"};
    // A bound one byte below the request's own size forces a split of a two-source request without
    // building a large one.
    const std::vector<Request> halves = protocol::splitToFit(two, protocol::requestBytes(two) - 1);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[1].fromPath, "C:\\up\\b.txt");
    // The second part holds one source, so its target becomes the target folder joined with that
    // source's file name: "C:\down" plus "b.txt".
    EXPECT_EQ(halves[1].toPath, "C:\\down\\b.txt");
    EXPECT_TRUE(halves[1].morePaths.empty());
}

using protocol::CompareAction;

// The lines of a request as its file holds them, without their ends.
std::vector<std::string> linesOf(const Request& request)
{
    // Joins each entry as key=value without a line end. It serves both the parser checks and the
    // split checks.
    std::vector<std::string> lines;
    for (const auto& [key, value] : protocol::requestEntries(request))
        lines.push_back(key + "=" + value);
    return lines;
}

// A sync names its rows under one numbered key per action, each counted from 1, whatever order the
// window gave them in; Nothing is never sent.
TEST(SyncRequestTest, RowsAreWrittenUnderTheirActionsKeysAndReadBack)
{
    // The fields in order are the from name and folder, the to name and folder, the overwrite
    // choice, the EmptyFolders flag and the rows. Each row is an action with a path relative to
    // the folders.
    protocol::SyncRows rows{"local", "C:\\up", "node-b", "C:\\down", protocol::OverwriteChoice::Replace, false,
                            {{CompareAction::DeleteRight, "old.txt"},
                             {CompareAction::CopyRight, "a\\b.txt"},
                             {CompareAction::Nothing, "same.txt"},
                             {CompareAction::CopyLeft, "back.txt"},
                             {CompareAction::CopyRight, "a"},
                             {CompareAction::DeleteLeft, "gone"}}};

    const std::vector<Request> requests = protocol::syncRequests("C:\\ret", rows);

    ASSERT_EQ(requests.size(), 1u);
    const std::vector<std::string> lines = linesOf(requests[0]);
    EXPECT_EQ(lines, (std::vector<std::string>{"ReturnFile=C:\\ret", "FromName=local", "FromPath=C:\\up",
                                               "ToName=node-b", "ToPath=C:\\down", "Overwrite=Yes",
                                               "EmptyFolders=No", "CopyRight1=a\\b.txt", "CopyRight2=a",
                                               "CopyLeft1=back.txt", "DeleteRight1=old.txt", "DeleteLeft1=gone",
                                               "moxAction=Sync_Folders"}));
    const protocol::ParsedRequest parsed = protocol::parseRequest(lines);
    ASSERT_EQ(parsed.state, protocol::ParsedRequest::State::Complete) << parsed.reason;
    EXPECT_EQ(parsed.request, requests[0]);
    EXPECT_FALSE(parsed.request.emptyFolders);
}

// A row's key and path are read as strictly as a node path: a request that names a path outside both
// folders, or rows that do not count up from 1, is refused whole.
TEST(SyncRequestTest, RowsAndTheirPathsAreReadStrictly)
{
    using State = protocol::ParsedRequest::State;
    struct Case
    {
        const char* action;
        std::vector<std::string> lines;
        State state;
    };
    // The Complete cases show keys read without regard to case or blanks, numbers given out of
    // order, EmptyFolders=yes, and two components each exactly MaxNameBytes long. Each Unparsable
    // case breaks one rule on the number, the key or the path. So does any row key on a Copy or a
    // Delete.
    const Case cases[] = {
        {"Sync_Folders", {"CopyRight1=a", " copyright2 =b\\c", "DeleteLeft1=d"}, State::Complete},
        {"Sync_Folders", {"CopyRight2=b", "CopyRight1=a"}, State::Complete},
        {"Sync_Folders", {"EmptyFolders=yes", "CopyLeft1=a"}, State::Complete},
        {"Sync_Folders", {"CopyRight1=" + std::string(protocol::MaxNameBytes, 'a') + "\\" + std::string(protocol::MaxNameBytes, 'b')}, State::Complete},
        {"Sync_Folders", {"CopyRight2=b"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a", "CopyRight3=c"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight0=a"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight01=a"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight=a"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a", "COPYRIGHT1=b"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1="}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a\\..\\b"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=.."}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a\\\\b"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=\\a"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a\\"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=*.txt"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a?"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=C:a"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a/b"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a\tb"}, State::Unparsable},
        {"Sync_Folders", {"CopyRight1=a\\" + std::string(protocol::MaxNameBytes + 1, 'a')}, State::Unparsable},
        {"Sync_Folders", {"EmptyFolders=Maybe"}, State::Unparsable},
        {"Copy", {"CopyRight1=a"}, State::Unparsable},
        {"Delete", {"DeleteRight1=a"}, State::Unparsable},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines{"ReturnFile=C:\\ret", "FromPath=C:\\l", "ToPath=C:\\r"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back(std::string("moxAction=") + c.action);
        SCOPED_TRACE(::testing::PrintToString(lines));

        const protocol::ParsedRequest parsed = protocol::parseRequest(lines);

        ASSERT_EQ(parsed.state, c.state) << parsed.reason;
        if (c.state == State::Unparsable) {
            EXPECT_FALSE(parsed.reason.empty());
        }
    }
    const protocol::ParsedRequest ordered = protocol::parseRequest(
        {"ReturnFile=C:\\ret", "CopyRight2=b", "CopyRight1=a", "DeleteLeft1=d", "moxAction=Sync_Folders"});
    EXPECT_EQ(ordered.request.syncRows,
              (std::vector<std::pair<CompareAction, std::string>>{
                  {CompareAction::CopyRight, "a"}, {CompareAction::CopyRight, "b"}, {CompareAction::DeleteLeft, "d"}}));
}

// Rows too many for one request file become several syncs, each within the bound and each read back
// as it was built, together naming every row once in the order given.
TEST(SyncRequestTest, ALargeSyncIsSplitIntoRequestsThatFit)
{
    protocol::SyncRows rows{"local", "C:\\up", "node-b", "C:\\down", protocol::OverwriteChoice::Refuse, true, {}};
    for (int n = 0; n < 3000; ++n)
        rows.rows.emplace_back(n % 3 == 0 ? CompareAction::DeleteRight : CompareAction::CopyRight,
                               "folder\\f" + std::to_string(n) + std::string(40, 'x'));

    const std::vector<Request> parts = protocol::syncRequests("C:\\ret", rows);

    ASSERT_GT(parts.size(), 1u);
    std::vector<std::pair<CompareAction, std::string>> named;
    for (const Request& part : parts) {
        EXPECT_LE(protocol::requestBytes(part), protocol::MaxRequestBytes);
        if (&part != &parts.back()) { // full up to the last row that fits
            // Every part but the last lies within 200 bytes of the bound.
            EXPECT_GT(protocol::requestBytes(part), protocol::MaxRequestBytes - 200);
        }
        // Each part parses back to an equal Request.
        EXPECT_EQ(protocol::parseRequest(linesOf(part)).request, part);
        named.insert(named.end(), part.syncRows.begin(), part.syncRows.end());
    }
    // Within a part the rows stand by their keys: copies first.
    std::vector<std::pair<CompareAction, std::string>> expected;
    std::size_t begin = 0;
    for (const Request& part : parts) {
        std::vector<std::pair<CompareAction, std::string>> own(rows.rows.begin() + static_cast<std::ptrdiff_t>(begin),
                                                               rows.rows.begin() +
                                                                   static_cast<std::ptrdiff_t>(begin + part.syncRows.size()));
        std::stable_partition(own.begin(), own.end(), [](const auto& row) { return row.first == CompareAction::CopyRight; });
        expected.insert(expected.end(), own.begin(), own.end());
        begin += part.syncRows.size();
    }
    EXPECT_EQ(named, expected);
    // A sync whose only rows are Nothing produces no request at all.
    EXPECT_TRUE(protocol::syncRequests("C:\\ret", {"l", "C:\\a", "r", "C:\\b", {}, true, {{CompareAction::Nothing, "x"}}})
                    .empty());
}

} // namespace

namespace {

// A folder compare goes below both folders and leaves the bytes unread unless the request says
// otherwise; a value that is neither Yes nor No is a fault of the writer.
TEST(RequestCompareFoldersTest, RecursiveAndContentsAreYesOrNoWithTheirDefaults)
{
    using State = protocol::ParsedRequest::State;
    const struct
    {
        std::vector<std::string> extraLines;
        State state;
        bool recursive;
        bool contents;
    } cases[] = {
        {{}, State::Complete, true, false},
        {{"Recursive=No"}, State::Complete, false, false},
        {{" recursive = no ", "CONTENTS=yes"}, State::Complete, false, true},
        {{"Recursive=Yes", "Contents=No"}, State::Complete, true, false},
        {{"Recursive="}, State::Complete, true, false},
        {{"Recursive=0"}, State::Unparsable, true, false},
        {{"Contents=Y"}, State::Unparsable, true, false},
        {{"Contents=Yes", "contents=No"}, State::Unparsable, true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines{"ReturnFile=C:\\ret", "FromName=Desk One", "FromPath=C:\\l",
                                       "ToName=node-a", "ToPath=C:\\r"};
        lines.insert(lines.end(), c.extraLines.begin(), c.extraLines.end());
        lines.push_back("moxAction=Compare_Folders");
        SCOPED_TRACE(c.extraLines.empty() ? "neither" : c.extraLines.front());

        const protocol::ParsedRequest parsed = protocol::parseRequest(lines);

        ASSERT_EQ(parsed.state, c.state) << parsed.reason;
        // The flags are checked only on Complete requests, since a refused request's values are
        // not part of the rule.
        if (c.state != State::Complete)
            continue;
        EXPECT_EQ(parsed.request.action, protocol::Action::CompareFolders);
        EXPECT_EQ(parsed.request.recursive, c.recursive);
        EXPECT_EQ(parsed.request.contents, c.contents);
    }
}

} // namespace

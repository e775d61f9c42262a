/*
 * Tests writeRequest, which writes a Request as key=value lines with CR LF endings into the next
 * free numbered file of the input directory and returns that file's Windows path. callDirectory
 * builds a Call_Directory request. Keys go in a fixed order with moxAction last, and keys left
 * unset are not written. With Guarding::Guarded a key whose value cannot be written is skipped and
 * writing goes on. With Guarding::Unguarded writing stops there with platform::Failure, leaving
 * only the keys before it.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "engine_link/request.h"

namespace {

using engine_link::callDirectory;
using engine_link::Guarding;
using engine_link::Request;
using engine_link::writeRequest;

class RequestTest : public DatabankFixture
{
};

TEST_F(RequestTest, DirectoryRequestHoldsItsFourKeysInOrderWithCrLf)
{
    const std::string name =
        writeRequest(data, callDirectory("C:\\ret", "node-a", "C:\\data\\logs"), Guarding::Guarded);

    // The first request in an empty input directory gets the number 1.
    EXPECT_EQ(name, "C:\\In\\1");
    EXPECT_EQ(readC("In/1"), "ReturnFile=C:\\ret\r\nToName=node-a\r\nToPath=C:\\data\\logs\r\n"
                             "moxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, AllSixKeysStandInTheirFixedOrderWithMoxActionLast)
{
    // Every field is set, to show the full key order: ReturnFile, FromName, FromPath, ToName,
    // ToPath, then moxAction.
    const Request copy{.returnFile = "C:\\ret",
                       .fromName = "local",
                       .fromPath = "C:\\up\\a.txt",
                       .toName = "node-b",
                       .toPath = "C:\\down\\a.txt",
                       .moxAction = "Copy"};

    writeRequest(data, copy, Guarding::Unguarded);

    EXPECT_EQ(readC("In/1"),
              "ReturnFile=C:\\ret\r\nFromName=local\r\nFromPath=C:\\up\\a.txt\r\nToName=node-b\r\n"
              "ToPath=C:\\down\\a.txt\r\nmoxAction=Copy\r\n");
}

// Earlier files are not removed, so each call takes the next number and the two files hold
// identical text.
TEST_F(RequestTest, RequestsWithoutRemovalGetConsecutiveNumbers)
{
    const Request request = callDirectory("C:\\ret", "node-a", "C:");

    EXPECT_EQ(writeRequest(data, request, Guarding::Guarded), "C:\\In\\1");
    EXPECT_EQ(writeRequest(data, request, Guarding::Guarded), "C:\\In\\2");
    EXPECT_EQ(readC("In/2"), readC("In/1"));
}

TEST_F(RequestTest, InputDirectoryWithTrailingBackslashNamesTheSameFile)
{
    // The trailing backslash must not produce a doubled separator in the returned name.
    writeC("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\In\\\r\n");

    EXPECT_EQ(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded), "C:\\In\\1");
    EXPECT_TRUE(existsC("In/1"));
}

// Values are written as they stand (blanks at their ends aside, which the format trims): the
// engine splits each line at its first "=" and reads the bytes as they are.
TEST_F(RequestTest, ValuesKeepBlanksEqualsSignsAndNonAsciiBytes)
{
    // The value holds a blank, an "=", UTF-8 bytes and a lone 0xFF byte, all of which must pass
    // through byte for byte.
    const std::string directory = "C:\\a b=c\\\xc3\xbc\xe2\x82\xac \xff";

    writeRequest(data, callDirectory("C:\\ret", " node a ", directory), Guarding::Guarded);

    EXPECT_EQ(readC("In/1"), "ReturnFile=C:\\ret\r\nToName= node a \r\nToPath=" + directory +
                                 "\r\nmoxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, EmptyAndBlankValues)
{
    struct Case
    {
        const char* node;
        const char* expected;
    };
    // An empty node omits ToName entirely, while a node of only blanks writes an empty ToName
    // value.
    const Case cases[] = {
        {"", "ReturnFile=C:\\ret\r\nToPath=C:\r\nmoxAction=Call_Directory\r\n"},
        {"   ", "ReturnFile=C:\\ret\r\nToName=\r\nToPath=C:\r\nmoxAction=Call_Directory\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("node \"") + c.node + "\"");
        const std::string name =
            writeRequest(data, callDirectory("C:\\ret", c.node, "C:"), Guarding::Guarded);
        // The file number is taken from the returned name after its last backslash, so each case
        // reads its own file.
        EXPECT_EQ(readC("In/" + name.substr(name.rfind('\\') + 1)), c.expected);
    }
}

TEST_F(RequestTest, KeysTheActionDoesNotUseAreNotWritten)
{
    // A node given as nullopt leaves ToName out, just like the empty string.
    writeRequest(data, callDirectory("C:\\ret", std::nullopt, "C:\\data"), Guarding::Unguarded);

    EXPECT_EQ(readC("In/1"), "ReturnFile=C:\\ret\r\nToPath=C:\\data\r\nmoxAction=Call_Directory\r\n");
}

// A value that cannot be written (a line break would end the entry early) fails its own step.
TEST_F(RequestTest, GuardedWritingLosesOnlyTheFailingKey)
{
    // The CR LF inside ToPath would smuggle in a second moxAction line, so ToPath is dropped and
    // the real moxAction still follows.
    writeRequest(data, callDirectory("C:\\ret", "node-a", "C:\\bad\r\nmoxAction=Delete"), Guarding::Guarded);

    EXPECT_EQ(readC("In/1"), "ReturnFile=C:\\ret\r\nToName=node-a\r\nmoxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, UnguardedWritingStopsAtTheFailingKeyWithoutMoxAction)
{
    EXPECT_THROW(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:\\bad\nname"), Guarding::Unguarded),
                 platform::Failure);

    // The file keeps only the keys written before the failing one; no moxAction follows.
    EXPECT_EQ(readC("In/1"), "ReturnFile=C:\\ret\r\nToName=node-a\r\n");
}

TEST_F(RequestTest, MissingInputDirectoryWritesNothingAndGuardedWritingGoesOn)
{
    writeC("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\Gone\r\n");

    // Guarded writing to a missing input directory returns without throwing and does not create
    // it. Unguarded writing throws.
    EXPECT_NO_THROW(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded));
    EXPECT_FALSE(existsC("Gone"));
    EXPECT_THROW(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Unguarded),
                 platform::Failure);
    EXPECT_FALSE(existsC("Gone"));
}

TEST_F(RequestTest, SubdirectoryHoldingTheFreeNumberIsPassedOver)
{
    writeC("In/1", "x=1\r\n");
    writeC("In/2", "x=2\r\n");
    std::filesystem::create_directories(hostC("In/3"));

    // Numbers 1 and 2 are taken and 3 is a directory, so 4 is used. The directory stays empty and
    // the existing files are left unchanged.
    EXPECT_EQ(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded), "C:\\In\\4");
    EXPECT_TRUE(std::filesystem::is_empty(hostC("In/3")));
    EXPECT_EQ(readC("In/1"), "x=1\r\n");
    EXPECT_EQ(readC("In/4"), "ReturnFile=C:\\ret\r\nToName=node-a\r\nToPath=C:\r\nmoxAction=Call_Directory\r\n");
}

TEST_F(RequestTest, EmptyInputDirectoryNamesRequestsFromTheRoot)
{
    writeC("FileLoc", "Temporary path=C:\\Prog\r\n");

    // With no input directory entry the name starts at the root, giving "\1".
    EXPECT_EQ(writeRequest(data, callDirectory("C:\\ret", "node-a", "C:"), Guarding::Guarded), "\\1");
}

} // namespace

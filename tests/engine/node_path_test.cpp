/*
 * Unit tests of engine::parseNodePath and engine::nodePathText. Each parsed text is rendered back
 * with an upper-case drive and backslashes, along with its parent. Texts that could leave the
 * drive or act as a pattern must throw engine::RequestFailure.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/node_path.h"
#include "engine/request_failure.h"

namespace {

TEST(NodePathTest, ReadsDriveAndComponents)
{
    const struct
    {
        // "C:data" is read from the drive's root, and the parent of a bare drive is the drive
        // itself. "a..b" and "..." are ordinary names; only ".." by itself is a climb.
        std::string text, parsed, parent;
    } cases[] = {
        {"C:", "C:", "C:"},
        {"c:\\", "C:", "C:"},
        {"C:\\data\\logs\\", "C:\\data\\logs", "C:\\data"},
        {"d:/Data//Logs/./x.txt", "D:\\Data\\Logs\\x.txt", "D:\\Data\\Logs"},
        {"C:data", "C:\\data", "C:"},
        {"C:\\a..b\\...", "C:\\a..b\\...", "C:\\a..b"},
    };
    for (const auto& c : cases) {
        const basics::WindowsPath path = engine::parseNodePath(c.text);
        EXPECT_EQ(engine::nodePathText(path), c.parsed) << c.text;
        EXPECT_EQ(engine::nodePathText(path.parent()), c.parent) << c.text;
    }
}

TEST(NodePathTest, RefusesWhatCouldLeaveTheDriveOrActAsAPattern)
{
    // Refused texts: an empty text, rooted or relative paths without a drive, a digit as drive,
    // any "..", a colon after the drive, wildcards, an embedded NUL and a newline. The NUL case
    // gives its length explicitly so the byte stays inside the string.
    for (const std::string& text : std::initializer_list<std::string>{
             "", "\\etc\\passwd", "/etc/passwd", "etc", "..\\x", "1:\\x", "C:\\..", "C:\\a\\..\\..\\x",
             "C:/a/../b", "C:\\a\\b:c", "C:\\*.txt", "C:\\a?", std::string("C:\\a\0b", 6), "C:\\a\nb"}) {
        EXPECT_THROW(engine::parseNodePath(text), engine::RequestFailure) << text;
    }
}

// A name is at most 1,024 bytes wherever it stands in the path; a longer one is refused in words.
TEST(NodePathTest, RefusesANameLongerThanTheBoundInWords)
{
    // The bound is per name: two 1,024-byte names in one path pass, while one 1,025-byte name
    // fails anywhere.
    const std::string longest(1024, 'n');
    const std::string tooLong(1025, 'n');
    const struct
    {
        std::string text;
        bool refused;
    } cases[] = {
        {"C:\\" + longest, false},
        {"C:\\" + longest + "\\" + longest, false},
        {"C:\\" + tooLong, true},
        {"C:\\a\\" + tooLong + "\\b.txt", true},
        {"C:\\" + std::string(4096, 'x'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        try {
            engine::parseNodePath(c.text);
            EXPECT_FALSE(c.refused);
        } catch (const engine::RequestFailure& failure) {
            EXPECT_TRUE(c.refused);
            EXPECT_NE(std::string(failure.what()).find("names longer than 1,024 bytes are refused"),
                      std::string::npos)
                << failure.what();
        }
    }
}

} // namespace

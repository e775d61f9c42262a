/*
 * Tests how files opened through the fixture's drive C: split lines, report bytes taken, write in
 * each open mode, fail, read and write single bytes, lock, and take file numbers. Each test writes
 * host files with write(), opens them by a C: path through m_files, and then checks the file
 * object or reads the host file back with read(). Many paths are in a different case from the host
 * name, which shows that opening finds names regardless of case. failureKindOf turns each expected
 * throw into its FailureKind, so each failing call is one EXPECT_EQ.
 */
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "file_system_fixture.h"
#include "tests/support/host_helpers.h"

namespace fs = std::filesystem;
using platform::FailureKind;
using platform::OpenMode;

namespace {

using FileAccessTest = FileSystemTest;

// One line-splitting case: the raw bytes put in the file and the lines readLine must give back, in
// order.
struct LineCase
{
    std::string bytes;
    std::vector<std::string> lines;
};

// Calls readLine until it returns false and collects each line it gives. The line starts as
// "stale", so the check after the loop shows that the final, failing call empties the line instead
// of leaving the last value in it.
std::vector<std::string> readAllLines(platform::File& file)
{
    std::vector<std::string> lines;
    std::string line = "stale";
    while (file.readLine(line))
        lines.push_back(line);
    EXPECT_EQ(line, "");
    return lines;
}

TEST_F(FileAccessTest, LinesEndAtCrLfOrALoneCrButNotAtALoneLf)
{
    // With 65535 bytes, block + "\r\n" puts the CR at offset 65535 and the LF at 65536, on either
    // side of a 64 KiB boundary. block + block makes a line longer than 64 KiB.
    const std::string block(64 * 1024 - 1, 'a');
    // Traced: "\r\r\n" gives an empty line ended by the lone CR and then an empty line ended by CR
    // LF. "a\nb\r\n" stays one line because a lone LF is kept as data. The \xff \x00 case is built
    // with explicit lengths so the NUL byte stays in both the bytes and the expected line.
    const std::vector<LineCase> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"\r\r\n", {"", ""}},
        {"a\rb\r\nc", {"a", "b", "c"}},
        {"a\nb\r\n", {"a\nb"}},
        {"x\n", {"x\n"}},
        {"\n\r\n\n", {"\n", "\n"}},
        {std::string("k=\xff\x00z\r\n", 7), {std::string("k=\xff\x00z", 5)}},
        // A CR LF split across two reads, and lines longer than one read.
        {block + "\r\nb", {block, "b"}},
        {block + "\r", {block}},
        {block + block + "x\ry", {block + block + "x", "y"}},
    };
    // Each case rewrites the same host file and opens it afresh, so no reader state carries
    // between cases; the index in the message names the failing case.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        write("lines", cases[i].bytes);
        const auto file = m_files.open("C:\\lines", OpenMode::Read);
        EXPECT_EQ(readAllLines(*file), cases[i].lines) << "case " << i;
    }
}

// How far each line read took the reader, its line end included: CR LF counts two bytes, a lone CR
// one, an unended last line none.
TEST_F(FileAccessTest, EachLineReadSaysTheBytesItTookWithItsLineEnd)
{
    const std::string block(64 * 1024 - 1, 'a');
    // The values are running totals from the start of the file, not per-line lengths. For
    // "a\r\nbc\rd": "a" plus CR LF reaches 3, "bc" plus CR reaches 6, and the unended "d" reaches
    // 7. For "a\nb\r\n\r\n": "a\nb" plus CR LF reaches 5 and the empty line reaches 7.
    const std::vector<std::pair<std::string, std::vector<std::uint64_t>>> cases = {
        {"", {}},
        {"a\r\nbc\rd", {3, 6, 7}},
        {"a\nb\r\n\r\n", {5, 7}},
        {"\r\r\n", {1, 3}},
        // A CR LF split across two reads, and a line longer than one read.
        {block + "\r\nb", {block.size() + 2, block.size() + 3}},
        {block + block + "x\ry", {2 * block.size() + 2, 2 * block.size() + 3}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        write("lines", cases[i].first);
        const auto file = m_files.open("C:\\lines", OpenMode::Read);
        std::vector<std::uint64_t> taken;
        std::string line;
        // lineBytesRead is taken after every successful readLine; the final failing call adds
        // nothing.
        while (file->readLine(line))
            taken.push_back(file->lineBytesRead());
        EXPECT_EQ(taken, cases[i].second) << "case " << i;
    }
}

// Append keeps old content and creates a missing file. Create empties an existing file.
// CreateExclusive refuses an existing name with AlreadyExists but makes a new one. Each file
// object here is a temporary that ends with its statement, before read() looks at the host file.
TEST_F(FileAccessTest, WritingModesAppendCreateAndCreateExclusively)
{
    write("f.txt", "old\r\n");
    m_files.open("C:\\F.TXT", OpenMode::Append)->write("more\r\n");
    EXPECT_EQ(read("f.txt"), "old\r\nmore\r\n");

    m_files.open("C:\\new.txt", OpenMode::Append)->write("first");
    EXPECT_EQ(read("new.txt"), "first");

    m_files.open("C:\\f.txt", OpenMode::Create)->write("fresh");
    EXPECT_EQ(read("f.txt"), "fresh");

    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\f.txt", OpenMode::CreateExclusive); }),
              FailureKind::AlreadyExists);
    m_files.open("C:\\g.txt", OpenMode::CreateExclusive)->write("g");
    EXPECT_EQ(read("g.txt"), "g");
}

// CreatePrivate refuses an existing name, even in another case, and leaves its content alone. On
// POSIX hosts the new file must have owner read and write only.
TEST_F(FileAccessTest, APrivateFileIsNewAndOnlyItsOwnersToReadOrWrite)
{
    write("f.txt", "old");
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\F.TXT", OpenMode::CreatePrivate); }),
              FailureKind::AlreadyExists);
    EXPECT_EQ(read("f.txt"), "old");

    m_files.open("C:\\private.txt", OpenMode::CreatePrivate)->write("mine");
    EXPECT_EQ(read("private.txt"), "mine");
    // Windows keeps others out by the ACL the file inherits, which has no mode to look at.
    if (!testsupport::windowsHost) {
        EXPECT_EQ(fs::status(hostC("private.txt")).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Two Append handles on one file write in call order. "123" shows each write goes to the file's
// current end, not to an offset the handle kept from when it was opened.
TEST_F(FileAccessTest, AppendGoesToTheEndEvenWhenAnotherWriterGrewTheFile)
{
    write("log", "");
    const auto first = m_files.open("C:\\log", OpenMode::Append);
    const auto second = m_files.open("C:\\log", OpenMode::Append);
    first->write("1");
    second->write("2");
    first->write("3");
    EXPECT_EQ(read("log"), "123");
}

// Missing files fail NotFound for Read and ReadWrite, and Create fails NotFound when the parent
// directory is missing. Opening a directory as a file fails AccessDenied.
TEST_F(FileAccessTest, OpeningFailsWithTheKindThatFits)
{
    fs::create_directories(hostC("dir"));
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\missing", OpenMode::Read); }), FailureKind::NotFound);
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\missing", OpenMode::ReadWrite); }),
              FailureKind::NotFound);
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\nodir\\x", OpenMode::Create); }), FailureKind::NotFound);
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\dir", OpenMode::Read); }), FailureKind::AccessDenied);
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\dir", OpenMode::Append); }), FailureKind::AccessDenied);
}

// Positions count from 1: readByte(1) is the first byte, and a position past the end gives -1.
// Position 0 fails InvalidArgument. writeAt(2, "XY") overwrites bytes 2 and 3 under the same
// one-based count.
TEST_F(FileAccessTest, SingleBytesAreReadAndWrittenAtPositionsCountedFromOne)
{
    write("b", "abc");
    const auto file = m_files.open("C:\\b", OpenMode::ReadWrite);
    EXPECT_EQ(file->readByte(1), 'a');
    EXPECT_EQ(file->readByte(3), 'c');
    EXPECT_EQ(file->readByte(4), -1);
    file->writeByte(2, 0xff);
    EXPECT_EQ(file->readByte(2), 0xff);
    // The literal is split so the \xff escape does not take the following c as a further hex
    // digit.
    EXPECT_EQ(read("b"), "a\xff"
                         "c");
    EXPECT_EQ(failureKindOf([&] { file->readByte(0); }), FailureKind::InvalidArgument);
    EXPECT_EQ(failureKindOf([&] { file->writeByte(0, 'x'); }), FailureKind::InvalidArgument);
    file->writeAt(2, "XY");
    EXPECT_EQ(read("b"), "aXY");
}

// The first readLine takes "Old=Yes\r\n", 9 bytes, so the second line starts at position 10 and
// position 14 is the N of "No". The second read must show the changed byte, so whatever the reader
// holds ahead must not hide a write made through the same file.
TEST_F(FileAccessTest, LinesReadAfterAByteWriteShowTheNewByte)
{
    write("db", "Old=Yes\r\nNew=No \r\n");
    const auto file = m_files.open("C:\\db", OpenMode::ReadWrite);
    std::string line;
    ASSERT_TRUE(file->readLine(line));
    file->writeByte(14, 'Y');
    ASSERT_TRUE(file->readLine(line));
    EXPECT_EQ(line, "New=Yo ");
}

// The lock is on the file, not on one handle: a second handle of the same file is refused while
// the first holds the lock, and destroying the first handle releases it.
TEST_F(FileAccessTest, AKernelLockExcludesOtherOpenFilesUntilClosed)
{
    write("lock", "");
    auto first = m_files.open("C:\\lock", OpenMode::Append);
    const auto second = m_files.open("C:\\lock", OpenMode::Read);
    EXPECT_TRUE(first->tryLock());
    EXPECT_FALSE(second->tryLock());
    first.reset();
    EXPECT_TRUE(second->tryLock());
}

// A look at a lock takes none that outlasts it: whoever comes after it can still lock the file.
TEST_F(FileAccessTest, ALookAtALockSeesOnlyOtherHoldersAndLeavesNoLockBehind)
{
    // This runs once for a directory opened with Directory mode and once for a file opened for
    // Append. The tryLock right after the first look succeeds only if the look kept no lock of its
    // own. lockedElsewhere must then see the holder's lock, and see it gone once the holder is
    // destroyed.
    fs::create_directories(hostC("in"));
    for (const auto& [path, mode] :
         {std::pair{"C:\\in", OpenMode::Directory}, std::pair{"C:\\lock", OpenMode::Append}}) {
        write("lock", "");
        auto holder = m_files.open(path, mode);
        const auto look = m_files.open(path, mode);
        EXPECT_FALSE(look->lockedElsewhere()) << path;
        EXPECT_TRUE(holder->tryLock()) << path << ": the look gave its shared lock back";
        EXPECT_TRUE(look->lockedElsewhere()) << path;
        holder.reset();
        EXPECT_FALSE(look->lockedElsewhere()) << path;
        EXPECT_TRUE(m_files.open(path, mode)->tryLock()) << path;
    }
}

// Two opens of one directory by names differing in case share one lock. After the directory is
// renamed and a new one is made under the old name, the first handle still reports the moved
// directory's inode, and the new directory locks freely.
TEST_F(FileAccessTest, ADirectoryHeldOpenIsLockedAndKnownAfterItsPathNamesAnother)
{
    fs::create_directories(hostC("in"));
    write("file", "");
    auto first = m_files.open("C:\\in", OpenMode::Directory);
    const auto second = m_files.open("C:\\IN", OpenMode::Directory);
    EXPECT_TRUE(first->tryLock());
    EXPECT_FALSE(second->tryLock()) << "the lock is on the directory, not on a name";
    EXPECT_EQ(first->stat().inode, m_files.stat("C:\\in").inode);

    fs::rename(hostC("in"), hostC("old"));
    fs::create_directories(hostC("in"));
    EXPECT_EQ(first->stat().inode, m_files.stat("C:\\old").inode) << "the open directory went with its move";
    EXPECT_NE(first->stat().inode, m_files.stat("C:\\in").inode);
    EXPECT_TRUE(m_files.open("C:\\in", OpenMode::Directory)->tryLock()) << "the new directory is not locked";
    first.reset();
    EXPECT_TRUE(second->tryLock());

    // Directory mode on a regular file fails NotFound, the same as on a missing path.
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\file", OpenMode::Directory); }), FailureKind::NotFound);
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\missing", OpenMode::Directory); }),
              FailureKind::NotFound);
}

// Open files take numbers from the pool in m_files.fileNumbers(). Closing number 1 frees it for
// the next open, and a failed open keeps no number.
TEST_F(FileAccessTest, OpenFilesHoldTheLowestFreeNumber)
{
    write("a", "");
    auto one = m_files.open("C:\\a", OpenMode::Read);
    auto two = m_files.open("C:\\a", OpenMode::Read);
    EXPECT_EQ(one->number(), 1);
    EXPECT_EQ(two->number(), 2);
    one.reset();
    EXPECT_EQ(m_files.fileNumbers().lowestFree(), 1);
    EXPECT_EQ(m_files.open("C:\\a", OpenMode::Read)->number(), 1);
    EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\missing", OpenMode::Read); }), FailureKind::NotFound);
    EXPECT_EQ(m_files.fileNumbers().lowestFree(), 1);
}

TEST_F(FileAccessTest, SyncAndDirectoriesWork)
{
    // createDirectory refuses a name that exists in another case. "C:\\new\\x" reaches the New
    // directory through the case-blind lookup.
    m_files.createDirectory("C:\\New");
    EXPECT_TRUE(fs::is_directory(hostC("New")));
    EXPECT_EQ(failureKindOf([&] { m_files.createDirectory("C:\\new"); }), FailureKind::AlreadyExists);
    auto file = m_files.open("C:\\new\\x", OpenMode::Create);
    file->write("x");
    file->sync();
    EXPECT_EQ(read("New/x"), "x");
}

} // namespace

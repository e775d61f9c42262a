// What only Windows does to files, checked on its native calls (the build runs this file on Windows
// alone): sharing modes, names regardless of case in the file system itself, a current directory for
// each drive, and device names.
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "basics/name_match.h"
#include "file_system_fixture.h"

namespace fs = std::filesystem;
using platform::FailureKind;
using platform::OpenMode;
using testsupport::TempPrefix;

namespace {

using WindowsHostTest = FileSystemTest;

// A handle on a host file as another program holds it, with the sharing it allows.
HANDLE holdOpen(const std::string& hostPath, DWORD share)
{
    const std::wstring wide = fs::path(hostPath).wstring();
    return CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

TEST_F(WindowsHostTest, RenameOntoAnExistingFileFailsAndReplaceTakesItsPlace)
{
    write("new.txt", "new");
    write("bank", "old");
    // The system's own rename refuses an existing target, as rename() must.
    EXPECT_EQ(failureKindOf([&] { m_files.rename("C:\\new.txt", "C:\\bank"); }), FailureKind::AlreadyExists);
    EXPECT_EQ(read("bank"), "old");
    m_files.replace("C:\\new.txt", "C:\\bank");
    EXPECT_EQ(read("bank"), "new");
    EXPECT_FALSE(exists("new.txt"));
}

TEST_F(WindowsHostTest, ReplaceWaitsForAReaderThatLetsGoAndFailsOnOneThatDoesNot)
{
    write("new.txt", "new");
    write("bank", "old");
    // Unlike POSIX, Windows lets no file be replaced while it is open.
    {
        const std::unique_ptr<platform::File> reader = m_files.open("C:\\bank", OpenMode::Read);
        EXPECT_EQ(failureKindOf([&] { m_files.replace("C:\\new.txt", "C:\\bank"); }),
                  FailureKind::AccessDenied);
    }
    EXPECT_EQ(read("bank"), "old");
    std::unique_ptr<platform::File> reader = m_files.open("C:\\bank", OpenMode::Read);
    std::thread letGo([&] {
        Sleep(200);
        reader.reset();
    });
    m_files.replace("C:\\new.txt", "C:\\bank");
    letGo.join();
    EXPECT_EQ(read("bank"), "new");
}

TEST_F(WindowsHostTest, DeletingAFileThatAnotherProgramHoldsWithoutSharingDeleteIsRefused)
{
    struct Case
    {
        DWORD share;
        bool deleted;
    };
    for (const Case& held : {Case{FILE_SHARE_READ, false}, Case{FILE_SHARE_READ | FILE_SHARE_DELETE, true}}) {
        write("held.txt", "x");
        const HANDLE handle = holdOpen(hostC("held.txt"), held.share);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        if (held.deleted) {
            EXPECT_NO_THROW(m_files.remove("C:\\held.txt"));
        } else {
            EXPECT_EQ(failureKindOf([&] { m_files.remove("C:\\held.txt"); }), FailureKind::AccessDenied);
            EXPECT_TRUE(exists("held.txt"));
        }
        CloseHandle(handle);
        std::error_code ignored;
        fs::remove(hostC("held.txt"), ignored);
    }
}

TEST_F(WindowsHostTest, FilesOpenedHereLetOthersReadWriteAndDelete)
{
    write("shared.txt", "one");
    const std::unique_ptr<platform::File> writer = m_files.open("C:\\shared.txt", OpenMode::Append);
    writer->write("two");
    // Another program that asks for no sharing of its own still gets in for reading.
    const HANDLE reader = holdOpen(hostC("shared.txt"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(read("shared.txt"), "onetwo");
    EXPECT_NO_THROW(m_files.remove("C:\\shared.txt"));
}

TEST_F(WindowsHostTest, TheFileSystemItselfFindsNamesRegardlessOfCase)
{
    write("Data.TXT", "payload");
    std::string line;
    ASSERT_TRUE(m_files.open("C:\\DATA.txt", OpenMode::Read)->readLine(line));
    EXPECT_EQ(line, "payload");
    // A change of case alone is a rename of the entry, not a second file.
    m_files.rename("C:\\DATA.TXT", "C:\\data.txt");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_prefix.driveC()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"data.txt"});
}

TEST_F(WindowsHostTest, EachDriveKeepsItsCurrentDirectoryForDriveRelativePaths)
{
    fs::create_directories(m_prefix.prefix() + "/drive_d/Work");
    fs::create_directories(hostC("Tools"));
    platform::DriveMap drives(m_prefix.prefix(), platform::HostPathLookups::instance());
    drives.setCurrentDirectory("D:\\work");
    drives.setCurrentDirectory("C:\\Tools");
    EXPECT_EQ(drives.absolute("D:notes.txt"), "D:\\work\\notes.txt");
    EXPECT_EQ(drives.absolute("notes.txt"), "C:\\Tools\\notes.txt");
    EXPECT_EQ(drives.absolute("\\notes.txt"), "C:\\notes.txt");
    // The file system finds names regardless of case: the host path keeps the case given.
    EXPECT_TRUE(basics::equalsIgnoringCase(drives.toHost("D:notes.txt"),
                                           m_prefix.prefix() + "/drive_d/Work/notes.txt"));
}

TEST(WindowsDrives, WithoutAPrefixEachDriveIsItself)
{
    platform::DriveMap drives("", platform::HostPathLookups::instance());
    const std::vector<char> letters = drives.drives();
    ASSERT_NE(std::find(letters.begin(), letters.end(), 'C'), letters.end());
    EXPECT_EQ(drives.hostRoot('c'), "C:/");
    EXPECT_EQ(drives.toWindows("C:/"), "C:\\");
}

TEST_F(WindowsHostTest, DeviceNamesAreRefusedWhereverThePathPutsThem)
{
    fs::create_directories(hostC("dir"));
    for (const std::string path :
         {"C:\\dir\\CON", "C:\\dir\\nul", "C:\\dir\\aux.txt", "C:\\COM1\\x", "C:\\dir\\lpt9.log"}) {
        EXPECT_EQ(failureKindOf([&] { m_files.open(path, OpenMode::Create); }), FailureKind::InvalidArgument)
            << path;
        EXPECT_EQ(failureKindOf([&] { m_files.open(path, OpenMode::Read); }), FailureKind::InvalidArgument)
            << path;
    }
    // Names that only begin like a device are ordinary.
    for (const std::string name : {"CONSOLE.txt", "nullish", "COM10", "LPT0"})
        m_files.open("C:\\dir\\" + name, OpenMode::Create)->write(name);
    std::vector<std::string> names = m_files.listFiles("C:\\dir\\*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"COM10", "CONSOLE.txt", "LPT0", "nullish"}));
}

// A name that is not UTF-8 has no UTF-16 form: it is refused, never taken for the name with U+FFFD
// in its place.
TEST_F(WindowsHostTest, NamesThatAreNotUtf8AreRefusedRatherThanReplaced)
{
    fs::create_directories(hostC("dir"));
    const std::string replaced = "a\xEF\xBF\xBD.txt";
    m_files.open("C:\\dir\\" + replaced, OpenMode::Create)->write("the file with U+FFFD");
    for (const OpenMode mode : {OpenMode::Read, OpenMode::Create}) {
        EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\dir\\a\xFF.txt", mode); }),
                  FailureKind::InvalidArgument);
        EXPECT_EQ(failureKindOf([&] { m_files.open("C:\\dir\\b\xFF.txt", mode); }),
                  FailureKind::InvalidArgument);
    }
    EXPECT_EQ(failureKindOf([&] { m_files.remove("C:\\dir\\a\xFF.txt"); }), FailureKind::InvalidArgument);
    EXPECT_EQ(m_files.listFiles("C:\\dir\\*"), std::vector<std::string>{replaced});
}

TEST_F(WindowsHostTest, HiddenAndSystemFilesStayOutOfListings)
{
    for (const std::string name : {"plain.txt", "hidden.txt", "system.txt"})
        write(name, "x");
    SetFileAttributesW(fs::path(hostC("hidden.txt")).wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(fs::path(hostC("system.txt")).wstring().c_str(), FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(m_files.listFiles("C:\\*.txt"), std::vector<std::string>{"plain.txt"});
    EXPECT_TRUE(m_files.listFiles("C:\\hidden.txt").empty());
    // Hidden files still open and are replaced in place.
    m_files.open("C:\\hidden.txt", OpenMode::Create)->write("y");
    EXPECT_EQ(read("hidden.txt"), "y");
}

} // namespace

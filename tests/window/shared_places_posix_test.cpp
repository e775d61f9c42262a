// POSIX alone: which folders other users may write is told by POSIX's permission bits; on Windows the
// ACL of the user's profile decides.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/failure.h"
#include "tests/support/window_fixture.h"
#include "window/first_start.h"

namespace {

class SharedPlacesTest : public windowtest::WindowTest
{
};

// Requests and answers pass through the input directory and the folder beside it: where another user
// may write, the window does not start, and says which folder and why.
TEST_F(SharedPlacesTest, TheWindowRefusesAnInputDirectoryOrItsFolderThatAnotherUserMayWrite)
{
    writeCluster({"node-a"});
    write("MOX/Input/.keep", "");
    struct Case
    {
        const char* what;
        const char* folder; // under drive C:
        const char* said;
    };
    const Case cases[] = {
        {"the folder of the engine's files", "MOX", "The folder of the engine's files "},
        {"the input directory", "MOX/Input", "The input directory "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(window::refuseSharedPlaces(m_data));
        ::chmod(hostC(c.folder).c_str(), 0777);
        try {
            window::refuseSharedPlaces(m_data);
            ADD_FAILURE() << "a folder every user may write was taken";
        } catch (const platform::Failure& failure) {
            const std::string said = failure.what();
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_NE(said.find("may be written by every user (mode 0777)"), std::string::npos) << said;
        }
        ::chmod(hostC(c.folder).c_str(), 0700);
    }
}

// The window's log, its state and the requests it writes are the user's alone, whatever the umask
// the desktop started it with.
TEST_F(SharedPlacesTest, EveryFileTheWindowMakesIsTheUsersAlone)
{
    writeCluster({"node-a"});
    write("MOX/Input/.keep", "");
    const mode_t before = ::umask(0);
    startWindow();
    m_window->close();
    m_window.reset();
    ::umask(before);

    for (const char* made : {"Prog/MOXDESK.LOG", "Prog/MOXDESK.DAT", "MOX/Input/1"}) {
        struct stat status
        {
        };
        ASSERT_EQ(::stat(hostC(made).c_str(), &status), 0) << made;
        EXPECT_EQ(status.st_mode & 07777, 0600u) << made;
    }
}

} // namespace

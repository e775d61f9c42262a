#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QTest>

#include "tests/support/fault_file_system.h"
#include "tests/support/fifos.h"
#include "tests/support/host_helpers.h"
#include "tests/support/local_pane_fixture.h"
#include "window/dialogs.h"

namespace {

using testsupport::Call;
using testsupport::ShownBox;

constexpr int Yes = window::button::Yes;
constexpr int No = window::button::No;

const std::string OverwriteQuestion = "Are you sure you want to overwrite this local file??\r\n";

// The local pane over C:\work while another user who owns that folder plants links and swaps
// folders in it. The window works through a file system the test sees every call of. The user's own
// file victim.txt and folder outside/ stand beside drive C:, out of its reach.
class HostileFolderTest : public windowtest::LocalPaneFixture
{
  protected:
    HostileFolderTest()
    {
        write("work/a.txt", "alpha");
        write("work/b.log", "bravo");
        testsupport::TempPrefix::writeFile(victim(), "the user's own");
        testsupport::TempPrefix::writeFile(outside() + "/a.txt", "outside");
        m_drives.setCurrentDirectory("C:\\work");
    }

    void SetUp() override
    {
        if (!testsupport::linksAvailable())
            GTEST_SKIP() << testsupport::NoLinks;
    }

    void startOverTheSeam()
    {
        m_window = std::make_unique<window::Window>(
            m_data, platform::Services{m_drives, m_seam, m_clock, m_environment, m_processes}, m_dialogs);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    std::string victim() const { return m_prefix.root() + "/victim.txt"; }
    std::string outside() const { return m_prefix.root() + "/outside"; }

    // Puts a link to the victim in place of whatever stands at the path below C:.
    void plantLink(const std::string& relative) const
    {
        std::filesystem::remove(hostC(relative));
        if (!testsupport::makeLink(victim(), hostC(relative), false))
            throw std::runtime_error("Cannot link " + relative);
    }

    // Runs act once, just before the first of the calls given.
    void onceBefore(const std::vector<Call>& calls, std::function<void()> act)
    {
        auto pending = std::make_shared<std::function<void()>>(std::move(act));
        m_seam.before(calls, [pending](const testsupport::CallSeen&) {
            if (*pending)
                std::exchange(*pending, nullptr)();
        });
    }

    // The calls that put bytes into a file, whichever way the window copies.
    static std::vector<Call> writes() { return {Call::Copy, Call::Open, Call::TreeCreateNew}; }
    // The calls that delete, whichever way the window deletes.
    static std::vector<Call> deletions()
    {
        return {Call::Remove, Call::RemoveMatching, Call::TreeRemove, Call::TreeRemoveIfRegular};
    }

    // A failure box saying what could not be done, with a cause on a line of its own.
    static void expectFailureBox(const ShownBox& box, const std::string& what)
    {
        EXPECT_EQ(box.style, 16) << box.text;
        ASSERT_TRUE(box.text.starts_with(what + "\r\n")) << box.text;
        EXPECT_FALSE(box.text.substr(what.size() + 2).empty()) << "the cause";
    }

    testsupport::FaultFileSystem m_seam{m_files};
};

enum class Outcome {
    LinkReplaced, // the copy stands at the target as a file of its own
    LinkKept,     // the copy failed and said so; the link stands as it was
};

// The owner of C:\work makes the target of a copy a link to the user's own file, at the moment the
// window has looked and is about to write. Nothing is ever written through the link.
TEST_F(HostileFolderTest, ALinkPlantedAtTheTargetIsNeverWrittenThrough)
{
    enum class When { WhileAsked, BeforeTheWrite };
    const struct
    {
        const char* name;
        const char* target; // below C:\work
        When when;
        std::vector<int> answers;
        Outcome outcome;
    } cases[] = {
        {"a new name, linked before the write", "new.txt", When::BeforeTheWrite, {}, Outcome::LinkKept},
        {"an existing name, linked while asked", "b.log", When::WhileAsked, {Yes}, Outcome::LinkReplaced},
        {"an existing name, linked before the write",
         "b.log",
         When::BeforeTheWrite,
         {Yes},
         Outcome::LinkReplaced},
    };
    startOverTheSeam();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs = testsupport::FakeDialogs();
        write("work/b.log", "bravo");
        std::filesystem::remove(hostC("work/new.txt"));
        fileList()->refresh();
        clickFile("a.txt");
        const std::string target = "C:\\work\\" + std::string(c.target);
        type(target);
        const std::string relative = "work/" + std::string(c.target);
        if (c.when == When::WhileAsked)
            m_dialogs.whileNextShown([&] { plantLink(relative); });
        else
            onceBefore(writes(), [&] { plantLink(relative); });
        for (int answer : c.answers)
            m_dialogs.setNextAnswer(answer);

        click("LCopy");
        for (Call call : writes())
            m_seam.clear(call);

        EXPECT_EQ(testsupport::TempPrefix::readFile(victim()), "the user's own");
        std::vector<ShownBox> shown = m_dialogs.shown();
        if (!c.answers.empty()) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front(), (ShownBox{OverwriteQuestion + target, 20, "Are you sure?"}));
            shown.erase(shown.begin());
        }
        if (c.outcome == Outcome::LinkKept) {
            ASSERT_EQ(shown.size(), 1u);
            expectFailureBox(shown.front(),
                             "The local file \"C:\\work\\a.txt\" could not be copied to \"" + target + "\".");
            EXPECT_TRUE(testsupport::isLink(hostC(relative)));
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_FALSE(testsupport::isLink(hostC(relative)));
            EXPECT_EQ(read(relative), "alpha");
        }
        std::filesystem::remove(hostC(relative));
    }
}

// A copy answered Yes that fails half way leaves the file it was to replace as it was, and no partial
// copy beside it.
TEST_F(HostileFolderTest, ACopyThatFailsKeepsTheFileItWasToReplace)
{
    startOverTheSeam();
    write("work/b.log", "bravo");
    fileList()->refresh();
    clickFile("a.txt");
    type("C:\\work\\b.log");
    m_dialogs.setNextAnswer(Yes);
    m_seam.fail(Call::TreeWrite, platform::Failure(platform::FailureKind::Io, "the disk failed", EIO));

    click("LCopy");
    m_seam.clear(Call::TreeWrite);

    std::vector<ShownBox> shown = m_dialogs.shown();
    ASSERT_EQ(shown.size(), 2u);
    expectFailureBox(shown.back(), "The local file \"C:\\work\\a.txt\" could not be copied to \"C:\\work\\b.log\".");
    EXPECT_EQ(read("work/b.log"), "bravo");
    EXPECT_EQ(testsupport::namesIn(hostC("work")), (std::vector<std::string>{"a.txt", "b.log"}));
}

// A link standing at the target all along: the question names the link, and Yes replaces the link
// itself, never the file it leads to, nor makes the missing file it names.
TEST_F(HostileFolderTest, ALinkAtTheTargetIsAskedAboutAndReplacedItself)
{
    const struct
    {
        const char* name;
        bool victimThere;
        int answer;
        Outcome outcome;
    } cases[] = {
        {"answered Yes", true, Yes, Outcome::LinkReplaced},
        {"answered No", true, No, Outcome::LinkKept},
        {"to a missing file, answered Yes", false, Yes, Outcome::LinkReplaced},
    };
    startOverTheSeam();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs = testsupport::FakeDialogs();
        testsupport::TempPrefix::writeFile(victim(), "the user's own");
        if (!c.victimThere)
            std::filesystem::remove(victim());
        plantLink("work/note.txt");
        fileList()->refresh();
        clickFile("a.txt");
        type("C:\\work\\note.txt");
        m_dialogs.setNextAnswer(c.answer);

        click("LCopy");

        EXPECT_EQ(m_dialogs.shown(),
                  (std::vector<ShownBox>{{OverwriteQuestion + "C:\\work\\note.txt", 20, "Are you sure?"}}));
        EXPECT_EQ(testsupport::isLink(hostC("work/note.txt")), c.outcome == Outcome::LinkKept);
        if (c.outcome == Outcome::LinkReplaced) {
            EXPECT_EQ(read("work/note.txt"), "alpha");
        }
        if (c.victimThere) {
            EXPECT_EQ(testsupport::TempPrefix::readFile(victim()), "the user's own");
        } else {
            EXPECT_FALSE(testsupport::TempPrefix::fileExists(victim()));
        }
        std::filesystem::remove(hostC("work/note.txt"));
    }
}

// The owner swaps C:\work\d for a link to another folder after the window has looked at what to
// delete and before it deletes: nothing outside is deleted, and the user hears that nothing was.
TEST_F(HostileFolderTest, AFolderSwappedForALinkBeforeTheDeleteDeletesNothingOutside)
{
    startOverTheSeam();
    for (const char* typed : {"C:\\work\\d\\a.txt", "C:\\work\\d\\*.txt"}) {
        SCOPED_TRACE(typed);
        std::filesystem::remove_all(hostC("work/d.real"));
        write("work/d/a.txt", "inside");
        m_dialogs = testsupport::FakeDialogs();
        type(typed);
        m_dialogs.setNextAnswer(Yes);
        onceBefore(deletions(), [&] {
            std::filesystem::rename(hostC("work/d"), hostC("work/d.real"));
            if (!testsupport::makeLink(outside(), hostC("work/d"), true))
                throw std::runtime_error("Cannot link work/d");
        });

        click("LDelete");
        for (Call call : deletions())
            m_seam.clear(call);

        EXPECT_EQ(testsupport::TempPrefix::readFile(outside() + "/a.txt"), "outside");
        ASSERT_EQ(m_dialogs.shown().size(), 2u);
        expectFailureBox(m_dialogs.shown().back(),
                         "The local file \"" + std::string(typed) + "\" could not be deleted.");
        EXPECT_EQ(read("work/d.real/a.txt"), "inside");
        testsupport::removeLink(hostC("work/d"));
    }
}

// A link on the way to a file is never followed, not even one that leads to another folder of the
// same drive: each command refuses it in words and changes nothing there.
TEST_F(HostileFolderTest, ALinkOnTheWayIsRefused)
{
    write("other/x.txt", "x-ray");
    ASSERT_TRUE(testsupport::makeLink(hostC("other"), hostC("work/lnk"), true));
    const struct
    {
        const char* button;
        const char* typed;
        const char* failure;
    } cases[] = {
        {"LCopy", "C:\\work\\lnk\\new.txt",
         "The local file \"C:\\work\\a.txt\" could not be copied to \"C:\\work\\lnk\\new.txt\"."},
        {"LRename", "C:\\work\\lnk\\new.txt",
         "The local file \"C:\\work\\a.txt\" could not be renamed to \"C:\\work\\lnk\\new.txt\"."},
        {"LDelete", "C:\\work\\lnk\\x.txt", "The local file \"C:\\work\\lnk\\x.txt\" could not be deleted."},
        {"LDelete", "C:\\work\\lnk\\*.txt", "The local file \"C:\\work\\lnk\\*.txt\" could not be deleted."},
    };
    startOverTheSeam();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.typed);
        m_dialogs = testsupport::FakeDialogs();
        clickFile("a.txt");
        type(c.typed);
        m_dialogs.setNextAnswer(Yes); // for the question of a delete

        click(c.button);

        ASSERT_FALSE(m_dialogs.shown().empty());
        expectFailureBox(m_dialogs.shown().back(), c.failure);
        EXPECT_NE(m_dialogs.shown().back().text.find("symbolic link"), std::string::npos)
            << m_dialogs.shown().back().text;
        EXPECT_EQ(read("other/x.txt"), "x-ray");
        EXPECT_FALSE(exists("other/new.txt"));
        EXPECT_EQ(read("work/a.txt"), "alpha");
    }
}

// A FIFO swapped in for the file picked: the copy fails at once, saying why, where opening it would
// wait for a writer that never comes and freeze the window.
TEST_F(HostileFolderTest, AFifoAsTheSourceFailsAtOnce)
{
    startOverTheSeam();
    clickFile("a.txt");
    type("C:\\work\\new.txt");
    std::filesystem::remove(hostC("work/a.txt"));
    if (!testsupport::makeFifo(hostC("work/a.txt")))
        GTEST_SKIP() << testsupport::NoFifos;

    // Frees a window stuck in opening the FIFO, so that a failing test ends.
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::atomic<bool> released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!doneSignal.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) {
            released = true;
            testsupport::releaseFifoReader(hostC("work/a.txt"));
        }
    });
    click("LCopy");
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    doneSignal.notify_one();
    watchdog.join();

    EXPECT_FALSE(released) << "the window waited in opening the FIFO";
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    expectFailureBox(m_dialogs.shown().back(),
                     "The local file \"C:\\work\\a.txt\" could not be copied to \"C:\\work\\new.txt\".");
    EXPECT_NE(m_dialogs.shown().back().text.find("is not a regular file"), std::string::npos)
        << m_dialogs.shown().back().text;
    EXPECT_FALSE(onDisk("work/new.txt"));
}

} // namespace

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine_fixture.h"
#include "tests/support/file_modes_posix.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// "0640": bits as people write them, in what a failing test prints.
std::string octal(unsigned bits)
{
    char text[8];
    std::snprintf(text, sizeof text, "0%03o", bits);
    return text;
}

unsigned permissionsOf(const std::string& hostPath)
{
    return static_cast<unsigned>(fs::status(hostPath).permissions() & fs::perms::all);
}

void setPermissions(const std::string& hostPath, unsigned bits)
{
    fs::permissions(hostPath, static_cast<fs::perms>(bits), fs::perm_options::replace);
}

using testsupport::Umask;

// Beside node-a (a folder node), node-b on machine-b (drive C: in /srv/b/c), played by a folder.
class CopyPermissionsTest : public EngineTest
{
  public:
    CopyPermissionsTest()
    {
        m_remoteLink.addMachine("machine-b", hostC("machine-b"));
        write("mox/nodes/node-b", "Transport=sftp\r\nHost=machine-b\r\nUser=mox\r\n"
                                  "Known Hosts File=/home/mox/known_hosts\r\nDrive C=/srv/b/c\r\n");
        fs::create_directories(onB("in"));
        writeHost(nodeA("in/.keep"), "");
    }

    std::string onB(const std::string& relative) const { return hostC("machine-b/srv/b/c/" + relative); }

    // Copies request 1's file and gives the message it was answered with ("" for none).
    std::string copy(const std::string& fromNode, const std::string& fromPath, const std::string& toNode,
                     const std::string& toPath)
    {
        write("mox/ret", "");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromName", fromNode},
                      {"FromPath", fromPath},
                      {"ToName", toNode},
                      {"ToPath", toPath},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}});
        pass();
        return returnedValue("MSGBOX_Text");
    }
};

// As a plain copy does: the source's bits less the umask, whatever the target had before.
TEST_F(CopyPermissionsTest, ALocalCopyKeepsTheSourcesBitsLessTheUmask)
{
    const struct
    {
        unsigned source, umask, copied;
    } cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644},
        {0755, 022, 0755}, {0755, 027, 0750}, {0666, 077, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(octal(c.source) + " under umask " + octal(c.umask));
        const Umask mask(static_cast<mode_t>(c.umask));
        writeHost(nodeA("in/source.txt"), "private");
        setPermissions(nodeA("in/source.txt"), c.source);
        writeHost(nodeA("in/copy.txt"), "an older file open to all");
        setPermissions(nodeA("in/copy.txt"), 0666);

        EXPECT_EQ(copy("node-a", "C:\\in\\source.txt", "node-a", "C:\\in\\copy.txt"), "");
        EXPECT_EQ(readHost(nodeA("in/copy.txt")), "private");
        EXPECT_EQ(octal(permissionsOf(nodeA("in/copy.txt"))), octal(c.copied));
    }
}

// A download keeps the bits the machine lists for its file. The file staged for an upload stands in
// the user's private staging directory: a link to the node's file keeps that file's bits, a clone or a
// copy is the user's alone whatever the source's bits (the machine's side is the server's to decide).
TEST_F(CopyPermissionsTest, TransfersKeepPrivateFilesPrivate)
{
    const Umask mask(022);
    for (const unsigned bits : {0600u, 0644u}) {
        SCOPED_TRACE(octal(bits));
        writeHost(onB("in/report.txt"), "from the machine");
        setPermissions(onB("in/report.txt"), bits);
        fs::remove(nodeA("in/report.txt"));
        EXPECT_EQ(copy("node-b", "C:\\in\\report.txt", "node-a", "C:\\in\\report.txt"), "");
        EXPECT_EQ(readHost(nodeA("in/report.txt")), "from the machine");
        EXPECT_EQ(octal(permissionsOf(nodeA("in/report.txt"))), octal(bits)) << "downloaded";

        const struct
        {
            const char* what;
            bool linked;
            bool clonesRefused;
        } stagings[] = {
            {"staged by a link", true, false},
            {"staged by a clone where the host clones, else a copy", false, false},
            {"staged by a copy", false, true},
        };
        for (const auto& [what, linked, clonesRefused] : stagings) {
            SCOPED_TRACE(what);
            m_faultyFiles.refuseLinks(!linked);
            m_faultyFiles.refuseClones(clonesRefused);
            writeHost(nodeA("in/upload.txt"), "to the machine");
            setPermissions(nodeA("in/upload.txt"), bits);
            fs::remove(onB("in/upload.txt"));
            std::vector<std::string> staged;
            m_remoteLink.beforeCall = [&](const testsupport::FakeRemoteLink::Call& call) {
                if (call.name == "copy") {
                    staged.push_back(octal(permissionsOf(call.paths.front())));
                    staged.push_back(
                        octal(permissionsOf(fs::path(call.paths.front()).parent_path().string())));
                }
            };
            EXPECT_EQ(copy("node-a", "C:\\in\\upload.txt", "node-b", "C:\\in\\upload.txt"), "");
            m_remoteLink.beforeCall = nullptr;
            m_faultyFiles.refuseLinks(false);
            m_faultyFiles.refuseClones(false);
            EXPECT_EQ(readHost(onB("in/upload.txt")), "to the machine");
            EXPECT_EQ(staged, (std::vector<std::string>{linked ? octal(bits) : "0600", "0700"}))
                << "uploaded from the private staging directory";
        }
    }
}

// A folder made on a node's drive is the user's like any folder mkdir makes: 0777 less the umask,
// neither the engine's private 0700 nor bits the umask takes away.
TEST_F(CopyPermissionsTest, ANewFolderTakesAllBitsLessTheUmask)
{
    for (const unsigned umask : {022u, 077u, 002u, 0u}) {
        SCOPED_TRACE(octal(umask));
        const Umask mask(static_cast<mode_t>(umask));
        const std::string name = "made-" + octal(umask);
        write("mox/ret", "");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\in\\" + name},
                      {"moxAction", "Make_Directory"}});
        pass();
        ASSERT_EQ(returnedValue("MSGBOX_Text"), "");
        EXPECT_EQ(octal(permissionsOf(nodeA("in/" + name))), octal(0777u & ~umask));
    }
}

} // namespace
} // namespace enginetest

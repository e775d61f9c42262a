/*
 * Tests the host-key code of engine_link: fingerprints of fixed keys, the name a host and port get
 * in a known-hosts file, which keys are picked out of the scanning tool's output, live scans, and
 * the rewriting of the known-hosts file. Live scans run against a local SFTP server, against a
 * port nobody answers and against hosts that do not resolve or look like options. The clock a scan
 * is given decides how long it waits, which a fake clock makes visible. KnownHostsTest points
 * XDG_STATE_HOME at the fixture's C: drive, so the known-hosts file is created and checked under
 * the test's own directory tree.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "databank_fixture.h"
#include "engine_link/host_keys.h"
#include "platform/child_process.h"
#include "platform/loopback.h"
#include "tests/support/fake_services.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/sftp_server.h"

namespace {

namespace fs = std::filesystem;
using engine_link::HostKey;

// Keys made with ssh-keygen, and the fingerprints `ssh-keygen -l -E sha256` gave for them: base64
// without padding, with one "=" and with two.
const HostKey Ed25519{"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIOJahw0biNrTPN0q9z3KnmoGFpDp9tI3oSKZs1wvK3Qv"};
const HostKey Ecdsa{"ecdsa-sha2-nistp256",
                    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBNMGVcaeH/loWRRorAaOowCensN+WVeDTR4/"
                    "LtSDfU6q165NM4kRAM2VBPSK1TmkgzZ/rSorHnn8YWt/Mu/WuyU="};
const HostKey Rsa{"ssh-rsa",
                  "AAAAB3NzaC1yc2EAAAADAQABAAAAgQCqpXLRAoUZrv3avsWFiAYqHxBXT3hTtL6CEYmlDW+YzRfCU19nIg7x9z8"
                  "NOXml1tWA6kb799S+vvxKazSm4IkLh43AfGYJcmTtwkn+WKZoCfe7z+sMhPyRbXuIhYYaIwL0yWZ/"
                  "MRWZoVk5v+3D8u7j+mvkeaWBuWwdzwsuSWH3yQ=="};

// Each expected string is compared whole, so the "SHA256:" prefix and the base64 with no trailing
// "=" are part of what fingerprintOf must produce, whatever padding the key blob itself ends with.
TEST(HostKeyTest, FingerprintsAreOpenSshs)
{
    EXPECT_EQ(engine_link::fingerprintOf(Ed25519), "SHA256:Q95Otn18tG0DFhDc+hoIT5YaRVFS7BwuJebjdccyWqI");
    EXPECT_EQ(engine_link::fingerprintOf(Ecdsa), "SHA256:vxX9wwk+YRPh63h3ruxzX2N21DO7O3uqJfZq4nsX9r8");
    EXPECT_EQ(engine_link::fingerprintOf(Rsa), "SHA256:1mKDj3G3WI2Cgl9hciYuRTxZclTHvUlxfDGamaS/8xY");
}

TEST(HostKeyTest, KnownHostsNamesAMachineOffPort22InBrackets)
{
    // Port 22 gives the bare name; any other port gives "[host]:port", the same form the live scan
    // test later expects at the start of the pinned line.
    EXPECT_EQ(engine_link::knownHostsName("files.example.org", 22), "files.example.org");
    EXPECT_EQ(engine_link::knownHostsName("127.0.0.1", 2222), "[127.0.0.1]:2222");
}

// A line is taken only when it has a host field, is not a comment, decodes as whole base64 and
// names the same type as the one inside its blob. Duplicates collapse to one key, CR LF endings
// are accepted, and keys keep the order they were met in.
TEST(HostKeyTest, OnlyWellFormedKeysAreTakenFromTheToolsOutput)
{
    // A well-formed line for a bracketed host and port, reused by several cases below.
    const std::string ed = "[h]:2222 " + Ed25519.type + " " + Ed25519.blob;
    const struct
    {
        const char* what;
        std::string output;
        std::vector<HostKey> keys;
    } cases[] = {
        {"a key", ed + "\n", {Ed25519}},
        {"comments and complaints around keys, lines ended by CR LF",
         "# h:2222 SSH-2.0-OpenSSH_9.2p1\r\n" + ed + "\r\nwrite (h): Connection refused\r\n" + "h " +
             Rsa.type + " " + Rsa.blob + "\r\n",
         {Ed25519, Rsa}},
        {"a key met twice", ed + "\n" + ed + "\n", {Ed25519}},
        {"nothing", "", {}},
        {"a key whose type is not the one inside it", "h ssh-rsa " + Ed25519.blob + "\n", {}},
        {"no base64", "h ssh-ed25519 AAAA$$$$\n", {}},
        {"base64 cut short", "h ssh-ed25519 " + Ed25519.blob.substr(0, 40) + "\n", {}},
        {"too much padding", "h ssh-ed25519 AAAAC3Nz===\n", {}},
        {"a commented-out key", "# " + ed + "\n", {}},
        {"no name", Ed25519.type + " " + Ed25519.blob + "\n", {}},
    };
    // The streamed case name says which case failed, since all of them share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(engine_link::hostKeysIn(c.output), c.keys) << c.what;
}

// The scan against the test's own SSH server.
class HostKeyScanTest : public ::testing::Test
{
  protected:
    // If no server can be started the test is skipped, so every test body can use m_server without
    // a null check.
    void SetUp() override
    {
        m_server = testsupport::sftpServerIfPossible();
        if (!m_server)
            GTEST_SKIP() << testsupport::sftpSkipReason();
    }

    // What `ssh-keygen -l -E sha256` says of the server's pinned key: "256 SHA256:... name (ED25519)".
    std::string keygenListing() const
    {
        // Runs the real ssh-keygen on the file the server pinned, giving an independent
        // fingerprint to compare with fingerprintOf.
        platform::ChildProcess keygen({"ssh-keygen", "-l", "-E", "sha256", "-f", m_server->knownHosts()},
                                      platform::currentEnvironment());
        // A non-blocking EXPECT, so even after a timeout whatever output was gathered is still
        // returned and shown.
        EXPECT_TRUE(keygen.waitForEnd(std::chrono::seconds(30)));
        return keygen.takeOutput();
    }

    // The real clock, so these scans wait in real time for the server.
    platform::SystemClock m_clock;
    std::unique_ptr<testsupport::SftpServer> m_server;
};

TEST_F(HostKeyScanTest, TheServersKeyAndItsFingerprintAreRead)
{
    // run is the blocking form: it returns only once the scan has ended, with the keys and any
    // complaint.
    const engine_link::ScanOutcome outcome =
        engine_link::HostKeyScan::run(m_clock, "127.0.0.1", m_server->port());

    // ASSERT rather than EXPECT, so front() is never reached on an empty vector; the complaint is
    // shown when the count is wrong.
    ASSERT_EQ(outcome.keys.size(), 1U) << outcome.complaint;
    const HostKey& key = outcome.keys.front();
    EXPECT_EQ(key.type, "ssh-ed25519");
    // The pinned line is "[127.0.0.1]:PORT ssh-ed25519 AAAA...", written from the server's host key.
    EXPECT_EQ(testsupport::TempPrefix::readFile(m_server->knownHosts()),
              "[127.0.0.1]:" + std::to_string(m_server->port()) + " ssh-ed25519 " + key.blob + "\n");
    const std::string listing = keygenListing();
    // The blanks on both sides make the match a whole field of the listing rather than a piece of
    // a longer string.
    EXPECT_NE(listing.find(" " + engine_link::fingerprintOf(key) + " "), std::string::npos) << listing;
}

TEST_F(HostKeyScanTest, ABackgroundScanEndsWithTheSameKey)
{
    // Constructing the scan starts it in the background; finished() and outcome() are polled
    // afterwards.
    engine_link::HostKeyScan scan(m_clock, "127.0.0.1", m_server->port());
    EXPECT_TRUE(scan.outcome().keys.empty()) << "nothing before it has finished";
    // Up to 3000 pauses of 0.01 s each, about 30 seconds of clock time, ending early once the scan
    // reports finished.
    for (int look = 0; look < 3000 && !scan.finished(); ++look)
        m_clock.pause(0.01);

    ASSERT_TRUE(scan.finished());
    ASSERT_EQ(scan.outcome().keys.size(), 1U) << scan.outcome().complaint;
    // The background result must equal a fresh blocking run against the same server.
    EXPECT_EQ(scan.outcome().keys,
              engine_link::HostKeyScan::run(m_clock, "127.0.0.1", m_server->port()).keys);
}

TEST(HostKeyScanWithoutServer, AMachineThatDoesNotAnswerGivesNoKey)
{
    platform::SystemClock clock;
    // A port picked as free is then checked to refuse connections, so the scan meets a refusal
    // rather than a listener.
    const int port = platform::freeLoopbackPort();
    ASSERT_FALSE(platform::loopbackAccepts(port));

    EXPECT_EQ(engine_link::HostKeyScan::run(clock, "127.0.0.1", port).keys, std::vector<HostKey>{});
    // The ".invalid" name never resolves, so the failure comes from name lookup rather than from
    // the connection.
    const engine_link::ScanOutcome unknown = engine_link::HostKeyScan::run(clock, "no-such-host.invalid", 22);
    EXPECT_EQ(unknown.keys, std::vector<HostKey>{});
    EXPECT_NE(unknown.complaint.find("no-such-host.invalid"), std::string::npos) << unknown.complaint;
    // A newline anywhere in the complaint fails the test, so the complaint must hold a single
    // line.
    EXPECT_EQ(unknown.complaint.find('\n'), std::string::npos)
        << "each complaint once: " << unknown.complaint;
}

// A host starting with "-" must reach the tool as a host, never as an option. The marker file
// would only appear if the ProxyCommand had been run.
TEST(HostKeyScanWithoutServer, AHostThatLooksLikeAnOptionIsTakenForAHost)
{
    platform::SystemClock clock;
    // The process id keeps concurrent runs from sharing a marker; the remove drops one left over
    // from an earlier run.
    const fs::path marker = fs::temp_directory_path() / ("moxdesk-keyscan-" + std::to_string(::getpid()));
    fs::remove(marker);

    const engine_link::ScanOutcome outcome =
        engine_link::HostKeyScan::run(clock, "-oProxyCommand=touch " + marker.string(), 22);

    EXPECT_EQ(outcome.keys, std::vector<HostKey>{});
    EXPECT_FALSE(fs::exists(marker));
    // The complaint still quotes the host as it was given.
    EXPECT_NE(outcome.complaint.find("-oProxyCommand"), std::string::npos) << outcome.complaint;
}

// The scan's whole wait is spent on the clock it is given: on a test's clock, a machine that never
// answers is given up at once, and told as late, long before the tool's own timeout would end it.
TEST(HostKeyScanWithoutServer, AScanWaitsOnTheClockItIsGiven)
{
    // A machine that takes the connection and never says a word.
    const testsupport::LoopbackListener machine;
    // Real time is measured around both blocks to show that neither waited out the tool itself.
    const auto real = std::chrono::steady_clock::now();
    {
        // With this clock, the blocking scan must give up straight away and report the timeout in
        // its complaint.
        testsupport::FakeClock clock;
        const engine_link::ScanOutcome outcome =
            engine_link::HostKeyScan::run(clock, "127.0.0.1", machine.port());
        EXPECT_EQ(outcome.keys, std::vector<HostKey>{});
        EXPECT_NE(outcome.complaint.find("no answer within 20 seconds"), std::string::npos)
            << outcome.complaint;
    }
    {
        // A background scan given up and destroyed while the tool still waits.
        testsupport::FakeClock clock;
        engine_link::HostKeyScan scan(clock, "127.0.0.1", machine.port());
        EXPECT_FALSE(scan.finished());
        // Advancing the fake clock by LongestSeconds alone must be enough for the background scan
        // to count as finished.
        clock.advance(engine_link::HostKeyScan::LongestSeconds);
        EXPECT_TRUE(scan.finished());
        EXPECT_NE(scan.outcome().complaint.find("no answer within 20 seconds"), std::string::npos);
    }
    // Both blocks together must take less real time than the tool's own timeout. That includes
    // destroying the abandoned background scan at the end of the second block.
    EXPECT_LT(std::chrono::steady_clock::now() - real,
              std::chrono::seconds(engine_link::HostKeyScan::ToolTimeoutSeconds))
        << "real time was waited for";
}

// MOXDESK's known-hosts file in the state directory C:\State\moxdesk.
class KnownHostsTest : public DatabankFixture
{
  protected:
    // Set before any file name is computed, so the state directory resolves under the fixture's
    // C:\State.
    KnownHostsTest() { environment.setVariable("XDG_STATE_HOME", hostC("State")); }

    // file() gives the Windows form that saveHostKeys takes; hostFile() gives the host path that
    // stat and chmod need.
    std::string file() const { return engine_link::machinesKnownHostsFile(services); }
    std::string hostFile() const { return hostC("State/moxdesk/known_hosts"); }
    // Lists every entry of the state directory, so a temporary file left beside known_hosts would
    // show up.
    std::vector<std::string> namesInState() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(hostC("State/moxdesk")))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(KnownHostsTest, TheFileLivesInTheStateDirectory)
{
    // The directory is checked right after file() is called, so naming the file must leave its
    // directory in place.
    EXPECT_EQ(file(), "C:\\State\\moxdesk\\known_hosts");
    EXPECT_TRUE(fs::is_directory(hostC("State/moxdesk")));
}

TEST_F(KnownHostsTest, KeysReplaceTheLinesOfTheSameHostAndPortOnly)
{
    const std::string old = "[127.0.0.1]:2222 ssh-rsa " + Rsa.blob + "\n";
    const std::string keep = "127.0.0.1 ssh-rsa " + Rsa.blob +
                             "\n" // port 22
                             "[127.0.0.1]:2223 ssh-rsa " +
                             Rsa.blob +
                             "\n"                       // another port
                             "# a note of the user's\n" //
                             "[files.example.org]:2222 ssh-rsa " +
                             Rsa.blob + "\n";
    // The old file holds the replaced line first, the kept lines after it, then the comma-list and
    // @revoked lines that must also go.
    write("State/moxdesk/known_hosts", old + keep + "other,[127.0.0.1]:2222 " + Ecdsa.type + " " +
                                           Ecdsa.blob + "\n@revoked [127.0.0.1]:2222 ssh-rsa " + Rsa.blob +
                                           "\n");

    engine_link::saveHostKeys(services, file(), "127.0.0.1", 2222, {Ed25519, Ecdsa});

    // Kept lines stay in their order, and the new keys are appended at the end in the order they
    // were given.
    EXPECT_EQ(read("State/moxdesk/known_hosts"), keep + "[127.0.0.1]:2222 ssh-ed25519 " + Ed25519.blob +
                                                     "\n[127.0.0.1]:2222 " + Ecdsa.type + " " + Ecdsa.blob +
                                                     "\n");
    EXPECT_EQ(namesInState(), std::vector<std::string>{"known_hosts"}) << "nothing left aside";
}

// A new file is created with mode 0600. A file loosened to 0644 by hand comes back to 0600 once it
// is rewritten.
TEST_F(KnownHostsTest, ANewFileIsThisUsersAloneAndSoIsARewrittenOne)
{
    engine_link::saveHostKeys(services, file(), "files.example.org", 22, {Ed25519});
    EXPECT_EQ(read("State/moxdesk/known_hosts"), "files.example.org ssh-ed25519 " + Ed25519.blob + "\n");
    struct stat status = {};
    ASSERT_EQ(::stat(hostFile().c_str(), &status), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    EXPECT_EQ(status.st_mode & 0777, 0600U);

    ::chmod(hostFile().c_str(), 0644);
    // The stored name differs from the new one only in case, so the old line is replaced and the
    // new line uses the spelling just given.
    engine_link::saveHostKeys(services, file(), "Files.Example.org", 22, {Rsa});
    EXPECT_EQ(read("State/moxdesk/known_hosts"), "Files.Example.org ssh-rsa " + Rsa.blob + "\n")
        << "host names compared regardless of case, as OpenSSH does";
    ASSERT_EQ(::stat(hostFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
}

} // namespace

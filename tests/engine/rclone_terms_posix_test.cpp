/*
 * Checks the rclone-facing helpers of the engine: quoting of option values, the connection string
 * built for an SFTP machine, parsing of RFC 3339 times into whole epoch seconds, and the turning
 * of rclone's error texts and HTTP-like status into a RemoteFailure kind and a message. Each test
 * feeds fixed inputs and compares against exact results or required phrases, so a change to any
 * helper shows which input broke.
 */
#include <gtest/gtest.h>

#include "engine/rclone_terms.h"

namespace {

using Kind = engine::RemoteFailure::Kind;

TEST(RcloneTerms, EveryValueIsQuotedWithItsQuotesDoubled)
{
    // Every value is wrapped in double quotes and each inner quote is doubled, so a value holding
    // a quote, a comma or an equals sign cannot end the option early or add an option of its own.
    EXPECT_EQ(engine::rcloneQuoted("plain"), "\"plain\"");
    EXPECT_EQ(engine::rcloneQuoted("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(engine::rcloneQuoted("\",x=\"y"), "\"\"\",x=\"\"y\"");
    // An empty value still yields a pair of quotes rather than nothing.
    EXPECT_EQ(engine::rcloneQuoted(""), "\"\"");
}

TEST(RcloneTerms, AMachineWithoutAKeyFileUsesTheAgent)
{
    // The fields run name, host, port, user, key file and known-hosts file; the empty key file
    // here is what selects the agent.
    engine::RemoteMachine machine{"node-c", "example.org", 2222, "mox", "", "/k/known"};
    // The option order is fixed and the whole string is compared, so any reordering of options
    // fails this line.
    EXPECT_EQ(engine::sftpRoot(machine),
              ":sftp,known_hosts_file=\"/k/known\",key_use_agent=\"true\",host=\"example.org\","
              "port=\"2222\",user=\"mox\",shell_type=\"none\":/");
    // With a key file set, key_file appears between commas and no key_use_agent option remains.
    machine.keyFile = "/k/id";
    EXPECT_NE(engine::sftpRoot(machine).find(",key_file=\"/k/id\","), std::string::npos);
    EXPECT_EQ(engine::sftpRoot(machine).find("key_use_agent"), std::string::npos);
}

// All four spellings of the same instant give one count: 15:33:36+01:00 minus one hour and
// 10:03:36-04:30 plus four and a half hours both land on 14:33:36Z. Fractions are dropped, never
// rounded up, even at .999999999.
TEST(RcloneTerms, TimesReadAsSecondsSinceTheEpoch)
{
    const struct
    {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-12-13T14:33:36Z", 1797172416},
        {"2026-12-13T14:33:36.999999999Z", 1797172416},
        {"2026-12-13T15:33:36+01:00", 1797172416},
        {"2026-12-13T10:03:36.5-04:30", 1797172416},
        {"2000-02-29T00:00:00Z", 951782400},
        {"1969-12-31T23:59:59Z", -1},
    };
    // The streamed text names the failing case, since every row of the table runs through one
    // assertion.
    for (const auto& c : cases)
        EXPECT_EQ(engine::rcloneTimeSeconds(c.text), c.seconds) << c.text;
}

// Each text fails one rule: a missing time or zone, month 13, February 30 in a non-leap year, a
// dot without digits, trailing text, an offset without its colon, or a non-digit in the year.
TEST(RcloneTerms, TextsThatAreNoTimesAreRefused)
{
    for (const char* text : {"", "2026-12-13", "2026-12-13T14:33:36", "2026-13-01T00:00:00Z",
                             "2026-02-30T00:00:00Z", "2026-12-13T14:33:36.Z", "2026-12-13T14:33:36Zjunk",
                             "2026-12-13T14:33:36+0100", "x026-12-13T14:33:36Z"})
        EXPECT_THROW(engine::rcloneTimeSeconds(text), std::invalid_argument) << text;
}

// Each row pairs rclone's error text and status with the expected kind and a phrase the message
// must hold; the phrases use the machine's host, port, user, key file and known-hosts file.
TEST(RcloneTerms, ErrorsAreClassifiedAndToldInPlainWords)
{
    const engine::RemoteMachine machine{"node-c", "files.example", 2222, "mox", "/keys/id", "/keys/known"};
    const struct
    {
        const char* error;
        long status;
        Kind kind;
        const char* said;
    } cases[] = {
        {"couldn't connect SSH: dial tcp 10.0.0.9:2222: connect: connection refused", 500, Kind::Unreachable,
         "files.example port 2222 refused the connection"},
        {"couldn't connect SSH: dial tcp 10.0.0.9:22: connect: no route to host", 500, Kind::Unreachable,
         "cannot be reached"},
        {"couldn't connect SSH: dial tcp 10.0.0.9:22: i/o timeout", 500, Kind::Unreachable,
         "did not answer in time"},
        {"couldn't connect SSH: dial tcp: lookup files.example: no such host", 500, Kind::Unreachable,
         "host name files.example is unknown"},
        {"NewFs: couldn't connect SSH: ssh: handshake failed: ssh: unable to authenticate, attempted methods "
         "[none publickey], no supported methods remain",
         500, Kind::AuthenticationRefused, "refused the key for user mox"},
        {"couldn't connect SSH: ssh: handshake failed: knownhosts: key mismatch", 500, Kind::HostKeyMismatch,
         "does not match the one in the known-hosts file /keys/known"},
        {"couldn't connect SSH: ssh: handshake failed: knownhosts: key is unknown", 500,
         Kind::HostKeyMismatch, "is not in the known-hosts file /keys/known"},
        {"failed to read private key file: open /keys/id: no such file or directory", 500,
         Kind::KeyFileUnusable, "the key file /keys/id is missing or unreadable"},
        {"failed to read private key file: open /keys/id: permission denied", 500, Kind::KeyFileUnusable,
         "the key file /keys/id is missing or unreadable"},
        {"failed to parse private key file: ssh: this private key is passphrase protected", 500, Kind::Other,
         "the key file /keys/id is protected by a passphrase"},
        {"failed to parse private key file: ssh: no key found", 500, Kind::Other,
         "the key file /keys/id holds no private key"},
        {"couldn't connect to ssh-agent: SSH agent requested but SSH_AUTH_SOCK not-specified", 500,
         Kind::NoKeyOffered, "no key offered"},
        {"couldn't connect to ssh-agent: Error connecting to SSH_AUTH_SOCK: dial unix /run/agent: connect: "
         "connection refused",
         500, Kind::NoKeyOffered, "no SSH agent answers"},
        {"error in ListJSON: directory not found", 404, Kind::NotFound, "no such file or directory"},
        {"object not found", 404, Kind::NotFound, "no such file or directory"},
        {"Update Create failed: sftp: \"Permission Denied\" (SSH_FX_PERMISSION_DENIED)", 500, Kind::Other,
         "permission denied"},
        {"Update ReadFrom failed: write: no space left on device", 500, Kind::Other, "the disk is full"},
        {"", 404, Kind::NotFound, "no such file or directory"},
        {"Update Create failed: sftp: \"Failure\" (SSH_FX_FAILURE)", 500, Kind::Other,
         "the machine refused the operation"},
        {"Update ReadFrom failed: unexpected EOF", 500, Kind::Other, "the transfer failed (unexpected EOF)"},
    };
    // Every message must start with the node's name followed by a colon and a space, whatever its
    // kind.
    for (const auto& c : cases) {
        const engine::RemoteFailure failure = engine::rcloneFailure(machine, c.error, c.status);
        EXPECT_EQ(failure.kind(), c.kind) << c.error;
        const std::string said = failure.what();
        EXPECT_TRUE(said.starts_with("node-c: ")) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // rclone's own words are not shown for what a rule knows.
        if (c.kind != Kind::Other || std::string(c.said).starts_with("permission")) {
            EXPECT_EQ(said.find("couldn't"), std::string::npos) << said;
        }
    }
}

// The error has two layers, a 500-character cause and a colour escape, and the expected message
// keeps none of the layer names, no escape byte, and stays under 200 characters.
TEST(RcloneTerms, AnUnknownErrorShowsOnlyItsLastShortCause)
{
    const engine::RemoteMachine machine{"node-c", "h", 22, "u", "", "/k"};
    const std::string said =
        engine::rcloneFailure(machine, "first layer: second layer: " + std::string(500, 'x') + "\n\x1b[31m",
                              500)
            .what();
    EXPECT_EQ(said.find("layer"), std::string::npos);
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
    EXPECT_LT(said.size(), 200u);
}

} // namespace

/*
 * Checks the node-file helpers. nodeFileLines splits what the databank reader returns into lines,
 * and machineNodeFileLines and readMachineNodeFile write and read an sftp machine, whose round
 * trip must give back every field. driveOfKey takes the drive letter from a Drive key, and
 * nodeFileProblem gives one message naming the node for a bad file.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/node_file.h"

namespace {

using Lines = std::vector<std::string>;

// The databank reader ends lines at CR LF only; what it leaves of other line ends must still split.
TEST(NodeFileLinesTest, EveryLineEndPeopleWriteEndsALine)
{
    // One entry may hold several lines when the file used LF or CR alone; lines are split on
    // either and empty ones dropped, so an empty input gives no lines.
    const std::pair<Lines, Lines> cases[] = {
        {{"Transport=sftp", "Host=h"}, {"Transport=sftp", "Host=h"}}, // CR LF, as the reader split it
        {{"Transport=sftp\nHost=h\n"}, {"Transport=sftp", "Host=h"}}, // LF
        {{"Transport=sftp\rHost=h\r"}, {"Transport=sftp", "Host=h"}}, // CR
        {{"Transport=sftp\n\nHost=h"}, {"Transport=sftp", "Host=h"}}, // empty lines go
        {{"Transport=sftp\n", "Host=h\rUser=u"}, {"Transport=sftp", "Host=h", "User=u"}}, // mixed
        {{}, {}},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(protocol::nodeFileLines(given), expected);
}

TEST(MachineNodeFileTest, WhatIsWrittenReadsBackAsItWas)
{
    protocol::MachineNodeFile machine;
    machine.host = "files.example.org";
    machine.port = 2222;
    machine.user = "mox";
    machine.keyFile = "/home/mox/.ssh/id_ed25519";
    machine.knownHostsFile = "/home/mox/.local/state/moxdesk/known_hosts";
    machine.drives = {{'C', "/srv/mox/c"}, {'D', "/srv/mox/d"}};
    machine.transfersAtOnce = 6;
    const Lines lines = protocol::machineNodeFileLines(machine);
    EXPECT_EQ(lines.front(), "Transport=sftp");
    const auto read = protocol::readMachineNodeFile(lines);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->host, machine.host);
    EXPECT_EQ(read->port, machine.port);
    EXPECT_EQ(read->user, machine.user);
    EXPECT_EQ(read->keyFile, machine.keyFile);
    EXPECT_EQ(read->knownHostsFile, machine.knownHostsFile);
    EXPECT_EQ(read->drives, machine.drives);
    EXPECT_EQ(read->transfersAtOnce, 6);
}

TEST(MachineNodeFileTest, KeysMatchRegardlessOfCaseAndBlanksAndTheFirstEntryCounts)
{
    // The first Host wins over a later one. A Port that is no number falls back to DefaultSshPort,
    // a line without = is passed over, and a drive key gives an upper-case letter.
    const auto read = protocol::readMachineNodeFile(
        {" transport = SFTP ", "HOST=a", "host=b", "drive c = /c", "Port=x", "note without value"});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->host, "a");
    EXPECT_EQ(read->port, protocol::DefaultSshPort);
    EXPECT_EQ(read->drives.at('C'), "/c");
}

TEST(MachineNodeFileTest, ANodeFileWithoutTransportNamesNoMachine)
{
    // Drive keys alone, with no Transport, name no machine.
    EXPECT_FALSE(protocol::readMachineNodeFile({"Drive C=/srv/cluster/node-a/c"}));
}

TEST(NodeFileKeysTest, DriveKeysAreDriveAndALetter)
{
    // The key must be Drive, a blank and one letter after outer blanks are trimmed. The letter
    // comes back upper case; a digit, a missing blank or two letters give nothing.
    const std::pair<const char*, std::optional<char>> cases[] = {
        {"Drive C", 'C'},           {" drive z ", 'Z'},       {"DRIVE d", 'D'},
        {"Drive 1", std::nullopt},  {"DriveC", std::nullopt}, {"Drive CD", std::nullopt},
        {"Drives C", std::nullopt}, {"Drive", std::nullopt},
    };
    for (const auto& [key, drive] : cases)
        EXPECT_EQ(protocol::driveOfKey(key), drive) << key;
}

// The dialog and the engine check a node file alike; what the dialog writes is what the engine takes.
TEST(NodeFileProblemTest, WhatTheDialogWritesIsTakenAndEveryProblemNamesTheNodeFile)
{
    protocol::MachineNodeFile machine;
    machine.host = "files.example.org";
    machine.user = "mox";
    machine.knownHostsFile = "/home/mox/.local/state/moxdesk/known_hosts";
    machine.drives = {{'C', "/srv/mox/c"}};
    // What the writer produces must raise no problem, both with and without a key file.
    EXPECT_EQ(protocol::nodeFileProblem("node-x", protocol::machineNodeFileLines(machine)), std::nullopt);
    machine.keyFile = "/home/mox/.ssh/id_ed25519";
    EXPECT_EQ(protocol::nodeFileProblem("node-x", protocol::machineNodeFileLines(machine)), std::nullopt);

    const Lines good = protocol::machineNodeFileLines(machine);
    // Unknown keys are refused only once a Transport is given; a drive-only file may hold keys
    // such as Notes but no machine key like User. Secret-looking keys are found whatever their
    // case and inner blanks, and the message names the key as written.
    const std::pair<Lines, std::string> cases[] = {
        {{"Drive C=/srv/c", "Notes=a folder node's own"}, ""},
        {{"Drive C=/srv/c", "a line without a key", "Pass word=x"}, "gives a secret (Pass word)"},
        {{"Drive C=/srv/c", "Pw=x"}, "gives a secret (Pw)"},
        {{"Transport=sftp", "Key Pem=x"}, "gives a secret (Key Pem)"},
        {{"Transport=sftp", "api token=x"}, "gives a secret (api token)"},
        {{"Transport=sftp", "Client  SeCrEt=x"}, "gives a secret (Client  SeCrEt)"},
        {{"Transport=sftp", "p w d=x"}, "gives a secret (p w d)"},
        {{"Transport=sftp", "Key Passphrase=x"}, "gives a secret (Key Passphrase)"},
        {{"Drive C=/srv/c", "User=u"}, "names a machine but no Transport (sftp)"},
        {{"Transport=scp", "Host=h"}, "names the unknown Transport scp"},
        {{"Transport=sftp", "keyfile=/id", "Host=h"}, "gives the unknown key \"keyfile\""},
        {{"Transport=sftp", "=/id"}, "gives the unknown key \"\""},
        {{"Transport=sftp", "User=u", "Known Hosts File=/k"}, "names no Host"},
        {{"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Port=99999"},
         "gives the bad Port 99999"},
        {{"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Transfers At Once=33"},
         "gives the bad Transfers At Once 33 (a number from 1 to 32)"},
    };
    for (const auto& [lines, problem] : cases) {
        const auto found = protocol::nodeFileProblem("node-x", lines);
        // An empty expected problem means the lines must be accepted.
        if (problem.empty()) {
            EXPECT_EQ(found, std::nullopt) << lines.front();
            continue;
        }
        ASSERT_TRUE(found) << problem;
        // Every message begins with the node name, and none may repeat a value from the file, so
        // =/id must never appear.
        EXPECT_TRUE(found->starts_with("the node file of node-x ")) << *found;
        EXPECT_NE(found->find(problem), std::string::npos) << *found;
        EXPECT_EQ(found->find("=/id"), std::string::npos) << "values are not repeated: " << *found;
    }
}

} // namespace

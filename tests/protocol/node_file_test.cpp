#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/node_file.h"

namespace {

using Lines = std::vector<std::string>;

// The databank reader ends lines at CR LF only; what it leaves of other line ends must still split.
TEST(NodeFileLinesTest, EveryLineEndPeopleWriteEndsALine)
{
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
}

TEST(MachineNodeFileTest, KeysMatchRegardlessOfCaseAndBlanksAndTheFirstEntryCounts)
{
    const auto read = protocol::readMachineNodeFile(
        {" transport = SFTP ", "HOST=a", "host=b", "drive c = /c", "Port=x", "note without value"});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->host, "a");
    EXPECT_EQ(read->port, protocol::DefaultSshPort);
    EXPECT_EQ(read->drives.at('C'), "/c");
}

TEST(MachineNodeFileTest, ANodeFileWithoutTransportNamesNoMachine)
{
    EXPECT_FALSE(protocol::readMachineNodeFile({"Drive C=/srv/cluster/node-a/c"}));
}

} // namespace

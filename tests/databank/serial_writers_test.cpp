#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "databank/text.h"
#include "platform/failure.h"
#include "tests/support/fault_file_system.h"
#include "write_fixture.h"

namespace databanktest {
namespace {

using Values = std::vector<std::string>;

// The second writer's waits for the swap file run through in a few dozen looks rather than two
// thousand: each look costs milliseconds where creating and inspecting files is slow (under Wine).
constexpr double WaitStep = 0.1;

// Over inner: lets another writer in (between) at the worst moment of a read-modify-write of
// databank: the first time this writer opens a file for writing after it has read the databank or
// found it missing.
void letInBetween(testsupport::FaultFileSystem& files, platform::FileSystem& inner,
                  const std::string& databank, std::function<void()> between)
{
    auto databankRead = std::make_shared<bool>(false);
    files.before(
        testsupport::Call::ListFiles, [&inner, databank, databankRead](const testsupport::CallSeen& call) {
            *databankRead = *databankRead || (call.path == databank && inner.listFiles(databank).empty());
        });
    files.before(testsupport::Call::Open, [databank, databankRead, between = std::move(between)](
                                              const testsupport::CallSeen& call) mutable {
        if (call.mode == platform::OpenMode::Read) {
            *databankRead = *databankRead || call.path == databank;
        } else if (*databankRead && between) {
            auto once = std::move(between);
            between = nullptr;
            once();
        }
    });
}

// One change of the list File1, File2, ... of C:\Data\list.
struct Change
{
    enum Kind { Append, Remove, SimpleAdd } kind;
    std::string value;
    std::int32_t number = 0; // SimpleAdd's number

    void applyTo(databank::Data& data, const std::string& name) const
    {
        std::int32_t simpleNumber = number;
        switch (kind) {
        case Append:
            data.AppendSerial(name, "File", value);
            break;
        case Remove:
            data.RemoveSerial(name, "File", value);
            break;
        case SimpleAdd:
            data.SimpleAddSerial(name, "File", value, simpleNumber);
            break;
        }
    }
};

struct Interleaving
{
    const char* what;
    Values before; // {"-"}: no databank
    Change first;  // the writer interrupted between its read and its write
    Change second; // the writer that tries to get in between
    Values after;  // the list's values in any order
};

class SerialWritersTest : public WriteTest
{
  protected:
    const std::string m_name = "C:\\Data\\list";

    void fillList(const Values& values) const
    {
        if (values == Values{"-"}) {
            std::filesystem::remove(hostC("Data/list"));
            return;
        }
        std::string bytes = "Other=o\r\n";
        for (std::size_t k = 0; k < values.size(); ++k)
            bytes += "File" + std::to_string(k + 1) + "=" + values[k] + "\r\n";
        write("Data/list", bytes);
    }

    // The list's values (trimmed, as they are read), failing the test when a number is doubled or missing.
    Values listValues() const
    {
        std::map<std::int32_t, std::string> byNumber;
        const std::string bytes = read("Data/list");
        for (std::size_t start = 0; start < bytes.size();) {
            const auto end = bytes.find("\r\n", start);
            const std::string line = bytes.substr(start, end - start);
            start = end + 2;
            if (!line.starts_with("File"))
                continue;
            const auto equals = line.find('=');
            const std::int32_t number = std::stoi(line.substr(4, equals - 4));
            EXPECT_TRUE(byNumber.emplace(number, databank::trimBlanks(line.substr(equals + 1))).second)
                << "File" << number << " twice";
        }
        Values values;
        for (const auto& [number, value] : byNumber) {
            EXPECT_EQ(number, static_cast<std::int32_t>(values.size()) + 1) << "a gap before File" << number;
            values.push_back(value);
        }
        return values;
    }
};

// Another writer that comes between a writer's read of the list and its write either waits for it or
// is refused (Busy) and tries again afterwards; it never overwrites, doubles or leaves a gap.
TEST_F(SerialWritersTest, SecondWriterNeverComesBetweenTheReadAndTheWrite)
{
    using enum Change::Kind;
    const std::vector<Interleaving> cases = {
        {"append, append", {"x1", "x2"}, {Append, "a"}, {Append, "b"}, {"x1", "x2", "a", "b"}},
        {"append, remove", {"x1", "x2", "x3"}, {Append, "a"}, {Remove, "x1"}, {"x2", "x3", "a"}},
        {"remove, append", {"x1", "x2", "x3"}, {Remove, "x1"}, {Append, "b"}, {"x2", "x3", "b"}},
        {"remove, remove", {"x1", "x2", "x3"}, {Remove, "x1"}, {Remove, "x2"}, {"x3"}},
        {"remove of the last, append", {"x1", "x2"}, {Remove, "x2"}, {Append, "b"}, {"x1", "b"}},
        {"simple add, append", {"x1"}, {SimpleAdd, "a", 2}, {Append, "b"}, {"x1", "a", "b"}},
        {"append to a missing databank, append", {"-"}, {Append, "a"}, {Append, "b"}, {"a", "b"}},
    };
    for (const Interleaving& interleaving : cases) {
        SCOPED_TRACE(interleaving.what);
        fillList(interleaving.before);
        testsupport::FakeClock secondClock;
        secondClock.advanceOnEveryReading(WaitStep);
        databank::Data second({m_drives, m_files, secondClock, m_environment, m_processes});
        bool tried = false;
        bool refused = false;
        const auto secondWrites = [&] {
            tried = true;
            try {
                interleaving.second.applyTo(second, m_name);
            } catch (const platform::Failure& failure) {
                ASSERT_EQ(failure.kind(), platform::FailureKind::Busy) << failure.what();
                refused = true;
            }
        };
        testsupport::FaultFileSystem interleaved(m_files);
        letInBetween(interleaved, m_files, m_name, secondWrites);
        databank::Data first({m_drives, interleaved, m_clock, m_environment, m_processes});
        interleaving.first.applyTo(first, m_name);
        EXPECT_TRUE(tried) << "the second writer never came between";
        if (refused)
            interleaving.second.applyTo(second, m_name);

        Values values = listValues();
        Values expected = interleaving.after;
        std::ranges::sort(values);
        std::ranges::sort(expected);
        EXPECT_EQ(values, expected);
        for (const auto& entry : std::filesystem::directory_iterator(hostC("TEMP")))
            EXPECT_EQ(entry.path().filename(), ".keep") << "left behind";
    }
}

// A caller's own read-then-write under holdGuardWhile keeps every other writer out from its read to
// its last write, whichever way its writes go (in place, rewritten, appended); its own writes go
// through, and the others get in once the hold ends.
TEST_F(SerialWritersTest, WritesUnderAHeldGuardKeepOtherWritersOutUntilTheLast)
{
    write("Data/list", "Old=No\r\nFile1=a\r\n");
    testsupport::FakeClock secondClock;
    secondClock.advanceOnEveryReading(WaitStep);
    databank::Data second({m_drives, m_files, secondClock, m_environment, m_processes});
    const auto secondIsKeptOut = [&](const char* what) {
        try {
            second.Set(m_name, "Other", "o");
            ADD_FAILURE() << "the second writer came in after " << what;
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::Busy) << what << ": " << failure.what();
        }
    };

    m_data.holdGuardWhile(m_name, [&] {
        ASSERT_EQ(m_data.Query(m_name, "File1"), "a");
        secondIsKeptOut("the read");
        m_data.Set(m_name, "Old", "Ye");
        secondIsKeptOut("a write in place");
        m_data.Set(m_name, "Old", "Yes, and longer");
        secondIsKeptOut("a rewrite");
        m_data.Set(m_name, "New", "No");
        secondIsKeptOut("an append");
    });
    second.Set(m_name, "Other", "o");

    EXPECT_EQ(read("Data/list"), "File1=a\r\nOld=Yes, and longer\r\nNew=No\r\nOther=o\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(hostC("TEMP")))
        EXPECT_EQ(entry.path().filename(), ".keep") << "left behind";
}

} // namespace
} // namespace databanktest

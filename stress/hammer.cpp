// Two-process hammer: one process writes as MOXDESK does (Set, Query), one as the engine does
// (ReadLines, RewriteLines, Set), each its own counter, a shared counter by read-modify-write
// under a lock of their own, appends and in-place flags, and serial appends and removals on one
// shared list, on one databank, while four readers read it without pause. At the end every counter
// equals the operations done: no update is lost; the list holds exactly the values appended and not
// removed, no number twice and none missing; no reader ever saw a malformed line, a missing key or
// a counter going back.
// Arguments: operations per writer, seconds per writer.

#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "databank/text.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "stress/stress_support.h"

namespace {

using namespace stress;

constexpr const char* Databank = "C:\\Data\\hammer";
constexpr const char* DatabankFile = "Data/hammer";
constexpr const char* StopFile = "Data/stop";
constexpr int Readers = 4;
constexpr const char* ListPrefix = "sl";

// What a writer did, in the order it sends it at the end.
struct Done
{
    std::int64_t operations = 0, own = 0, shared = 0, appends = 0, lastFlag = 0, busy = 0;
    std::int64_t serialAppends = 0, serialRemovals = 0;
    // The writer's values in the shared list, appended and not removed, by their sequence number.
    std::vector<std::int64_t> listed;
};

void sendDone(const NumberPipe& pipe, const Done& done)
{
    for (const std::int64_t number : {done.operations, done.own, done.shared, done.appends, done.lastFlag,
                                      done.busy, done.serialAppends, done.serialRemovals})
        pipe.send(number);
    pipe.send(static_cast<std::int64_t>(done.listed.size()));
    for (const std::int64_t sequence : done.listed)
        pipe.send(sequence);
}

Done receiveDone(const NumberPipe& pipe)
{
    Done done;
    for (std::int64_t* field : {&done.operations, &done.own, &done.shared, &done.appends, &done.lastFlag,
                                &done.busy, &done.serialAppends, &done.serialRemovals})
        pipe.receive(*field);
    std::int64_t listed = 0;
    pipe.receive(listed);
    done.listed.resize(static_cast<std::size_t>(listed));
    for (std::int64_t& sequence : done.listed)
        pipe.receive(sequence);
    return done;
}

// The value a writer puts into the shared list with its sequence number.
std::string listValue(const std::string& tag, std::int64_t sequence)
{
    return tag + std::to_string(sequence);
}

std::int64_t numberIn(const std::string& text)
{
    return text.empty() ? -1 : std::stoll(text);
}

// The value of key among the lines, as the engine reads them.
std::string valueAmong(const std::vector<std::string>& lines, const std::string& key)
{
    for (const std::string& line : lines) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && databank::trimBlanks(line.substr(0, equals)) == key)
            return databank::trimBlanks(line.substr(equals + 1));
    }
    return {};
}

// Replaces key's line by key=value in one crash-safe rewrite, as the engine writes.
void rewriteKey(databank::Data& data, const std::string& key, const std::string& value)
{
    data.RewriteLines(Databank,
                      [&key](const std::string& line) {
                          const auto equals = line.find('=');
                          return equals == std::string::npos ||
                                 databank::trimBlanks(line.substr(0, equals)) != key;
                      },
                      {key + "=" + value});
}

// One writer: tag "M" writes as MOXDESK, "E" as the engine.
int write(const Site& site, const std::string& tag, const Scale& scale, const NumberPipe& report)
{
    platform::SystemClock clock;
    Library library(site, clock);
    databank::Data& data = library.data();
    const bool engine = tag == "E";
    std::mt19937 random(engine ? 2 : 1);
    Done done;
    std::int64_t listSequence = 0;
    while (scale.more(done.operations)) {
        const auto pick = random() % 12;
        try {
            if (pick < 4) {
                const std::string value = std::to_string(done.own + 1);
                if (engine)
                    rewriteKey(data, "count" + tag, value);
                else
                    data.Set(Databank, "count" + tag, value);
                ++done.own;
            } else if (pick < 6) {
                HostLock lock(site.host("Data/shared.lock"));
                if (engine) {
                    const auto lines = data.ReadLines(Databank);
                    rewriteKey(data, "shared", std::to_string(numberIn(valueAmong(lines, "shared")) + 1));
                } else {
                    data.Set(Databank, "shared",
                             std::to_string(numberIn(data.Query(Databank, "shared")) + 1));
                }
                ++done.shared;
            } else if (pick < 9) {
                data.Set(Databank, "flag" + tag, std::to_string((done.operations + 1) % 2));
                done.lastFlag = (done.operations + 1) % 2;
            } else if (pick >= 10) {
                // Removes one of its own values about as often as it appends, so the list stays short
                // and both kinds meet the other writer's.
                if (pick == 11 && !done.listed.empty()) {
                    const std::size_t which = random() % done.listed.size();
                    data.RemoveSerial(Databank, ListPrefix, listValue(tag, done.listed[which]));
                    done.listed.erase(done.listed.begin() + static_cast<std::ptrdiff_t>(which));
                    ++done.serialRemovals;
                } else {
                    data.AppendSerial(Databank, ListPrefix, listValue(tag, ++listSequence));
                    done.listed.push_back(listSequence);
                    ++done.serialAppends;
                }
            } else {
                const std::string key = "ap" + tag + std::to_string(done.appends + 1);
                if (engine)
                    data.RewriteLines(Databank, [](const std::string&) { return true; }, {key + "=x"});
                else
                    data.Set(Databank, key, "x");
                ++done.appends;
            }
            ++done.operations;
        } catch (const platform::Failure& failure) {
            if (failure.kind() != platform::FailureKind::Busy)
                throw;
            ++done.busy;
        }
    }
    sendDone(report, done);
    return 0;
}

// One reader: reads until the stop file appears; odd readers as MOXDESK (Query, with its caches),
// even ones as the engine (ReadLines). Sends reads, torn reads, missing keys and counters gone back.
int read(const Site& site, int reader, const NumberPipe& report)
{
    platform::SystemClock clock;
    Library library(site, clock);
    databank::Data& data = library.data();
    std::map<std::string, std::int64_t> last;
    std::int64_t reads = 0, torn = 0, missing = 0, back = 0;
    const auto note = [&](const std::string& kind, const std::string& text, std::int64_t& count) {
        if (++count <= 3)
            std::cout << "hammer reader " << reader << ": VIOLATION: " << kind << ": " << text << std::endl;
    };
    while (!site.exists(StopFile)) {
        std::map<std::string, std::string> seen;
        if (reader % 2 == 0) {
            const auto lines = data.ReadLines(Databank);
            for (const std::string& line : lines) {
                const auto equals = line.find('=');
                if (equals == std::string::npos || line.find('\n') != std::string::npos)
                    note("torn read", line, torn);
            }
            for (const std::string key : {"countM", "countE", "shared", "flagM", "flagE"})
                seen[key] = valueAmong(lines, key);
        } else {
            for (const std::string key : {"countM", "countE", "shared", "flagM", "flagE"})
                seen[key] = data.Query(Databank, key);
        }
        ++reads;
        for (const auto& [key, value] : seen) {
            if (value.empty()) {
                note("missing key", key, missing);
                continue;
            }
            if (key.starts_with("flag"))
                continue;
            const std::int64_t number = numberIn(value);
            if (number < last[key])
                note("counter went back", key + " " + std::to_string(last[key]) + " -> " + value, back);
            last[key] = number;
        }
    }
    for (const std::int64_t number : {reads, torn, missing, back})
        report.send(number);
    return 0;
}

// The shared list holds exactly the values the writers appended and did not remove, under the
// numbers 1 to its length, each once.
void checkList(const ParsedDatabank& parsed, const Done& doneM, const Done& doneE, Figures& figures)
{
    std::map<std::int64_t, int> numbers;
    std::multiset<std::string> found;
    for (const auto& [key, value] : parsed.entries) {
        if (!key.starts_with(ListPrefix))
            continue;
        ++numbers[std::stoll(key.substr(std::string(ListPrefix).size()))];
        found.insert(databank::trimBlanks(value));
    }
    std::int64_t doubled = 0;
    std::int64_t gaps = 0;
    std::int64_t expectedNumber = 1;
    for (const auto& [number, times] : numbers) {
        doubled += times - 1;
        gaps += number - expectedNumber;
        expectedNumber = number + 1;
    }
    std::multiset<std::string> expected;
    for (const auto& [tag, done] : {std::pair{"M", &doneM}, std::pair{"E", &doneE}}) {
        for (const std::int64_t sequence : done->listed)
            expected.insert(listValue(tag, sequence));
    }
    std::int64_t lost = 0;
    for (const std::string& value : expected)
        lost += found.contains(value) ? 0 : 1;
    std::int64_t unexpected = 0;
    for (const std::string& value : found)
        unexpected += expected.contains(value) ? 0 : 1;
    figures.add("list length", static_cast<std::int64_t>(found.size()));
    figures.add("list entries lost", lost);
    figures.add("list numbers doubled", doubled);
    figures.add("list numbers missing", gaps);
    figures.add("list values not expected", unexpected);
    if (lost + doubled + gaps + unexpected > 0 || found.size() != expected.size())
        figures.violation("the serial list holds " + std::to_string(found.size()) + " entries, expected " +
                          std::to_string(expected.size()));
}

} // namespace

int main(int argc, char** argv)
{
    const Scale scale = Scale::fromArguments(argc, argv, 2000);
    std::signal(SIGPIPE, SIG_IGN);
    Site site;
    site.write(DatabankFile, "seed=1\r\ncountM=0\r\ncountE=0\r\nshared=0\r\nflagM=0\r\nflagE=0\r\n");
    Figures figures("two-process hammer");

    NumberPipe readerReports;
    std::vector<pid_t> readers;
    for (int reader = 0; reader < Readers; ++reader)
        readers.push_back(forkChild([&, reader] { return read(site, reader, readerReports); }));
    NumberPipe writerM;
    NumberPipe writerE;
    const pid_t m = forkChild([&] { return write(site, "M", scale, writerM); });
    const pid_t e = forkChild([&] { return write(site, "E", scale, writerE); });
    const int statusM = waitChild(m);
    const int statusE = waitChild(e);
    site.write(StopFile, "");
    for (const pid_t reader : readers) {
        if (waitChild(reader) != 0)
            figures.violation("a reader failed");
    }
    if (statusM != 0 || statusE != 0) {
        figures.violation("a writer failed");
        return figures.finish();
    }
    const Done doneM = receiveDone(writerM);
    const Done doneE = receiveDone(writerE);
    for (int reader = 0; reader < Readers; ++reader) {
        std::int64_t reads = 0, torn = 0, missing = 0, back = 0;
        for (std::int64_t* field : {&reads, &torn, &missing, &back})
            readerReports.receive(*field);
        figures.add("reads", reads);
        figures.add("torn reads", torn);
        figures.add("missing reads", missing);
        figures.add("counters gone back", back);
        for (int k = 0; k < torn + missing + back; ++k)
            figures.violation("a reader saw a torn, missing or older value");
    }
    figures.add("operations M", doneM.operations);
    figures.add("operations E", doneE.operations);
    figures.add("shared increments", doneM.shared + doneE.shared);
    figures.add("Busy retries", doneM.busy + doneE.busy);
    figures.add("serial appends", doneM.serialAppends + doneE.serialAppends);
    figures.add("serial removals", doneM.serialRemovals + doneE.serialRemovals);

    const ParsedDatabank parsed = parseDatabank(site.read(DatabankFile));
    if (!parsed.fault.empty())
        figures.violation("the databank: " + parsed.fault);
    const auto expect = [&](const std::string& key, std::int64_t value) {
        if (parsed.value(key) != std::to_string(value))
            figures.violation(key + " is \"" + parsed.value(key) + "\", expected " + std::to_string(value));
    };
    expect("countM", doneM.own);
    expect("countE", doneE.own);
    expect("shared", doneM.shared + doneE.shared);
    figures.add("lost updates", doneM.shared + doneE.shared - numberIn(parsed.value("shared")));
    expect("flagM", doneM.lastFlag);
    expect("flagE", doneE.lastFlag);
    for (const auto& [tag, done] : {std::pair{"M", doneM}, std::pair{"E", doneE}}) {
        std::int64_t appended = 0;
        for (const auto& [key, value] : parsed.entries)
            appended += key.starts_with(std::string("ap") + tag) && value == "x" ? 1 : 0;
        if (appended != done.appends)
            figures.violation(std::to_string(appended) + " appends of " + tag + " found, " +
                              std::to_string(done.appends) + " done");
    }
    checkList(parsed, doneM, doneE, figures);
    return figures.finish();
}

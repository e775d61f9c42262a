/*
 * Watches the engine through the files it leaves, and turns what it finds into the status bar's
 * texts. EngineWatch::look reads the input directory from the databank and asks lockHolder who
 * holds the kernel locks. It has countWaiting count the request files and find the oldest write
 * time, and has answeredSinceLastLook compare those requests and the return databank's stat with
 * the previous look. The watch keeps state between looks: the requests and return stat last seen,
 * whether an engine was seen running, since when none runs, and whether one answers without locks.
 * So looks must come in turn from one EngineWatch, and every read in a look is guarded. The free
 * functions only format EngineState, listing places and progress as plain text.
 */
#include "engine_link/engine_status.h"

#include <algorithm>
#include <memory>

#include "databank/data.h"
#include "engine_link/guarding.h"
#include "platform/failure.h"
#include "basics/date_time_text.h"
#include "basics/windows_path.h"
#include "protocol/engine_files.h"
#include "protocol/location.h"

namespace engine_link {

namespace {

constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;

// Whether another process holds a kernel lock on the file or directory at path; a path that names
// nothing is locked by no one.
bool lockedElsewhere(platform::FileSystem& files, const std::string& path, platform::OpenMode mode)
{
    // Any Failure of the open, a missing path included, counts as unlocked; it is caught here, so
    // it never reaches a guard or a sink.
    std::unique_ptr<platform::File> file;
    try {
        file = files.open(path, mode);
    } catch (const platform::Failure&) {
        return false;
    }
    return file->lockedElsewhere();
}

// Adds an "s" unless count is exactly one: counted(0, "request") gives "0 requests", counted(1,
// "request") "1 request".
std::string counted(std::int64_t count, const std::string& thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string requestsWaiting(int count)
{
    return count == 0 ? "no request waiting" : counted(count, "request") + " waiting";
}

// The time of day alone when it is today, else with its date.
std::string momentText(const basics::DateTime& moment, const basics::DateTime& now)
{
    // Only year, month and day are compared, so a moment shortly before midnight shows its date a
    // few minutes later.
    const bool today = moment.year == now.year && moment.month == now.month && moment.day == now.day;
    return basics::dateTimeText(moment, today ? "hh:mm:ss" : "DD.MM.YYYY hh:mm:ss");
}

} // namespace

std::string durationText(std::int64_t seconds)
{
    // Every step truncates and never rounds: 3725 gives 3725 / 3600 = 1 h and 3725 / 60 % 60 = 62
    // % 60 = 2 min, so "1 h 2 min", and the 5 seconds are dropped.
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

EngineWatch::EngineWatch(databank::Data& data) : m_data(data) {}

EngineState EngineWatch::look()
{
    EngineState state;
    const auto inputDirectory = guardedRead([&] { return protocol::inputDirectory(m_data); });
    // With no input directory named, or none readable, the state stays all false and empty, and
    // the watch's remembered state is left as it was.
    if (!inputDirectory || inputDirectory->empty())
        return state;
    const LockHolder holder = lockHolder(*inputDirectory);
    state.running = holder == LockHolder::Engine;
    state.lockHeldElsewhere = holder == LockHolder::Other;
    // countWaiting writes waitingRequests and oldestWaitSeconds into state; the stats it returns
    // feed the comparison with the last look.
    const Waiting waiting = countWaiting(*inputDirectory, state);
    const bool answered = answeredSinceLastLook(waiting);
    // Answering sticks once seen, and holds while no lock is held and the oldest request has
    // waited at most UnansweredSeconds. A request waiting 11 s clears it; with nothing waiting,
    // value_or(0) keeps it.
    m_answering = holder == LockHolder::None && (answered || m_answering) &&
                  state.oldestWaitSeconds.value_or(0) <= UnansweredSeconds;
    state.answering = m_answering;
    if (state.running) {
        m_seenRunning = true;
        // Clearing the stop time lets the next look that finds the engine gone take a fresh one.
        m_stoppedSince.reset();
        return state;
    }
    // The stop time is fixed at the first look without an engine and kept after that: the clock's
    // now when an engine was seen running before, else the log's last change. When the log gives
    // nothing, the next look asks again.
    if (!m_stoppedSince)
        m_stoppedSince = m_seenRunning ? m_data.services().clock.now() : lastWordOfEngine(*inputDirectory);
    state.stoppedSince = m_stoppedSince;
    return state;
}

EngineWatch::LockHolder EngineWatch::lockHolder(const std::string& inputDirectory)
{
    platform::FileSystem& files = m_data.services().files;
    const std::string lockPath = protocol::besideInputDirectory(inputDirectory, protocol::EngineLockName);
    // The lock file counts as well, for engines that lock only that.
    const bool locked =
        guardedTest([&] { return lockedElsewhere(files, inputDirectory, platform::OpenMode::Directory); },
                    false) ||
        guardedTest([&] { return lockedElsewhere(files, lockPath, platform::OpenMode::Read); }, false);
    if (!locked)
        return LockHolder::None;
    // Only when a lock is found is the lock file asked whose it is.
    return protocol::lockHeldByAnotherProgram(files, lockPath) ? LockHolder::Other : LockHolder::Engine;
}

EngineWatch::Waiting EngineWatch::countWaiting(const std::string& inputDirectory, EngineState& state)
{
    platform::FileSystem& files = m_data.services().files;
    Waiting waiting;
    const auto names = guardedRead([&] { return files.listFiles(basics::joinText(inputDirectory, "*")); });
    if (!names)
        return waiting;
    std::optional<std::int64_t> oldest; // nanoseconds since the epoch
    for (const std::string& name : *names) {
        if (!protocol::isRequestName(name))
            continue;
        // A request the engine took between the listing and this look is no longer waiting: an answer,
        // not a failure.
        const auto stat = guardedRead([&] {
            // The outer optional is empty on a failed read and the inner one on a file already
            // gone; both skip the name without counting it.
            return platform::absentIfNotFound(
                [&] { return files.stat(basics::joinText(inputDirectory, name)); });
        });
        if (!stat || !*stat)
            continue;
        ++state.waitingRequests;
        const platform::FileStat& found = **stat;
        waiting.emplace(name, found);
        // The write time in nanoseconds since the epoch, so requests compare to the nanosecond: a
        // file stamped 100 s and 5 ns gives 100'000'000'005.
        const std::int64_t written = found.modifiedSeconds * NanosecondsPerSecond + found.modifiedNanoseconds;
        oldest = std::min(oldest.value_or(written), written);
    }
    if (oldest) {
        const std::int64_t waited = m_data.services().clock.nanosecondsSinceEpoch() - *oldest;
        // A stamp ahead of the clock would give a negative wait, which is held at 0; division
        // truncates, so 2.9 s waited shows as 2.
        state.oldestWaitSeconds = std::max<std::int64_t>(0, waited / NanosecondsPerSecond);
    }
    return waiting;
}

bool EngineWatch::answeredSinceLastLook(const Waiting& waiting)
{
    bool taken = false;
    for (const auto& [name, seen] : m_waitingSeen) {
        const auto now = waiting.find(name);
        // A request counts as taken when a name seen at the last look is gone now, or the file
        // under that name has another inode.
        taken = taken || now == waiting.end() || now->second.inode != seen.inode;
    }
    const auto returnFile = guardedRead([&] { return protocol::returnDatabank(m_data); });
    std::optional<platform::FileStat> returnStat;
    // No return databank, or a stat that fails, leaves returnStat empty, and an empty returnStat
    // never counts as answered.
    if (returnFile && !returnFile->empty())
        returnStat = guardedRead([&] {
                         return m_data.services().files.ordinaryFileStat(*returnFile);
                     }).value_or(std::nullopt);
    // A request the window took back (a cancel) leaves the return databank as it was.
    const bool answered = taken && returnStat && returnStat != m_returnSeen;
    // Both are kept on every look, so a change is measured only against the look just before; the
    // first look has nothing seen and never reports answered.
    m_waitingSeen = waiting;
    m_returnSeen = returnStat;
    return answered;
}

std::optional<basics::DateTime> EngineWatch::lastWordOfEngine(const std::string& inputDirectory)
{
    platform::FileSystem& files = m_data.services().files;
    const auto stat = guardedRead([&] {
        return files.ordinaryFileStat(
            protocol::besideInputDirectory(inputDirectory, protocol::EngineLogName));
    });
    if (!stat || !*stat)
        return std::nullopt;
    // Only the whole seconds of the log's change are used, turned into local time.
    return platform::localDateTime((*stat)->modifiedSeconds);
}

std::string engineStatusText(const EngineState& state, const basics::DateTime& now, bool requestJustWritten)
{
    // A running or answering engine only shows how busy it is; the stop time and
    // requestJustWritten are not used then.
    if (state.running || state.answering) {
        const std::string serving = state.running ? "Engine running" : "Engine answering";
        if (state.waitingRequests == 0)
            return serving;
        return serving + ", busy: " + requestsWaiting(state.waitingRequests) + ", the oldest for " +
               durationText(state.oldestWaitSeconds.value_or(0));
    }
    if (state.lockHeldElsewhere)
        return "Engine not running: another program holds the engine's lock, so no engine can start; " +
               requestsWaiting(state.waitingRequests);
    std::string text = "Engine not running";
    if (state.stoppedSince)
        text += " since " + momentText(*state.stoppedSince, now);
    if (requestJustWritten)
        text += ": the request waits until an engine starts";
    return text + "; " + requestsWaiting(state.waitingRequests);
}

std::string listingPlaceText(const std::string& node, const std::string& directory)
{
    // An empty directory means nothing is shown yet, whatever node holds; an empty node drops the
    // " on " part.
    if (directory.empty())
        return "No listing shown yet";
    return node.empty() ? "Showing " + directory : "Showing " + directory + " on " + node;
}

std::string awaitedListingText(const std::string& node)
{
    return "Waiting for the listing of " + node + "\u2026";
}

std::string missingListingText(const std::string& node)
{
    return "No listing of " + node + ": the engine answered with a message";
}

std::string flagNotSetText(const std::string& flag, const std::string& returnFile, const std::string& cause)
{
    return "The flag " + flag + " could not be set in " + returnFile + ": " + cause;
}

std::string fillProgressText(std::int64_t shown, std::int64_t total)
{
    // UnknownTotal (-1) shows only the count so far. Otherwise (40, 100) gives "listing… 40 of
    // 100", and (100, 100) or more gives the empty text.
    if (total == UnknownTotal)
        return "listing\u2026 " + std::to_string(shown);
    if (shown >= total)
        return "";
    return "listing\u2026 " + std::to_string(shown) + " of " + std::to_string(total);
}

} // namespace engine_link

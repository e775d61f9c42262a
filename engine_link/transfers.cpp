/*
 * Turns the engine's request states into the text of the status bar and the Transfers window, and
 * links the window to the engine's files. TransferLink reads the states file beside the input
 * directory only when its file metadata has changed, and cancels a request by removing its spool
 * file and writing its id to the cancel databank. FinishWatch compares each reading with the one
 * before to pick out requests that have newly finished. The free functions format one request
 * state at a time.
 */
#include "engine_link/transfers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basics/name_match.h"
#include "basics/windows_path.h"
#include "databank/data.h"
#include "engine_link/engine_status.h"
#include "engine_link/guarding.h"
#include "platform/failure.h"
#include "protocol/engine_files.h"
#include "protocol/location.h"
#include "protocol/request.h"

namespace engine_link {

namespace {

// Rounds to one decimal, so 12.345 gives "12.3".
std::string oneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The figure in the largest unit that leaves it at least 1, with one decimal from KB on.
std::string inUnits(double value, const char* unit)
{
    // Units step by 1000, not 1024. A figure below 1000 is rounded to a whole number, so 850 gives
    // "850 B".
    if (value < 1000)
        return std::to_string(static_cast<std::uint64_t>(std::lround(value))) + " " + unit;
    // Example: 12345 divided by 1e3 is 12.345, which gives "12.3 KB". 4.5e9 passes both prefixes
    // (4.5e6, then 4500) and falls through to "4.5 GB".
    for (const char* prefix : {"K", "M"}) {
        value /= 1e3;
        if (value < 1000)
            return oneDecimal(value) + " " + prefix + unit;
    }
    return oneDecimal(value / 1e3) + " G" + unit;
}

// What came of a job's files: "8 copied, 2 skipped", the first conflicts by name.
std::string jobCounts(const protocol::JobOutcome& job)
{
    std::string text;
    // Zero counts are left out, and ", " goes only between parts, so the order of the calls below
    // is the order of the text.
    const auto add = [&](std::uint64_t count, const std::string& what) {
        if (count != 0)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(job.copied, "copied");
    add(job.identical, "identical");
    add(job.skipped, "skipped");
    add(job.refused, "refused");
    add(job.failed, "failed");
    add(job.leftOut, "left out");
    // With 3 conflicts but two names known (a, b), this gives "3 targets differ (a, b, …)". The
    // ellipsis marks the conflicts that have no name.
    if (job.conflicts != 0) {
        std::string names;
        for (const std::string& name : job.firstConflicts)
            names += (names.empty() ? "" : ", ") + name;
        if (job.conflicts > job.firstConflicts.size())
            names += names.empty() ? "…" : ", …";
        add(job.conflicts, (job.conflicts == 1 ? "target differs (" : "targets differ (") + names + ")");
    }
    // Reached when every count is zero.
    return text.empty() ? "no file to copy" : text;
}

} // namespace

TransferLink::TransferLink(databank::Data& data) : m_data(data) {}

std::string TransferLink::besideInput(const char* name)
{
    // An input directory that is not named gives an empty path, which each caller takes as
    // "nothing there".
    const std::string input = protocol::inputDirectory(m_data);
    if (input.empty())
        return "";
    return protocol::besideInputDirectory(m_data.services().drives.absolute(input), name);
}

std::optional<protocol::RequestStates> TransferLink::readIfChanged()
{
    std::optional<protocol::RequestStates> states;
    guarded([&] {
        const std::string path = besideInput(protocol::EngineStatesName);
        if (path.empty())
            return;
        platform::FileSystem& files = m_data.services().files;
        const std::optional<platform::FileStat> stat = files.ordinaryFileStat(path);
        // Only a reading taken once the file's times had settled vouches for what follows it.
        if (!stat || stat == m_readStat)
            return;
        states = protocol::readStates(m_data, path);
        // The stat is kept only once the file's times have settled. Otherwise the next poll reads
        // the file again even when its stat looks the same.
        m_readStat = files.timesSettled(*stat) ? stat : std::nullopt;
    });
    return states;
}

void TransferLink::cancel(const protocol::RequestState& request)
{
    // Only a waiting request whose spool number is a request file name can still be taken out. The
    // removal is guarded, so a failure there does not stop the cancel from being written below.
    if (request.phase == protocol::RequestPhase::Waiting && protocol::isRequestName(request.spoolNumber)) {
        guarded([&] {
            const std::string input = protocol::inputDirectory(m_data);
            const std::string path =
                (basics::WindowsPath(m_data.services().drives.absolute(input)) / request.spoolNumber).text();
            // The spool reuses numbers, so the file is removed only when it still holds this
            // request.
            if (fileHolds(path, request))
                m_data.services().files.remove(path);
        });
    }
    // The cancel is written whether or not a file was removed, in case the engine has already
    // picked the request up.
    const std::string cancels = besideInput(protocol::EngineCancelName);
    if (cancels.empty())
        throw platform::Failure(platform::FailureKind::NotFound,
                                std::string("the location databank names no input directory (") +
                                    protocol::location_key::Input + ")");
    protocol::requestCancel(m_data, cancels, request.id);
}

bool TransferLink::fileHolds(const std::string& path, const protocol::RequestState& request)
{
    const protocol::ParsedRequest parsed = protocol::readRequest(m_data, path);
    // A file that cannot be fully parsed is taken as holding some other request, so it is left in
    // place.
    if (parsed.state != protocol::ParsedRequest::State::Complete)
        return false;
    const protocol::Request& held = parsed.request;
    // A missing optional field compares as an empty string, matching the states' empty fields. The
    // request's toName is compared with the state's toNode.
    return protocol::actionName(held.action) == request.action &&
           held.toPath.value_or("") == request.toPath && held.fromPath.value_or("") == request.fromPath &&
           held.toName.value_or("") == request.toNode;
}

std::vector<protocol::RequestState>
FinishWatch::newlyFinished(const std::optional<protocol::RequestStates>& reading)
{
    std::vector<protocol::RequestState> finished;
    // The first call fixes the id from which requests count as new. A first reading of nothing
    // gives 0, so every id counts as new.
    if (!m_looked) {
        m_looked = true;
        m_firstNew = reading ? reading->nextId : 0;
    }
    if (!reading)
        return finished;
    std::set<std::uint64_t> seen;
    std::set<std::uint64_t> unfinished;
    // A finished request is news when the reading before saw it unfinished, or when it is new and
    // was not in the reading before. So one already seen finished is never reported twice.
    for (const protocol::RequestState& request : reading->requests) {
        seen.insert(request.id);
        if (!protocol::isFinished(request.phase))
            unfinished.insert(request.id);
        else if (m_unfinished.contains(request.id) ||
                 (!m_seen.contains(request.id) && request.id >= m_firstNew))
            finished.push_back(request);
    }
    // Both sets are replaced only when there is a reading. An empty poll returns above and keeps
    // the memory of the last reading.
    m_seen = std::move(seen);
    m_unfinished = std::move(unfinished);
    std::sort(finished.begin(), finished.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return finished;
}

std::string finishedText(const protocol::RequestState& request, const std::string& localNode)
{
    std::string kind = request.action;
    if (request.action == protocol::actionName(protocol::Action::Copy)) {
        // A copy whose source and target lie on one node is a duplicate, even when that node is
        // the local one. Node names are compared ignoring case.
        if (basics::equalsIgnoringCase(request.fromNode, request.toNode))
            kind = "Duplicate";
        else if (basics::equalsIgnoringCase(request.toNode, localNode))
            kind = "Download";
        else if (basics::equalsIgnoringCase(request.fromNode, localNode))
            kind = "Upload";
    }
    const std::string& path = request.fromPath.empty() ? request.toPath : request.fromPath;
    // Any phase other than Done or Failed reads as cancelled. Callers pass only finished requests.
    const char* outcome = request.phase == protocol::RequestPhase::Done     ? "finished"
                          : request.phase == protocol::RequestPhase::Failed ? "failed"
                                                                            : "cancelled";
    return kind + " of " + std::string(basics::nameText(path)) + " " + outcome;
}

bool isTransfer(const protocol::RequestState& request)
{
    return request.action != protocol::actionName(protocol::Action::CallDirectory);
}

std::string locationText(const std::string& node, const std::string& path)
{
    return node.empty() ? path : path + " on " + node;
}

std::string bytesText(std::uint64_t bytes)
{
    return inUnits(static_cast<double>(bytes), "B");
}

std::string speedText(double bytesPerSecond)
{
    return bytesPerSecond <= 0 ? "" : inUnits(bytesPerSecond, "B/s");
}

std::string timeLeftText(std::uint64_t done, std::uint64_t total, double bytesPerSecond)
{
    // When done exceeds total, the unsigned difference below would wrap, so no time is given.
    // Example: 10 bytes left at 3 B/s rounds up to 4 s.
    if (bytesPerSecond <= 0 || total < done)
        return "";
    return durationText(
        static_cast<std::uint64_t>(std::ceil(static_cast<double>(total - done) / bytesPerSecond)));
}

std::string outcomeText(const protocol::RequestState& request)
{
    const std::string phase = protocol::phaseName(request.phase);
    // A failure with no reason is shown as the bare phase name.
    const bool failed = request.phase == protocol::RequestPhase::Failed && !request.reason.empty();
    // A nonzero file total marks a job. Its details are empty when neither the byte total nor the
    // current file is known.
    if (request.phase == protocol::RequestPhase::Running && request.filesTotal != 0) {
        std::string details;
        if (request.bytesTotal != 0)
            details = bytesText(request.bytesDone) + " of " + bytesText(request.bytesTotal);
        if (!request.currentFile.empty())
            details += (details.empty() ? "now " : ", now ") + request.currentFile;
        return details.empty() ? phase : phase + ": " + details;
    }
    if (protocol::isFinished(request.phase) && request.job) {
        // The engine's reason names the first failures; the counts say what came of the rest.
        const std::string text = phase + ": " + jobCounts(*request.job);
        return failed ? text + ". " + request.reason : text;
    }
    return failed ? phase + ": " + request.reason : phase;
}

int percentDone(const protocol::RequestState& request)
{
    if (request.phase == protocol::RequestPhase::Done)
        return 100;
    if (request.phase != protocol::RequestPhase::Running || request.bytesTotal == 0)
        return 0;
    // Integer division rounds down, so 999 of 1000 bytes gives 99, and the cap keeps a byte count
    // above its total at 100.
    return static_cast<int>(std::min<std::uint64_t>(100, request.bytesDone * 100 / request.bytesTotal));
}

std::string progressText(const protocol::RequestState& request)
{
    const std::string percent = std::to_string(percentDone(request)) + "%";
    // The file counts appear only for a running job. Every other request shows the percentage
    // alone.
    if (request.phase != protocol::RequestPhase::Running || request.filesTotal == 0)
        return percent;
    return std::to_string(request.filesDone) + " of " + std::to_string(request.filesTotal) + " files, " +
           percent;
}

bool isCancellable(const protocol::RequestState& request)
{
    return request.phase == protocol::RequestPhase::Waiting ||
           request.phase == protocol::RequestPhase::Running;
}

} // namespace engine_link

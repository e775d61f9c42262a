/*
 * Writes the list of request states as key=value lines and reads it back, and keeps a separate
 * list of cancel entries. statesLines writes NextId first, then for each request an Id line that
 * opens its block and its fields, with progress only while Running and job results only once
 * finished. parseStates rebuilds the list from such lines and keeps a block only when it names a
 * known phase. writeStates replaces the whole databank through RewriteLines, and the cancel
 * functions append, read and drop cancel entries by id. targetExistsText and
 * refusedForExistingTarget share one ending, so a refusal written as a reason can be recognised
 * again.
 */
#include "protocol/request_states.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "databank/data.h"
#include "databank/text.h"
#include "protocol/return_databank.h"

namespace protocol {

namespace {

struct PhaseName
{
    RequestPhase phase;
    const char* name;
};

// The name written for each phase, also read back regardless of case.
constexpr PhaseName PhaseNames[] = {
    {RequestPhase::Waiting, "Waiting"}, {RequestPhase::Running, "Running"},     {RequestPhase::Done, "Done"},
    {RequestPhase::Failed, "Failed"},   {RequestPhase::Cancelled, "Cancelled"},
};

// A line split at its first "=": the key trimmed, the value as written (a path may end in a blank).
struct Entry
{
    std::string key;
    std::string value;
};

std::optional<Entry> entryOf(const std::string& line)
{
    // Split at the first "=" only, so a value may itself hold "="; a line without one gives
    // nothing and callers skip it.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    return Entry{databank::trimBlanks(line.substr(0, equals)), line.substr(equals + 1)};
}

std::optional<std::uint64_t> numberOf(const std::string& text)
{
    const std::string trimmed = databank::trimBlanks(text);
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
    // Rejects empty text, anything left over after the digits and numbers beyond 64 bits; e.g. "
    // 42 " gives 42, but "4x" gives nothing.
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || trimmed.empty())
        return std::nullopt;
    return number;
}

std::uint64_t numberOr0(const std::string& text)
{
    // A bad number reads as 0 rather than spoiling the block.
    return numberOf(text).value_or(0);
}

std::string line(const char* key, const std::string& value)
{
    return std::string(key) + "=" + onOneLine(value);
}

void addIfSet(std::vector<std::string>& lines, const char* key, const std::string& value)
{
    // Empty values are not written, so they read back as the empty default.
    if (!value.empty())
        lines.push_back(line(key, value));
}

// The counts of a finished job, by key.
const std::pair<const char*, std::uint64_t JobOutcome::*> JobCounts[] = {
    {states_key::Copied, &JobOutcome::copied},       {states_key::Identical, &JobOutcome::identical},
    {states_key::Skipped, &JobOutcome::skipped},     {states_key::Refused, &JobOutcome::refused},
    {states_key::FilesFailed, &JobOutcome::failed},  {states_key::LeftOut, &JobOutcome::leftOut},
    {states_key::Conflicts, &JobOutcome::conflicts},
};

// The lists of a finished job's first paths, each by the prefix of its numbered keys.
const std::pair<const char*, std::vector<std::string> JobOutcome::*> JobLists[] = {
    {states_key::Conflict, &JobOutcome::firstConflicts},
    {states_key::Changed, &JobOutcome::firstChanged},
};

bool setJobField(RequestState& request, const Entry& entry)
{
    // The first job key met creates the job, so a block with job lines always has one.
    for (const auto& [key, field] : JobCounts) {
        if (databank::equalsIgnoringCase(entry.key, key)) {
            (request.job ? *request.job : request.job.emplace()).*field = numberOr0(entry.value);
            return true;
        }
    }
    // Checked before the lists because this key is also the prefix of the Changed list: "Changed"
    // alone is the count, "Changed1" a path.
    if (databank::equalsIgnoringCase(entry.key, states_key::Changed)) {
        (request.job ? *request.job : request.job.emplace()).changed = numberOr0(entry.value);
        return true;
    }
    const std::string key = databank::trimBlanks(entry.key);
    for (const auto& [prefixKey, list] : JobLists) {
        const std::string prefix = prefixKey;
        // A list key is the prefix, in any case, followed only by digits; the number itself is not
        // used, so paths keep the order of their lines.
        if (key.size() > prefix.size() &&
            databank::equalsIgnoringCase(key.substr(0, prefix.size()), prefix) &&
            key.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            ((request.job ? *request.job : request.job.emplace()).*list).push_back(entry.value);
            return true;
        }
    }
    return false;
}

// Fills the field of request that key names; false for a key of no field. phaseKnown says whether
// the last phase named was one of ours.
bool setField(RequestState& request, bool& phaseKnown, const Entry& entry)
{
    const auto is = [&](const char* key) { return databank::equalsIgnoringCase(entry.key, key); };
    using namespace states_key;
    // Spool and Action are trimmed; node and path values are kept exactly as written.
    if (is(Spool))
        request.spoolNumber = databank::trimBlanks(entry.value);
    else if (is(Action))
        request.action = databank::trimBlanks(entry.value);
    else if (is(FromNode))
        request.fromNode = entry.value;
    else if (is(FromPath))
        request.fromPath = entry.value;
    else if (is(ToNode))
        request.toNode = entry.value;
    else if (is(ToPath))
        request.toPath = entry.value;
    else if (is(State)) {
        // An unknown phase name keeps the earlier phase but marks the block as not ours; only the
        // last State line decides.
        const std::optional<RequestPhase> named = phaseNamed(entry.value);
        phaseKnown = named.has_value();
        request.phase = named.value_or(request.phase);
    } else if (is(BytesDone))
        request.bytesDone = numberOr0(entry.value);
    else if (is(BytesTotal))
        request.bytesTotal = numberOr0(entry.value);
    else if (is(Speed))
        request.bytesPerSecond = static_cast<double>(numberOr0(entry.value));
    else if (is(Reason))
        request.reason = entry.value;
    else if (is(FilesDone))
        request.filesDone = numberOr0(entry.value);
    else if (is(FilesTotal))
        request.filesTotal = numberOr0(entry.value);
    else if (is(CurrentFile))
        request.currentFile = entry.value;
    else
        return setJobField(request, entry);
    return true;
}

} // namespace

const char* phaseName(RequestPhase phase)
{
    for (const PhaseName& named : PhaseNames) {
        if (named.phase == phase)
            return named.name;
    }
    // A phase missing from the table gets the empty name.
    return "";
}

std::optional<RequestPhase> phaseNamed(const std::string& name)
{
    // Surrounding blanks and case are ignored; e.g. " done" gives Done.
    const std::string trimmed = databank::trimBlanks(name);
    for (const PhaseName& named : PhaseNames) {
        if (databank::equalsIgnoringCase(trimmed, named.name))
            return named.phase;
    }
    return std::nullopt;
}

bool isFinished(RequestPhase phase)
{
    return phase == RequestPhase::Done || phase == RequestPhase::Failed || phase == RequestPhase::Cancelled;
}

std::vector<std::string> statesLines(const RequestStates& states)
{
    using namespace states_key;
    // NextId stands before any block, so parseStates reads it outside every request.
    std::vector<std::string> lines{line(NextId, std::to_string(states.nextId))};
    for (const RequestState& request : states.requests) {
        // The Id line opens each block; parseStates starts a new request at every Id.
        lines.push_back(line(Id, std::to_string(request.id)));
        addIfSet(lines, Spool, request.spoolNumber);
        addIfSet(lines, Action, request.action);
        addIfSet(lines, FromNode, request.fromNode);
        addIfSet(lines, FromPath, request.fromPath);
        addIfSet(lines, ToNode, request.toNode);
        addIfSet(lines, ToPath, request.toPath);
        // State is always written, since parseStates keeps only blocks that name a known phase.
        lines.push_back(line(State, phaseName(request.phase)));
        // Progress is written only while Running, so any other phase reads back with zero
        // progress.
        if (request.phase == RequestPhase::Running) {
            lines.push_back(line(BytesDone, std::to_string(request.bytesDone)));
            lines.push_back(line(BytesTotal, std::to_string(request.bytesTotal)));
            lines.push_back(line(
                Speed, std::to_string(static_cast<std::uint64_t>(std::llround(request.bytesPerSecond)))));
            // File counts only when there is a file total, and CurrentFile only with them.
            if (request.filesTotal != 0) {
                lines.push_back(line(FilesDone, std::to_string(request.filesDone)));
                lines.push_back(line(FilesTotal, std::to_string(request.filesTotal)));
                addIfSet(lines, CurrentFile, request.currentFile);
            }
        }
        addIfSet(lines, Reason, request.reason);
        // Job results only for a finished phase, even when the job was filled earlier.
        if (request.job && isFinished(request.phase)) {
            for (const auto& [key, field] : JobCounts)
                lines.push_back(line(key, std::to_string((*request.job).*field)));
            // Only a sync refuses rows for a change: other jobs' states stay as they were.
            if (request.job->changed != 0)
                lines.push_back(line(Changed, std::to_string(request.job->changed)));
            // List keys are numbered from 1; an empty path is skipped and leaves a gap, which
            // parsing ignores.
            for (const auto& [prefix, list] : JobLists) {
                const std::vector<std::string>& paths = (*request.job).*list;
                for (std::size_t n = 0; n < paths.size(); ++n)
                    addIfSet(lines, (std::string(prefix) + std::to_string(n + 1)).c_str(), paths[n]);
            }
        }
    }
    return lines;
}

RequestStates parseStates(const std::vector<std::string>& lines)
{
    // A request is read in place at the end of the list and dropped again unless it names a phase
    // of ours: nothing half-built is held apart from the list.
    RequestStates states;
    bool reading = false;
    bool phaseKnown = false;
    const auto close = [&] {
        // Drops the block just read unless its last State named a known phase, then resets for the
        // next block.
        if (reading && !phaseKnown)
            states.requests.pop_back();
        reading = false;
        phaseKnown = false;
    };
    for (const std::string& text : lines) {
        const auto entry = entryOf(text);
        if (!entry)
            continue;
        if (databank::equalsIgnoringCase(entry->key, states_key::NextId)) {
            // A NextId that is no number keeps the earlier value.
            states.nextId = numberOf(entry->value).value_or(states.nextId);
        } else if (databank::equalsIgnoringCase(entry->key, states_key::Id)) {
            close();
            // An Id that is no number starts no block, so the lines up to the next Id are passed
            // over.
            if (const auto id = numberOf(entry->value)) {
                states.requests.emplace_back().id = *id;
                reading = true;
            }
        } else if (reading) {
            // Keys of no field are passed over.
            setField(states.requests.back(), phaseKnown, *entry);
        }
    }
    // Closes the final block, which no later Id closes.
    close();
    return states;
}

void writeStates(databank::Data& data, const std::string& path, const RequestStates& states)
{
    // Every old line is dropped, so each rewrite replaces the whole content.
    const auto dropAll = [](const std::string&) { return false; };
    // A missing databank would be made by appending to it, which a reader could catch half way:
    // it is made with one short line first, and replaced as a whole from then on.
    if (!data.services().files.exists(path))
        data.RewriteLines(path, dropAll, {line(states_key::NextId, std::to_string(states.nextId))});
    data.RewriteLines(path, dropAll, statesLines(states));
}

RequestStates readStates(databank::Data& data, const std::string& path)
{
    return parseStates(data.ReadLines(path));
}

std::vector<std::uint64_t> parseCancels(const std::vector<std::string>& lines)
{
    std::vector<std::uint64_t> ids;
    for (const std::string& text : lines) {
        const auto entry = entryOf(text);
        const std::string_view prefix = CancelPrefix;
        // Any key that starts with CancelPrefix in any case counts, whatever follows it; only a
        // numeric value gives an id.
        if (!entry || entry->key.size() < prefix.size() ||
            !databank::equalsIgnoringCase(entry->key.substr(0, prefix.size()), prefix))
            continue;
        if (const auto id = numberOf(entry->value))
            ids.push_back(*id);
    }
    return ids;
}

void requestCancel(databank::Data& data, const std::string& path, std::uint64_t id)
{
    data.AppendSerial(path, CancelPrefix, std::to_string(id));
}

std::vector<std::uint64_t> readCancels(databank::Data& data, const std::string& path)
{
    return parseCancels(data.ReadLines(path));
}

void dropCancels(databank::Data& data, const std::string& path, const std::vector<std::uint64_t>& done)
{
    data.RewriteLines(path,
                      [&](const std::string& text) {
                          // Each line is parsed on its own; it is kept when it is no cancel entry
                          // or names an id not in done.
                          const std::vector<std::uint64_t> ids = parseCancels({text});
                          return ids.empty() ||
                                 std::find(done.begin(), done.end(), ids.front()) == done.end();
                      },
                      {});
}

namespace {

constexpr std::string_view TargetExistsEnding = " exists; nothing was changed";

} // namespace

std::string targetExistsText(const std::string& described)
{
    // e.g. described "C:\a" gives "the target C:\a exists; nothing was changed".
    return "the target " + described + std::string(TargetExistsEnding);
}

bool refusedForExistingTarget(const RequestState& request)
{
    // Matches any failed request whose reason holds the ending that targetExistsText puts there.
    return request.phase == RequestPhase::Failed &&
           request.reason.find(TargetExistsEnding) != std::string::npos;
}

} // namespace protocol

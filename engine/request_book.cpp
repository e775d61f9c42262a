/*
 * Keeps one RequestRecord per request number and keeps the tracker's entries in step with the
 * spool's files. refresh drops the records of vanished numbers, reads new or replaced files
 * through current and read, and adds complete ones to the tracker as waiting. start, progress,
 * interrupt and finish then move a request through running to its end. current is the gate every
 * file passes: a stat that differs from the record's file cancels what the tracker shows and
 * starts the record afresh, keeping only its trouble and its unwritten answer. m_running shields
 * running numbers from refresh, so a request being carried out is neither dropped nor reread.
 */
#include "engine/request_book.h"

#include <algorithm>
#include <set>

#include "databank/data.h"
#include "engine/engine_log.h"
#include "engine/request_spool.h"
#include "engine/request_tracker.h"
#include "platform/clock.h"
#include "platform/failure.h"

namespace engine {

namespace {

using protocol::RequestPhase;

// The same request file, unchanged: a complete request is never written to again, so a new file
// under the number, or a change to this one, is another request. The inode change time is left
// out: reading does not touch it, but some file systems move it for reasons of their own.
bool sameFile(const platform::FileStat& a, const platform::FileStat& b)
{
    return a.inode == b.inode && a.device == b.device && a.length == b.length &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

bool shown(const RequestRecord& record)
{
    // Waiting and running are the stages the tracker shows, so only in them is the record's id
    // live.
    return record.stage == RequestStage::Waiting || record.stage == RequestStage::Running;
}

} // namespace

RequestBook::RequestBook(databank::Data& data, RequestSpool& spool, RequestTracker& tracker, EngineLog& log)
    : m_data(data), m_spool(spool), m_tracker(tracker), m_log(log)
{
}

void RequestBook::refresh(const std::vector<std::string>& waiting)
{
    // A set of the listed numbers, so each record's lookup is logarithmic rather than a scan of
    // the list.
    const std::set<std::string> present(waiting.begin(), waiting.end());
    for (auto record = m_records.begin(); record != m_records.end();) {
        // Running numbers stay even when the spool no longer lists them; finish or interrupt deals
        // with them.
        if (m_running.contains(record->first) || present.contains(record->first)) {
            ++record;
            continue;
        }
        // A vanished number the tracker showed is ended as cancelled and logged; one never shown
        // is dropped without a word.
        if (shown(record->second)) {
            m_tracker.end(record->second.id, RequestPhase::Cancelled);
            m_log.write("request " + record->first + " was taken back before it was carried out");
        }
        // erase returns the next iterator, which keeps the loop valid while it removes.
        record = m_records.erase(record);
    }

    // Second pass: each listed number that is not running is statted and brought up to date.
    for (const std::string& number : waiting) {
        if (m_running.contains(number))
            continue;
        const std::optional<platform::FileStat> stat = m_spool.statOf(number);
        if (!stat)
            continue; // gone meanwhile: the next look says so
        // current cancels and restarts the record when the file differs from the one it last saw;
        // map references stay valid, so record may be used after read.
        RequestRecord& record = current(number, *stat);
        // Shown already, or carried out and still standing; what the engine will not read waits unread.
        if (record.stage != RequestStage::Unshown || stat->length > RequestSpool::MaxRequestBytes)
            continue;
        try {
            // read keeps only a reading made once the file's times had settled, so an unsettled
            // file is read again on each refresh until it settles.
            read(number, *stat, m_data.services().files.timesSettled(*stat));
        } catch (const platform::Failure&) {
            continue; // unreadable now: the engine's own pass logs what keeps it waiting
        }
        // Only a complete reading is shown; incomplete and unparsable files stay Unshown.
        if (record.complete()) {
            record.id = m_tracker.add(number, record.parsed.request, RequestPhase::Waiting);
            record.stage = RequestStage::Waiting;
        }
    }
}

const RequestRecord* RequestBook::find(const std::string& number) const
{
    const auto found = m_records.find(number);
    return found == m_records.end() ? nullptr : &found->second;
}

const RequestRecord& RequestBook::read(const std::string& number, const platform::FileStat& stat,
                                       bool settled)
{
    // current comes first, so a replaced file is never given the old file's reading.
    RequestRecord& record = current(number, stat);
    if (record.read && record.readSettled)
        return record;
    // file is set to the caller's stat, not to one taken after the read.
    record.parsed = protocol::readRequest(m_data, m_spool.pathOf(number));
    record.file = stat;
    record.read = true;
    record.readSettled = settled;
    return record;
}

bool RequestBook::incompleteTooLong(const std::string& number)
{
    // operator[] makes a record when number has none, so the count can start for a number the book
    // has not seen.
    RequestRecord& record = m_records[number];
    const double now = m_data.services().clock.monotonicSeconds();
    // The first call only starts the count and answers false.
    if (!record.incompleteSince) {
        record.incompleteSince = now;
        return false;
    }
    // E.g. first found at 100 s: calls before 160 s answer false, and the first at or after 160 s
    // answers true.
    if (now - *record.incompleteSince < IncompleteTimeoutSeconds)
        return false;
    // Clearing makes the verdict single: the next call starts a new count from its own time.
    // current also starts a replaced file without this time.
    record.incompleteSince.reset();
    return true;
}

std::optional<double> RequestBook::nextIncompleteVerdictIn() const
{
    std::optional<double> first;
    for (const auto& [number, record] : m_records) {
        // The earliest start among all incomplete records gives the nearest verdict.
        if (record.incompleteSince && (!first || *record.incompleteSince < *first))
            first = record.incompleteSince;
    }
    if (!first)
        return std::nullopt;
    // E.g. the earliest start at 100 s and now at 130 s give 100 + 60 - 130 = 30 s; a verdict
    // already due gives 0, never a negative wait.
    return std::max(0.0, *first + IncompleteTimeoutSeconds - m_data.services().clock.monotonicSeconds());
}

bool RequestBook::troubled() const
{
    return std::any_of(m_records.begin(), m_records.end(),
                       [](const auto& entry) { return entry.second.trouble.troubled(); });
}

bool RequestBook::cancelWanted(const std::string& number)
{
    const RequestRecord* record = find(number);
    // A number without a record, or one the tracker does not show, never asks for cancelling.
    return record && shown(*record) && m_tracker.cancelWanted(record->id);
}

void RequestBook::start(const std::string& number)
{
    // operator[] makes the record if none is held, with a default reading.
    RequestRecord& record = m_records[number];
    // When the request is not shown, or the tracker does not run its id, it is added anew as
    // running under a new id and then run.
    if (!shown(record) || !m_tracker.run(record.id)) {
        record.id = m_tracker.add(number, record.parsed.request, RequestPhase::Running);
        m_tracker.run(record.id);
    }
    record.stage = RequestStage::Running;
    // Marks the number running, which keeps refresh from dropping or rereading it.
    m_running.insert(number);
}

void RequestBook::progress(const std::string& number, const TransferProgress& progress)
{
    // Progress counts only for a running number with a record; tracker.progress answering false
    // means no write is due.
    const RequestRecord* running = m_running.contains(number) ? find(number) : nullptr;
    if (!running || !m_tracker.progress(running->id, progress))
        return;
    try {
        // New waiting requests are looked for before the write, so the one flush carries them
        // along with the progress.
        refresh(m_spool.waiting());
    } catch (const platform::Failure&) {
        // The input directory cannot be listed now; the pass after this request logs why.
    }
    m_tracker.flush();
}

void RequestBook::finish(const std::string& number, RequestPhase phase, const std::string& reason,
                         const std::optional<protocol::JobOutcome>& job)
{
    // The number stops running first, even when its record is gone or was never shown.
    m_running.erase(number);
    const auto found = m_records.find(number);
    if (found == m_records.end() || !shown(found->second))
        return;
    RequestRecord& record = found->second;
    m_tracker.end(record.id, phase, reason, job);
    // The tracker entry is ended, so the id is no longer live.
    record.id = 0;
    // A finished request stays Finished while its file stands unchanged, so refresh does not show
    // it again; a cancelled one goes back to Unshown.
    record.stage = phase == RequestPhase::Cancelled ? RequestStage::Unshown : RequestStage::Finished;
}

void RequestBook::interrupt(const std::string& number)
{
    const auto found = m_records.find(number);
    // Only a running, shown request is put back; any other call does nothing.
    if (!m_running.contains(number) || found == m_records.end() || !shown(found->second))
        return;
    m_running.erase(number);
    // The tracker keeps the same id, now waiting.
    m_tracker.wait(found->second.id);
    found->second.stage = RequestStage::Waiting;
}

void RequestBook::keepAnswer(const std::string& number, Answer answer, const platform::FileStat& file)
{
    // The answer is kept under the number even without a record; current carries it over when the
    // file is replaced.
    RequestRecord& record = m_records[number];
    record.unwritten = std::move(answer);
    record.answeredFile = file;
}

void RequestBook::leaveAnswer(const std::string& number, std::optional<Answer> left)
{
    if (const auto found = m_records.find(number); found != m_records.end())
        found->second.unwritten = std::move(left);
}

bool RequestBook::troubleToSay(const std::string& number, const std::string& trouble)
{
    // operator[] makes a record for an unknown number, so its trouble can be remembered.
    return m_records[number].trouble.shouldSay(trouble);
}

void RequestBook::forgetTrouble(const std::string& number)
{
    if (const auto found = m_records.find(number); found != m_records.end())
        found->second.trouble.clear();
}

RequestRecord& RequestBook::current(const std::string& number, const platform::FileStat& stat)
{
    // A new number gets an empty record first.
    RequestRecord& record = m_records[number];
    if (sameFile(record.file, stat))
        return record;
    // The old file's tracker entry is ended as cancelled before the record is replaced.
    if (shown(record))
        m_tracker.end(record.id, RequestPhase::Cancelled);
    // Another request under the number: only its trouble and an answer still to be written stay.
    RequestRecord fresh;
    fresh.file = stat;
    // Only trouble, unwritten and answeredFile survive; the reading, stage, id and incompleteSince
    // start afresh, so a changed file restarts the incomplete count.
    fresh.trouble = record.trouble;
    fresh.unwritten = std::move(record.unwritten);
    fresh.answeredFile = record.answeredFile;
    record = std::move(fresh);
    return record;
}

} // namespace engine

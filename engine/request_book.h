#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "basics/said_once.h"
#include "engine/answer.h"
#include "engine/work_hooks.h"
#include "platform/file_system.h"
#include "protocol/request.h"
#include "protocol/request_states.h"

namespace databank {
class Data;
}

namespace engine {

class EngineLog;
class RequestSpool;
class RequestTracker;

// Where a request stands in the engine's work.
enum class RequestStage {
    Unshown, // not (or no longer) in the states databank: unread, incomplete, unparsable or cancelled
    Waiting, // complete, shown waiting
    Running,
    Finished, // carried out or rejected; its file may still stand until it is deleted
};

// What the engine knows of one request file of the input directory.
struct RequestRecord
{
    // The request file as it stood when looked at last; another file under the number (another
    // inode, length or modification time) is another request and starts the record afresh.
    platform::FileStat file;
    // Whether parsed holds a reading of file, and whether file's times had settled before it
    // (FileSystem::timesSettled): only then would any later change show in file.
    bool read = false;
    bool readSettled = false;
    protocol::ParsedRequest parsed;
    RequestStage stage = RequestStage::Unshown;
    std::uint64_t id = 0; // its id in the states databank while it waits or runs
    // When the engine first found it incomplete (monotonic seconds).
    std::optional<double> incompleteSince;
    // What keeps it waiting, as logged last; it stays with the number when the file is replaced.
    basics::SaidOnce trouble;
    // The answer of a request carried out that is still to be written, and its file as it stood
    // after the work; it stays with the number when the file is replaced.
    std::optional<Answer> unwritten;
    platform::FileStat answeredFile;

    // The one rule: incomplete is what the last reading of this file found incomplete.
    bool incomplete() const { return read && parsed.state == protocol::ParsedRequest::State::Incomplete; }
    bool complete() const { return read && parsed.state == protocol::ParsedRequest::State::Complete; }
};

// One record per request number of the input directory: the request's file, its reading (each file
// is read once, not again while it stands unchanged), where it stands, its trouble and its answer
// still to be written. The book shows every complete request in the states databank through the
// tracker, and keeps the tracker's ids in step with the files.
//
// The book belongs to the engine's own thread, the one that runs Engine::pass or Engine::step: only
// that thread calls it, and a record changes only through the book's calls. Workers carry out
// transfers on copies (the prepared transfer) and report back through that thread.
class RequestBook
{
  public:
    // An incomplete request unchanged for this long has lost its writer.
    static constexpr int IncompleteTimeoutSeconds = 60;

    RequestBook(databank::Data& data, RequestSpool& spool, RequestTracker& tracker, EngineLog& log);

    // Brings the book up to date with the numbers the spool lists (in waiting): the record of a
    // number gone is dropped, a request that waited then being taken back by the window (cancelled,
    // and logged); a new complete request is read and shown waiting; one whose file was replaced
    // is cancelled and the new file read. The running request is left alone.
    void refresh(const std::vector<std::string>& waiting);
    // The record of number; nothing when the book holds none.
    const RequestRecord* find(const std::string& number) const;

    // The record of number with a reading of its file, standing as stat says: the reading held is
    // kept when it is of that file and was made once its times had settled (settled: whether stat's
    // times had settled before this call); otherwise the file is read now. Throws platform::Failure
    // when it cannot be read.
    const RequestRecord& read(const std::string& number, const platform::FileStat& stat, bool settled);
    // For a request read as incomplete: true once it has stood unchanged for IncompleteTimeoutSeconds
    // since the engine first found it so (on the monotonic clock). The verdict is given once: asked
    // again, its time starts afresh.
    bool incompleteTooLong(const std::string& number);
    // Seconds until the first incomplete request has stood so for IncompleteTimeoutSeconds; nothing
    // when none is incomplete.
    std::optional<double> nextIncompleteVerdictIn() const;
    // Whether a trouble keeps a request waiting (troubleToSay since the record's last success).
    bool troubled() const;

    // Whether the window asks to cancel the waiting or running request number.
    bool cancelWanted(const std::string& number);
    // The request of number, as read last, starts running.
    void start(const std::string& number);
    // The running request's progress; when a write is due the book looks at the spool for new
    // waiting requests first.
    void progress(const std::string& number, const TransferProgress& progress);
    // The request of number ends: done or failed with reason (its file, should it still stand
    // unchanged, is not taken for a new request), or cancelled.
    void finish(const std::string& number, protocol::RequestPhase phase, const std::string& reason = "",
                const std::optional<protocol::JobOutcome>& job = std::nullopt);
    // The running request number was cut short by the engine's stop: it waits again.
    void interrupt(const std::string& number);

    // Keeps the answer of the request carried out under number until it is written; file: the
    // request file as it stood after the work.
    void keepAnswer(const std::string& number, Answer answer, const platform::FileStat& file);
    // What is left to write of the kept answer: an empty answer once it is written (only the
    // request's deletion is then left), nothing once it is done with.
    void leaveAnswer(const std::string& number, std::optional<Answer> left);
    // Whether trouble, which keeps request number waiting, is to be logged now: the same trouble
    // pass after pass is said once.
    bool troubleToSay(const std::string& number, const std::string& trouble);
    void forgetTrouble(const std::string& number);

  private:
    // number's record, started afresh when stat shows another file than the one it holds.
    RequestRecord& current(const std::string& number, const platform::FileStat& stat);
    void readFile(const std::string& number, RequestRecord& record, bool settled);

    databank::Data& m_data;
    RequestSpool& m_spool;
    RequestTracker& m_tracker;
    EngineLog& m_log;
    std::map<std::string, RequestRecord> m_records;
    std::set<std::string> m_running; // the running requests' numbers
};

} // namespace engine

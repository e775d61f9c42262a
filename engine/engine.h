#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basics/said_once.h"
#include "engine/answer.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "engine/file_actions.h"
#include "engine/no_remote_link.h"
#include "engine/node_map.h"
#include "engine/partial_files.h"
#include "engine/remote_actions.h"
#include "engine/remote_link.h"
#include "engine/request_book.h"
#include "engine/request_handler.h"
#include "engine/request_order.h"
#include "engine/request_spool.h"
#include "engine/request_tracker.h"
#include "engine/return_databank.h"
#include "engine/running_transfer.h"
#include "engine/transfer_slots.h"

namespace databank {
class Data;
}

namespace engine {

// The engine's work on the input directory. Requests are taken in numeric order: each is carried out,
// answered in the return databank, and only then deleted. Requests it will not carry out (unparsable,
// answering elsewhere, incomplete for too long) go to the rejected folder; every request and every
// rejection is logged.
//
// Two ways to run it. step() is the engine's loop: quick requests (listings, renames, deletes,
// compares by size and time) are carried out on the calling thread as soon as they are complete,
// while copies and compares of contents run on worker threads, at most EngineConfig::transfersAtOnce
// at once and at most RemoteMachine::transfersAtOnce on one machine. A request waits for every
// earlier request, waiting or running, that reads or writes the same path, one inside it or one
// above it (request_order.h); a listing never waits. pass() carries out the requests one after
// another on the calling thread, for a single run (`--once`) and for tests that follow each step.
//
// Threads: the calling thread is the only one that touches the book, the tracker, the spool, the
// return databank, the message queue and the log. A worker touches only its own transfer (its file
// actions and remote actions, built for it), the partials record and the staging area (both safe
// for several threads) and the remote link (safe for several threads); it hands its progress and
// its answer to the calling thread through its RunningTransfer.
class Engine
{
  public:
    // Removes the partial files that copies of an earlier run left behind (see PartialFiles) and
    // empties its staging directory. Remote nodes are reached through remoteLink, which must outlive
    // the engine; without one, requests for remote nodes are refused.
    Engine(databank::Data& data, EngineConfig config, EngineLog& log, RemoteLink* remoteLink = nullptr);
    // Stops the transfers still running (their requests wait again) and writes the request states
    // still unwritten.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One pass over the input directory, one request after another; between requests, and between
    // the blocks of a copy or a compare, it asks stopRequested whether to end. A request cut short
    // stays waiting, unanswered. Each pass first writes the next waiting message box once the window
    // has shown the last one. A request the window takes out of the input directory is passed over;
    // one whose id is in the cancel databank is deleted unread, or, while its copy runs, stopped (the
    // partial file removed) and deleted. The request states are written as they change, at most a
    // few times a second.
    void pass(const std::function<bool()>& stopRequested = [] { return false; });
    // One look of the engine's loop: answers the transfers that ended, starts what may start (quick
    // requests carried out at once, transfers on workers) and stops the transfers cancelled. Returns
    // at once; true while transfers still run. stopRequested is asked on the workers too, between
    // blocks: what it reads must outlive the engine. A transfer stopped by it waits again.
    bool step(const std::function<bool()>& stopRequested = [] { return false; });
    // Seconds from now until step must look again though nothing arrives in the input directory:
    // while transfers run (their progress, their end, their cancels), while a message box waits for
    // the window to show the last one, while a states write is held back, while a request is
    // incomplete (its time runs out) or kept waiting by a trouble. Nothing when only an arrival gives
    // it work.
    std::optional<double> nextLook() const;

    // How often the loop looks while transfers run: the end of one is answered at once, and a cancel
    // stops it well within RequestTracker::CancelCheckIntervalSeconds.
    static constexpr double TransferLookSeconds = 0.05;
    // How often the loop looks whether the window has shown the last message box, while another
    // waits; the return databank's changes wake nothing.
    static constexpr double MessageLookSeconds = 0.25;
    // How often a request kept waiting by a trouble is tried again.
    static constexpr double TroubleLookSeconds = 1.0;

  private:
    // A transfer running on a worker, and what it holds while it runs.
    struct Running
    {
        Transfer transfer;
        std::vector<PathClaim> claims;
        bool cancelled = false;
        std::unique_ptr<RunningTransfer> work;
    };

    // Takes request number if its turn has come; held: what earlier requests still waiting or
    // running claim, to which it adds its own while it waits or runs. With onWorkers, transfers are
    // started on workers; otherwise carried out here.
    void take(const std::string& number, std::vector<PathClaim>& held, const std::function<bool()>& stopRequested,
              bool onWorkers);
    // Takes request number; a failure leaves it waiting (said once), and so does the engine's stop
    // half way through its work, which also ends the look (false).
    bool takeOrLeave(const std::string& number, std::vector<PathClaim>& held,
                     const std::function<bool()>& stopRequested, bool onWorkers);
    // The hooks of the work carried out on this thread but for a transfer's.
    void useQuickHooks(const std::function<bool()>& stopRequested);
    void carryOutHere(const std::string& number, const Transfer& transfer,
                      const std::function<bool()>& stopRequested);
    void startOnWorker(const std::string& number, Transfer transfer, std::vector<PathClaim> claims,
                       const std::function<bool()>& stopRequested);
    // Answers the transfers that ended and passes on the progress of the others.
    void collectTransfers();
    // The request's work is done: its state, its log lines and its answer.
    void conclude(const std::string& number, const Answer& result);
    ShownPlace shownPlace();
    // Writes (or queues) the answer the book keeps for the request and deletes the request; keeps
    // what is left of the answer for the next pass when it cannot be written now, so the request is
    // not carried out twice.
    void answer(const std::string& number);
    // Once the answers of a look are written and gone: gives the memory a large one held back to the
    // system (platform::giveBackFreeMemory).
    void giveBackMemoryOfLargeAnswers();
    void deliverMessage();
    // Sets the request aside in the rejected folder: it is refused.
    void reject(const std::string& number, const std::string& reason);
    // Deletes a request the window cancelled, and says so; one that cannot be deleted stays waiting.
    void cancel(const std::string& number, const std::string& when);
    // Deletes the request file; one the window has taken away already is no failure.
    void removeRequest(const std::string& number);
    bool isOurReturnDatabank(const std::string& name) const;
    // Logs a trouble that keeps a request waiting; the same trouble again, pass after pass, once.
    void noteTrouble(const std::string& number, const std::string& text);

    databank::Data& m_data;
    EngineConfig m_config;
    EngineLog& m_log;
    RequestSpool m_spool;
    RequestTracker m_tracker;
    RequestBook m_book;
    NodeMap m_nodes;
    PartialFiles m_partials;
    FileActions m_actions;
    NoRemoteLink m_noRemoteLink;
    RemoteLink& m_remoteLink;
    StagingArea m_staging;
    RemoteActions m_remote;
    RequestHandler m_handler;
    MessageQueue m_messages;
    basics::SaidOnce m_deliveryTrouble; // the trouble of writing a waiting message
    bool m_cancelling = false;          // the request carried out here stops for a cancel
    bool m_largeAnswerWritten = false;  // a long listing was written since the memory was last given back
    TransferSlots m_slots;
    std::map<std::string, Running> m_running; // transfers on workers, by request number
};

} // namespace engine

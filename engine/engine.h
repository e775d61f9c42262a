#pragma once

#include <functional>
#include <string>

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
#include "engine/request_spool.h"
#include "engine/request_tracker.h"
#include "engine/return_databank.h"

namespace databank {
class Data;
}

namespace engine {

// The engine's work on the input directory. Each pass takes every complete request waiting, in
// numeric order: carries it out, answers in the return databank, and only then deletes it.
// Requests it will not carry out (unparsable, answering elsewhere, incomplete for too long) go to
// the rejected folder; every request and every rejection is logged.
class Engine
{
  public:
    // Removes the partial files that copies of an earlier run left behind (see PartialFiles) and
    // empties its staging directory. Remote nodes are reached through remoteLink, which must outlive
    // the engine; without one, requests for remote nodes are refused.
    Engine(databank::Data& data, EngineConfig config, EngineLog& log, RemoteLink* remoteLink = nullptr);
    // Writes the request states still unwritten.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One pass over the input directory; between requests, and between the blocks of a copy or a
    // compare, it asks stopRequested whether to end. A request cut short stays waiting, unanswered.
    // Each pass first writes the next waiting message box once the window has shown the last one.
    // A request the window takes out of the input directory is passed over; one whose id is in the
    // cancel databank is deleted unread, or, while its copy runs, stopped (the partial file removed)
    // and deleted. The request states are written as they change, at most a few times a second.
    void pass(const std::function<bool()>& stopRequested = [] { return false; });

  private:
    void take(const std::string& number);
    // Writes (or queues) the answer the book keeps for the request and deletes the request; keeps
    // what is left of the answer for the next pass when it cannot be written now, so the request is
    // not carried out twice.
    void answer(const std::string& number);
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
    bool m_cancelling = false;          // the running request's work stops for a cancel
};

} // namespace engine

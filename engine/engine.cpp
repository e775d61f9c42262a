/*
 * Runs each request in the input directory from its file to its answer. pass() and step() read the
 * waiting numbers, refresh the book and hand each number to takeOrLeave and take. take weighs
 * cancels, the file's state, an answer kept from before, size, completeness, parsing, the return
 * databank and path claims, then handles a quick request, carries out a transfer here or starts it
 * on a worker. Every result goes through conclude, which finishes the book's record and keeps the
 * answer there before answer writes it and deletes the request. The book, m_running, m_cancelling
 * and m_largeAnswerWritten are shared by all these steps, all on the calling thread.
 */
#include "engine/engine.h"

#include "basics/text_bounds.h"
#include "databank/data.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "engine/return_databank.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/free_memory.h"
#include "protocol/listable_name.h"
#include "protocol/request.h"

namespace engine {

namespace {

// After writing a listing this long the engine gives the memory it freed back to the system, which
// an engine at rest would otherwise keep holding. A shorter one leaves little to give back, and its
// pages serve the next.
constexpr std::size_t LargeListingEntries = 10'000;

// Joins the parsed key=value pairs in their parsed order; entries a=1 and b=2 give "a=1, b=2",
// with no separator before the first because text is still empty then.
std::string describeEntries(const protocol::ParsedRequest& parsed)
{
    std::string text;
    for (const auto& [key, value] : parsed.entries)
        text += (text.empty() ? "" : ", ") + key + "=" + value;
    return text;
}

// The user sees a listing without these entries; the log says that there were some, and why.
std::vector<std::string> leftOutNotes(const Listing& listing)
{
    // Both notes share this start; leftOut 3 gives "... left out 3 entries whose names cannot be
    // shown", and longNames is reported in a note of its own.
    const std::string start = "listing of " + listing.directory + " on " + listing.node + " left out ";
    std::vector<std::string> notes;
    if (listing.leftOut > 0)
        notes.push_back(start + std::to_string(listing.leftOut) +
                        (listing.leftOut == 1 ? " entry whose name cannot" : " entries whose names cannot") +
                        " be shown");
    if (listing.longNames > 0)
        notes.push_back(start + std::to_string(listing.longNames) +
                        (listing.longNames == 1 ? " entry whose name is" : " entries whose names are") +
                        " longer than " + basics::countText(protocol::MaxNameBytes) + " bytes");
    return notes;
}

// Every outcome but Done maps to Failed, Refused included.
protocol::RequestPhase phaseOf(Outcome outcome)
{
    return outcome == Outcome::Done ? protocol::RequestPhase::Done : protocol::RequestPhase::Failed;
}

} // namespace

// Members are built in their declaration order in engine.h, not the order written here.
// m_remoteLink may bind to m_noRemoteLink, and m_remote and m_handler take references to members
// declared before them, so reordering those declarations would hand out references to members not
// yet built.
Engine::Engine(databank::Data& data, EngineConfig config, EngineLog& log, RemoteLink* remoteLink)
    : m_data(data), m_config(std::move(config)), m_log(log),
      m_spool(data.services().files, basics::WindowsPath(m_config.inputDirectory),
              m_config.rejectedDirectory()),
      m_tracker(data, log, m_config.statesPath(), m_config.cancelPath()),
      m_book(data, m_spool, m_tracker, log), m_nodes(data, m_config),
      m_partials(data.services(), m_config.partialsPath()),
      m_actions(&m_partials, platform::Flush::ToDisk, m_config.freeSpaceReserveBytes()),
      m_remoteLink(remoteLink ? *remoteLink : m_noRemoteLink),
      m_staging(data.services(), m_config.stagingPath()),
      m_remote(m_remoteLink, m_staging, m_actions, &m_partials, data.services().clock,
               std::chrono::seconds(m_config.noProgressSeconds)),
      m_handler(m_nodes, m_actions, m_remote, m_config.listingBounds), m_messages(data, m_config.messagesPath()),
      m_slots(m_config.transfersAtOnce)
{
    // Left-over partial files are removed before any request runs, and each line it reports is
    // logged.
    for (const std::string& line : m_partials.removeLeftOver(m_nodes, m_remoteLink))
        m_log.write(line);
}

Engine::~Engine()
{
    // Every worker is asked to stop before any is waited for, so they wind down together rather
    // than one after another.
    for (auto& [number, running] : m_running)
        running.work->stop();
    for (auto& [number, running] : m_running)
        running.work->wait(); // each worker removes what it had written
    try {
        // A transfer that ended before it saw the stop is answered; the others wait again.
        collectTransfers();
    } catch (const std::exception& failure) {
        m_log.write(std::string("the transfers that ended at the stop could not all be answered: ") +
                    failure.what());
    }
    m_tracker.flush(true);
}

void Engine::pass(const std::function<bool()>& stopRequested)
{
    // Set at the start of each pass because stopRequested may differ from the last call's.
    useQuickHooks(stopRequested);
    deliverMessage();
    // The waiting numbers are read once per pass; a request arriving later waits for the next pass
    // or look.
    const std::vector<std::string> waiting = m_spool.waiting();
    m_book.refresh(waiting);
    // Starts empty: with onWorkers false this pass starts no workers, so held gathers only the
    // claims of requests left waiting in it.
    std::vector<PathClaim> held;
    for (const std::string& number : waiting) {
        if (stopRequested())
            break;
        // False only when the engine's stop cut a request short; the rest of the pass is left for
        // later.
        if (!takeOrLeave(number, held, stopRequested, false))
            break;
    }
    m_tracker.flush();
    giveBackMemoryOfLargeAnswers();
}

bool Engine::step(const std::function<bool()>& stopRequested)
{
    useQuickHooks(stopRequested);
    // Ended transfers are collected first, so their slots are given back and their claims leave
    // held before new requests are weighed.
    collectTransfers();
    deliverMessage();
    const std::vector<std::string> waiting = m_spool.waiting();
    m_book.refresh(waiting);
    std::vector<PathClaim> held;
    // held starts with the running transfers' claims, so a later request on the same paths waits
    // for them.
    for (const auto& [number, running] : m_running)
        held.insert(held.end(), running.claims.begin(), running.claims.end());
    for (const std::string& number : waiting) {
        if (stopRequested())
            break;
        // For a running request only its cancel is checked; the cancelled flag makes stop() be
        // asked once, and the answer comes later through collectTransfers.
        if (const auto running = m_running.find(number); running != m_running.end()) {
            if (!running->second.cancelled && m_book.cancelWanted(number)) {
                running->second.cancelled = true;
                running->second.work->stop();
            }
            continue;
        }
        if (!takeOrLeave(number, held, stopRequested, true))
            break;
    }
    m_tracker.flush();
    giveBackMemoryOfLargeAnswers();
    return !m_running.empty();
}

std::optional<double> Engine::nextLook() const
{
    // The smallest of the delays that apply; with transfers running and a message waiting, 0.05
    // beats 0.25. A missing writeDueIn or nextIncompleteVerdictIn is ignored, and nothing at all
    // gives an empty result.
    std::optional<double> next;
    const auto sooner = [&next](std::optional<double> seconds) {
        if (seconds && (!next || *seconds < *next))
            next = seconds;
    };
    if (!m_running.empty())
        sooner(TransferLookSeconds);
    if (!m_messages.empty())
        sooner(MessageLookSeconds);
    if (m_book.troubled() || m_deliveryTrouble.troubled())
        sooner(TroubleLookSeconds);
    sooner(m_tracker.writeDueIn());
    sooner(m_book.nextIncompleteVerdictIn());
    return next;
}

bool Engine::takeOrLeave(const std::string& number, std::vector<PathClaim>& held,
                         const std::function<bool()>& stopRequested, bool onWorkers)
{
    // Reset for each request, so an earlier request's cancel cannot make this one's stop look like
    // a cancel.
    m_cancelling = false;
    try {
        take(number, held, stopRequested, onWorkers);
    } catch (const platform::Failure& failure) {
        m_book.interrupt(number);
        noteTrouble(number, "request " + number + " left waiting: " + failure.what());
    } catch (const WorkStopped&) {
        // m_cancelling is set only by carryOutHere's hooks, so WorkStopped with it set came from a
        // cancel: the request is deleted and the look goes on. Otherwise the engine's stop ended
        // the work and the look ends too.
        if (m_cancelling) {
            cancel(number, "while it ran; what it had written is removed");
            return true;
        }
        m_book.interrupt(number);
        m_log.write("request " + number + " left waiting: stopped half way");
        return false;
    }
    return true;
}

void Engine::useQuickHooks(const std::function<bool()>& stopRequested)
{
    // Quick work stops on the engine's stop only, and shows no progress.
    const WorkHooks hooks{[stopRequested] { return stopRequested(); }, [](const TransferProgress&) {}};
    m_actions.setHooks(hooks);
    m_remote.setHooks(hooks);
}

void Engine::take(const std::string& number, std::vector<PathClaim>& held,
                  const std::function<bool()>& stopRequested, bool onWorkers)
{
    platform::FileSystem& files = m_data.services().files;
    const std::string path = m_spool.pathOf(number);
    // Checked before the file is looked at, so a cancelled request is deleted unread.
    if (m_book.cancelWanted(number)) {
        cancel(number, "before it started");
        return;
    }
    const std::optional<platform::FileStat> found = files.ordinaryFileStat(path);
    const RequestRecord* record = m_book.find(number);
    // The file is gone. With an answer still kept, the work was done and the answer is written
    // this once; the kept answer is then dropped either way. Without one, the window took the
    // request back.
    if (!found) {
        if (record && record->unwritten) {
            // Carried out already: its answer is still given, this once.
            answer(number);
            m_book.leaveAnswer(number, std::nullopt);
            return;
        }
        m_book.finish(number, protocol::RequestPhase::Cancelled);
        m_log.write("request " + number + " was taken back before it was carried out");
        return;
    }
    const platform::FileStat stat = *found;
    // Judged before reading: once settled, any change made after the reading shows in the metadata.
    const bool settled = files.timesSettled(stat);
    if (record && record->unwritten) {
        // The same file as when the answer was kept: only the writing is tried again, and the work
        // is not redone. A changed file drops the old answer and is read anew.
        if (record->answeredFile == stat) {
            answer(number);
            return;
        }
        m_book.leaveAnswer(number, std::nullopt);
    }

    // Checked on the file's length before it is read at all.
    if (stat.length > RequestSpool::MaxRequestBytes) {
        reject(number, "not read: it is " + std::to_string(stat.length) + " bytes long, more than the " +
                           std::to_string(RequestSpool::MaxRequestBytes) + " a request may have");
        return;
    }
    // An incomplete request is read again only once it has changed.
    const RequestRecord& read = m_book.read(number, stat, settled);
    if (read.incomplete()) {
        // An incomplete request that is not yet too old just stays waiting for its next look.
        if (m_book.incompleteTooLong(number))
            reject(number, std::string("still incomplete (no ") + protocol::request_key::MoxAction +
                               ") after " + std::to_string(RequestBook::IncompleteTimeoutSeconds) +
                               " seconds");
        return;
    }
    if (read.parsed.state == protocol::ParsedRequest::State::Unparsable) {
        reject(number, "cannot be parsed: " + read.parsed.reason);
        return;
    }
    const protocol::Request request = read.parsed.request;
    const std::string described = describeEntries(read.parsed);
    // Logs the request only when it is acted on or refused; one waiting for claims or a slot is
    // logged once, when it starts.
    const auto announce = [&] {
        m_log.write("request " + number + " " + protocol::actionName(request.action) + ": " + described);
    };
    if (!isOurReturnDatabank(request.returnFile)) {
        announce();
        reject(number, std::string("refused: its ") + protocol::request_key::ReturnFile + " " +
                           request.returnFile + " is not the return databank " + m_config.returnDatabank);
        return;
    }
    const ShownPlace shown = shownPlace();
    std::vector<PathClaim> claims = claimsOf(request, shown.node);
    // A request that must wait adds its claims too, so any later request on the same paths waits
    // behind it and numeric order holds.
    if (mustWaitFor(claims, held)) {
        held.insert(held.end(), claims.begin(), claims.end());
        return;
    }
    // Requests other than transfers are handled at once on this thread, in pass and in step alike.
    if (!RequestHandler::isTransfer(request)) {
        announce();
        m_book.start(number);
        ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
        conclude(number, m_handler.handle(request, returnDatabank));
        return;
    }
    std::optional<Transfer> transfer;
    // A transfer that cannot be prepared is concluded with a failed answer rather than rejected.
    try {
        transfer = m_handler.prepare(request, shown);
        // A sync acts on the compare it follows; read here, as the worker touches no databank.
        if (request.action == protocol::Action::SyncFolders)
            transfer->compared = comparedRowsFor(m_data, protocol::compareFileBeside(m_config.returnDatabank), request);
    } catch (const std::runtime_error& failure) {
        announce();
        m_book.start(number);
        conclude(number, RequestHandler::failed(request, shown, failure.what()));
        return;
    }
    // In pass(), or for a transfer that reads no contents (such as a compare by size and time),
    // the work runs here and blocks this thread.
    if (!onWorkers || !transfer->readsContents()) {
        announce();
        m_book.start(number);
        carryOutHere(number, *transfer, stopRequested);
        return;
    }
    // Claims are held before the slot check, so even without a free slot the later requests on its
    // paths keep waiting.
    held.insert(held.end(), claims.begin(), claims.end());
    // No slot free: the request stays waiting, unannounced, and is tried again on the next look.
    if (!m_slots.free(transfer->machines))
        return;
    announce();
    m_book.start(number);
    startOnWorker(number, std::move(*transfer), std::move(claims), stopRequested);
}

void Engine::carryOutHere(const std::string& number, const Transfer& transfer,
                          const std::function<bool()>& stopRequested)
{
    // By value: the actions keep their hooks after this request.
    const WorkHooks hooks{[this, number, stopRequested] {
                              if (stopRequested())
                                  return true;
                              m_cancelling = m_book.cancelWanted(number);
                              return m_cancelling;
                          },
                          [this, number](const TransferProgress& progress) { m_book.progress(number, progress); }};
    m_actions.setHooks(hooks);
    m_remote.setHooks(hooks);
    Answer result = RequestHandler::carryOut(transfer, m_actions, m_remote);
    // Quick hooks are restored before followUp, so the follow-up neither reports progress to this
    // request nor stops for its cancel.
    useQuickHooks(stopRequested);
    ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
    m_handler.followUp(transfer, returnDatabank, result);
    conclude(number, result);
}

void Engine::startOnWorker(const std::string& number, Transfer transfer, std::vector<PathClaim> claims,
                           const std::function<bool()>& stopRequested)
{
    // Runs on the worker: actions of its own, over what is safe for several threads.
    RunningTransfer::Work work = [this, transfer](const WorkHooks& hooks) {
        FileActions actions(&m_partials, platform::Flush::ToDisk, m_config.freeSpaceReserveBytes());
        actions.setHooks(hooks);
        RemoteActions remote(m_remoteLink, m_staging, actions, &m_partials, m_data.services().clock,
                             std::chrono::seconds(m_config.noProgressSeconds));
        remote.setHooks(hooks);
        return RequestHandler::carryOut(transfer, actions, remote);
    };
    // Slots taken here are given back in collectTransfers when the work ends.
    m_slots.take(transfer.machines);
    Running& running = m_running[number];
    running.transfer = std::move(transfer);
    running.claims = std::move(claims);
    running.work = std::make_unique<RunningTransfer>(std::move(work), stopRequested);
}

void Engine::collectTransfers()
{
    // erase returns the next entry, so ended transfers can be removed while iterating.
    for (auto entry = m_running.begin(); entry != m_running.end();) {
        const std::string number = entry->first;
        Running& running = entry->second;
        // Progress is taken before the end is checked, so the last progress of an ended transfer
        // still reaches the book.
        if (const std::optional<TransferProgress> progress = running.work->takeProgress())
            m_book.progress(number, *progress);
        if (!running.work->ended()) {
            ++entry;
            continue;
        }
        std::optional<Answer> result;
        try {
            result = running.work->result();
        } catch (const std::exception& failure) {
            // A result that throws becomes a failed answer, with an empty shown place.
            result = RequestHandler::failed(running.transfer.request, {}, failure.what());
        }
        m_slots.give(running.transfer.machines);
        // Moved out before erase destroys the map's entry; ended keeps the transfer for followUp
        // and the cancelled flag.
        const Running ended = std::move(running);
        entry = m_running.erase(entry);
        // No result means the work was stopped: a cancel deletes the request, the engine's stop
        // leaves it waiting.
        if (!result) {
            if (ended.cancelled) {
                cancel(number, "while it ran; what it had written is removed");
            } else {
                m_book.interrupt(number);
                m_log.write("request " + number + " left waiting: stopped half way");
            }
            continue;
        }
        try {
            ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
            m_handler.followUp(ended.transfer, returnDatabank, *result);
        } catch (const platform::Failure&) {
            // The directory on show cannot be read now: the answer goes without a new listing.
        }
        // Only platform failures in followUp are set aside; the answer is concluded either way.
        conclude(number, *result);
    }
}

void Engine::conclude(const std::string& number, const Answer& concluded)
{
    Answer result = concluded;
    // The id is the request's only while it runs: the compare databank keeps it.
    if (const RequestRecord* record = m_book.find(number); result.compare && record && record->id != 0)
        result.compareRequestId = std::to_string(record->id);
    const bool failed = result.outcome != Outcome::Done;
    // The message box text is passed to the book only for an answer that failed.
    m_book.finish(number, phaseOf(result.outcome), failed && result.messageBox ? result.messageBox->text : "",
                  result.summary);
    if (result.messageBox)
        m_log.write("request " + number + " answered: " + result.messageBox->text);
    if (result.listing) {
        for (const std::string& note : leftOutNotes(*result.listing))
            m_log.write(note);
    }
    // Taken away by the window while it ran, the request is still answered: its work is done.
    platform::FileStat file;
    // A missing file leaves a default FileStat; so does a failure to look at it.
    try {
        file = m_data.services().files.ordinaryFileStat(m_spool.pathOf(number)).value_or(platform::FileStat{});
    } catch (const platform::Failure&) {
        // Looked at again when the answer is written.
    }
    // Kept in the book before it is written, so an answer that cannot be written now is tried
    // again by take without redoing the work.
    m_book.keepAnswer(number, result, file);
    answer(number);
}

ShownPlace Engine::shownPlace()
{
    ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
    return {returnDatabank.shownNode(), returnDatabank.shownDirectory()};
}

void Engine::answer(const std::string& number)
{
    const RequestRecord* record = m_book.find(number);
    if (!record || !record->unwritten)
        return;
    // A copy is worked on; after each part is written it is dropped and the book updated, so a
    // later try writes only what is left. The listing is not dropped and is written again on a
    // retry.
    Answer left = *record->unwritten;
    try {
        ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
        if (left.messageBox) {
            m_messages.send(*left.messageBox, returnDatabank);
            left.messageBox.reset(); // written or queued: never twice
            m_book.leaveAnswer(number, left);
        }
        if (left.compare) {
            returnDatabank.writeCompare(*left.compare, left.compareRequestId);
            left.compare.reset(); // named in the return databank: never written twice
            m_book.leaveAnswer(number, left);
        }
        if (left.listing) {
            returnDatabank.writeListing(*left.listing);
            // A listing of 10,000 entries sets the flag; one of 9,999 does not.
            m_largeAnswerWritten =
                m_largeAnswerWritten || left.listing->entries.size() >= LargeListingEntries;
        }
    } catch (const platform::Failure& failure) {
        noteTrouble(number,
                    "request " + number + " kept: its answer could not be written: " + failure.what());
        return;
    }
    // Answered: should the deletion fail, the next pass only tries the deletion again.
    m_book.leaveAnswer(number, Answer{});
    removeRequest(number);
    // Reached only when the deletion succeeded; the record's answer is then dropped for good.
    m_book.leaveAnswer(number, std::nullopt);
    m_book.forgetTrouble(number);
    m_log.write("request " + number + " done");
}

void Engine::giveBackMemoryOfLargeAnswers()
{
    if (!m_largeAnswerWritten)
        return;
    m_largeAnswerWritten = false;
    platform::giveBackFreeMemory();
}

void Engine::deliverMessage()
{
    // A successful delivery clears the trouble, so the same failure later is logged again.
    if (m_messages.empty())
        return;
    try {
        ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
        m_messages.deliver(returnDatabank);
        m_deliveryTrouble.clear();
    } catch (const platform::Failure& failure) {
        const std::string text = std::string("a waiting message could not be written: ") + failure.what();
        // The same text is logged once, however often the delivery fails with it.
        if (m_deliveryTrouble.shouldSay(text))
            m_log.write(text);
    }
}

void Engine::reject(const std::string& number, const std::string& reason)
{
    m_book.forgetTrouble(number);
    try {
        const std::string where = m_spool.reject(number);
        m_book.finish(number, phaseOf(Outcome::Refused), "rejected: " + reason);
        m_log.write("request " + number + " rejected, moved to " + where + ": " + reason);
    } catch (const platform::Failure& failure) {
        // Only NotFound with the file really gone counts as taken back; any other failure goes up
        // to takeOrLeave, which leaves the request waiting.
        if (failure.kind() != platform::FailureKind::NotFound ||
            m_data.services().files.exists(m_spool.pathOf(number)))
            throw;
        m_book.finish(number, protocol::RequestPhase::Cancelled);
        m_log.write("request " + number + " was taken back before it could be rejected: " + reason);
    }
}

void Engine::cancel(const std::string& number, const std::string& when)
{
    try {
        removeRequest(number);
    } catch (const platform::Failure& failure) {
        // Still waiting, and still cancelled: the next pass tries the deletion again.
        m_book.interrupt(number);
        noteTrouble(number, "request " + number + " cancelled " + when +
                                ", but it cannot be deleted: " + failure.what());
        return;
    }
    // The book is finished as cancelled only after the deletion succeeded; a failed one keeps the
    // request waiting and still cancelled.
    m_book.leaveAnswer(number, std::nullopt);
    m_book.forgetTrouble(number);
    m_book.finish(number, protocol::RequestPhase::Cancelled);
    m_log.write("request " + number + " cancelled " + when);
}

void Engine::removeRequest(const std::string& number)
{
    try {
        m_spool.remove(number);
    } catch (const platform::Failure& failure) {
        // As in reject: a file already gone is no failure, any other failure is thrown to the
        // caller.
        if (failure.kind() != platform::FailureKind::NotFound ||
            m_data.services().files.exists(m_spool.pathOf(number)))
            throw;
    }
}

void Engine::noteTrouble(const std::string& number, const std::string& text)
{
    // The book decides whether this text for this request was said already.
    if (m_book.troubleToSay(number, text))
        m_log.write(text);
}

bool Engine::isOurReturnDatabank(const std::string& name) const
{
    // Blanks are trimmed and case ignored, so " RET " matches "ret"; an empty configured name
    // matches nothing, and every request is then refused.
    const std::string ours = databank::trimBlanks(m_config.returnDatabank);
    return !ours.empty() && databank::equalsIgnoringCase(databank::trimBlanks(name), ours);
}

} // namespace engine

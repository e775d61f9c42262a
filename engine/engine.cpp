#include "engine/engine.h"

#include "databank/data.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "engine/return_databank.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "protocol/request.h"

namespace engine {

namespace {

std::string describeEntries(const protocol::ParsedRequest& parsed)
{
    std::string text;
    for (const auto& [key, value] : parsed.entries)
        text += (text.empty() ? "" : ", ") + key + "=" + value;
    return text;
}

// The user sees a listing without these entries; the log says that there were some.
std::string leftOutNote(const Listing& listing)
{
    const bool one = listing.leftOut == 1;
    return "listing of " + listing.directory + " on " + listing.node + " left out " +
           std::to_string(listing.leftOut) +
           (one ? " entry whose name cannot" : " entries whose names cannot") + " be shown";
}

protocol::RequestPhase phaseOf(Outcome outcome)
{
    return outcome == Outcome::Done ? protocol::RequestPhase::Done : protocol::RequestPhase::Failed;
}

} // namespace

Engine::Engine(databank::Data& data, EngineConfig config, EngineLog& log, RemoteLink* remoteLink)
    : m_data(data), m_config(std::move(config)), m_log(log),
      m_spool(data.services().files, basics::WindowsPath(m_config.inputDirectory),
              m_config.rejectedDirectory()),
      m_tracker(data, log, m_config.statesPath(), m_config.cancelPath()),
      m_book(data, m_spool, m_tracker, log), m_nodes(data, m_config),
      m_partials(data, m_config.partialsPath()), m_actions(&m_partials),
      m_remoteLink(remoteLink ? *remoteLink : m_noRemoteLink),
      m_staging(data.services(), m_config.stagingPath()),
      m_remote(m_remoteLink, m_staging, m_actions, &m_partials), m_handler(m_nodes, m_actions, m_remote),
      m_messages(data, m_config.messagesPath())
{
    for (const std::string& line : m_partials.removeLeftOver(m_nodes, m_remoteLink))
        m_log.write(line);
}

Engine::~Engine()
{
    m_tracker.flush(true);
}

void Engine::pass(const std::function<bool()>& stopRequested)
{
    const WorkHooks hooks{[this, stopRequested] {
                              if (stopRequested())
                                  return true;
                              m_cancelling = m_book.cancelRequested();
                              return m_cancelling;
                          },
                          [this](const TransferProgress& progress) { m_book.progress(progress); }};
    m_actions.setHooks(hooks);
    m_remote.setHooks(hooks);
    deliverMessage();
    const std::vector<std::string> waiting = m_spool.waiting();
    m_book.refresh(waiting);
    for (const std::string& number : waiting) {
        if (stopRequested())
            break;
        m_cancelling = false;
        try {
            take(number);
        } catch (const platform::Failure& failure) {
            m_book.interrupt(number);
            noteTrouble(number, "request " + number + " left waiting: " + failure.what());
        } catch (const WorkStopped&) {
            if (m_cancelling) {
                cancel(number, "while it ran; what it had written is removed");
                continue;
            }
            m_book.interrupt(number);
            m_log.write("request " + number + " left waiting: stopped half way");
            break;
        }
    }
    m_tracker.flush();
}

void Engine::take(const std::string& number)
{
    platform::FileSystem& files = m_data.services().files;
    const std::string path = m_spool.pathOf(number);
    if (m_book.cancelWanted(number)) {
        cancel(number, "before it started");
        return;
    }
    const std::optional<platform::FileStat> found = files.ordinaryFileStat(path);
    const RequestRecord* record = m_book.find(number);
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
        if (record->answeredFile == stat) {
            answer(number);
            return;
        }
        m_book.leaveAnswer(number, std::nullopt);
    }

    if (stat.length > RequestSpool::MaxRequestBytes) {
        reject(number, "not read: it is " + std::to_string(stat.length) + " bytes long, more than the " +
                           std::to_string(RequestSpool::MaxRequestBytes) + " a request may have");
        return;
    }
    // An incomplete request is read again only once it has changed.
    const RequestRecord& read = m_book.read(number, stat, settled);
    if (read.incomplete()) {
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
    m_log.write("request " + number + " " + protocol::actionName(request.action) + ": " +
                describeEntries(read.parsed));
    if (!isOurReturnDatabank(request.returnFile)) {
        reject(number, std::string("refused: its ") + protocol::request_key::ReturnFile + " " +
                           request.returnFile + " is not the return databank " + m_config.returnDatabank);
        return;
    }
    ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
    m_book.start(number);
    const Answer result = m_handler.handle(request, returnDatabank);
    const bool failed = result.outcome != Outcome::Done;
    m_book.finish(number, phaseOf(result.outcome),
                  failed && result.messageBox ? result.messageBox->text : "");
    if (result.messageBox)
        m_log.write("request " + number + " answered: " + result.messageBox->text);
    if (result.listing && result.listing->leftOut > 0)
        m_log.write(leftOutNote(*result.listing));
    // Taken away by the window while it ran, the request is still answered: its work is done.
    m_book.keepAnswer(number, result, files.ordinaryFileStat(path).value_or(platform::FileStat{}));
    answer(number);
}

void Engine::answer(const std::string& number)
{
    const RequestRecord* record = m_book.find(number);
    if (!record || !record->unwritten)
        return;
    Answer left = *record->unwritten;
    try {
        ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
        if (left.messageBox) {
            m_messages.send(*left.messageBox, returnDatabank);
            left.messageBox.reset(); // written or queued: never twice
            m_book.leaveAnswer(number, left);
        }
        if (left.listing)
            returnDatabank.writeListing(*left.listing);
    } catch (const platform::Failure& failure) {
        noteTrouble(number,
                    "request " + number + " kept: its answer could not be written: " + failure.what());
        return;
    }
    // Answered: should the deletion fail, the next pass only tries the deletion again.
    m_book.leaveAnswer(number, Answer{});
    removeRequest(number);
    m_book.leaveAnswer(number, std::nullopt);
    m_book.forgetTrouble(number);
    m_log.write("request " + number + " done");
}

void Engine::deliverMessage()
{
    if (m_messages.empty())
        return;
    try {
        ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
        m_messages.deliver(returnDatabank);
        m_deliveryTrouble.clear();
    } catch (const platform::Failure& failure) {
        const std::string text = std::string("a waiting message could not be written: ") + failure.what();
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
        if (failure.kind() != platform::FailureKind::NotFound ||
            m_data.services().files.exists(m_spool.pathOf(number)))
            throw;
    }
}

void Engine::noteTrouble(const std::string& number, const std::string& text)
{
    if (m_book.troubleToSay(number, text))
        m_log.write(text);
}

bool Engine::isOurReturnDatabank(const std::string& name) const
{
    const std::string ours = databank::trimBlanks(m_config.returnDatabank);
    return !ours.empty() && databank::equalsIgnoringCase(databank::trimBlanks(name), ours);
}

} // namespace engine

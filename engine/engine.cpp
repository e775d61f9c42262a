#include "engine/engine.h"

#include <algorithm>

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

} // namespace

Engine::Engine(databank::Data& data, EngineConfig config, EngineLog& log, RemoteLink* remoteLink)
    : m_data(data), m_config(std::move(config)), m_log(log),
      m_spool(data.services().files, data.services().clock, basics::WindowsPath(m_config.inputDirectory),
              m_config.rejectedDirectory()),
      m_tracker(data, m_spool, log, m_config.statesPath(), m_config.cancelPath()), m_nodes(data, m_config),
      m_partials(data, m_config.partialsPath()), m_actions(&m_partials),
      m_remoteLink(remoteLink ? *remoteLink : m_noRemoteLink),
      m_staging(data.services().files, data.services().drives.toHost(m_config.stagingPath())),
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
                              m_cancelling = m_tracker.cancelRequested();
                              return m_cancelling;
                          },
                          [this](const TransferProgress& progress) { m_tracker.progress(progress); }};
    m_actions.setHooks(hooks);
    m_remote.setHooks(hooks);
    deliverMessage();
    const std::vector<std::string> waiting = m_spool.waiting();
    m_tracker.refreshWaiting(waiting);
    std::erase_if(m_troubles, [&](const auto& trouble) {
        return std::find(waiting.begin(), waiting.end(), trouble.first) == waiting.end();
    });
    for (const std::string& number : waiting) {
        if (stopRequested())
            break;
        m_cancelling = false;
        try {
            take(number);
        } catch (const platform::Failure& failure) {
            m_tracker.interrupt(number);
            noteTrouble(number, "request " + number + " left waiting: " + failure.what());
        } catch (const WorkStopped&) {
            if (m_cancelling) {
                cancel(number, "while it ran; what it had written is removed");
                continue;
            }
            m_tracker.interrupt(number);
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
    if (m_tracker.cancelWanted(number)) {
        cancel(number, "before it started");
        return;
    }
    const std::optional<platform::FileStat> found = files.ordinaryFileStat(path);
    if (!found) {
        if (const auto pending = m_pending.find(number); pending != m_pending.end()) {
            // Carried out already: its answer is still given, this once.
            answer(number, pending->second.answer);
            m_pending.erase(number);
            return;
        }
        m_tracker.finish(number, protocol::RequestPhase::Cancelled);
        m_log.write("request " + number + " was taken back before it was carried out");
        return;
    }
    const platform::FileStat stat = *found;
    // Judged before reading: once settled, any change made after the reading shows in the metadata.
    const bool settled = files.timesSettled(stat);
    const auto pending = m_pending.find(number);
    if (pending != m_pending.end()) {
        if (pending->second.request == stat) {
            answer(number, pending->second.answer);
            return;
        }
        m_pending.erase(pending);
    }

    if (stat.length > RequestSpool::MaxRequestBytes) {
        reject(number, "not read: it is " + std::to_string(stat.length) + " bytes long, more than the " +
                           std::to_string(RequestSpool::MaxRequestBytes) + " a request may have");
        return;
    }
    // An incomplete request is read again only once it has changed.
    const protocol::ParsedRequest parsed = m_spool.unchangedSinceIncomplete(number, stat)
                                               ? protocol::ParsedRequest{}
                                               : protocol::readRequest(m_data, path);
    if (parsed.state == protocol::ParsedRequest::State::Incomplete) {
        if (m_spool.incompleteTooLong(number, stat, settled))
            reject(number, std::string("still incomplete (no ") + protocol::request_key::MoxAction +
                               ") after 60 seconds");
        return;
    }
    m_spool.forget(number);
    if (parsed.state == protocol::ParsedRequest::State::Unparsable) {
        reject(number, "cannot be parsed: " + parsed.reason);
        return;
    }
    const protocol::Request& request = parsed.request;
    m_log.write("request " + number + " " + protocol::actionName(request.action) + ": " +
                describeEntries(parsed));
    if (!isOurReturnDatabank(request.returnFile)) {
        reject(number, std::string("refused: its ") + protocol::request_key::ReturnFile + " " +
                           request.returnFile + " is not the return databank " + m_config.returnDatabank);
        return;
    }
    ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
    m_tracker.start(number, stat, request);
    const Answer result = m_handler.handle(request, returnDatabank);
    const bool failed = result.messageBox && result.messageBox->style == StopStyle;
    m_tracker.finish(number, failed ? protocol::RequestPhase::Failed : protocol::RequestPhase::Done,
                     failed ? result.messageBox->text : "");
    if (result.messageBox)
        m_log.write("request " + number + " answered: " + result.messageBox->text);
    if (result.listing && result.listing->leftOut > 0)
        m_log.write(leftOutNote(*result.listing));
    // Taken away by the window while it ran, the request is still answered: its work is done.
    PendingAnswer& kept =
        m_pending[number] = {files.ordinaryFileStat(path).value_or(platform::FileStat{}), result};
    answer(number, kept.answer);
}

void Engine::answer(const std::string& number, Answer& answer)
{
    try {
        ReturnDatabank returnDatabank(m_data, m_config.returnDatabank);
        if (answer.messageBox) {
            m_messages.send(*answer.messageBox, returnDatabank);
            answer.messageBox.reset(); // written or queued: never twice
        }
        if (answer.listing)
            returnDatabank.writeListing(*answer.listing);
    } catch (const platform::Failure& failure) {
        noteTrouble(number,
                    "request " + number + " kept: its answer could not be written: " + failure.what());
        return;
    }
    // Answered: should the deletion fail, the next pass only tries the deletion again.
    answer = {};
    removeRequest(number);
    m_pending.erase(number);
    m_troubles.erase(number);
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
        if (text != m_deliveryTrouble)
            m_log.write(text);
        m_deliveryTrouble = text;
    }
}

void Engine::reject(const std::string& number, const std::string& reason)
{
    m_troubles.erase(number);
    try {
        const std::string where = m_spool.reject(number);
        m_tracker.finish(number, protocol::RequestPhase::Failed, "rejected: " + reason);
        m_log.write("request " + number + " rejected, moved to " + where + ": " + reason);
    } catch (const platform::Failure& failure) {
        if (failure.kind() != platform::FailureKind::NotFound ||
            m_data.services().files.exists(m_spool.pathOf(number)))
            throw;
        m_tracker.finish(number, protocol::RequestPhase::Cancelled);
        m_log.write("request " + number + " was taken back before it could be rejected: " + reason);
    }
}

void Engine::cancel(const std::string& number, const std::string& when)
{
    try {
        removeRequest(number);
    } catch (const platform::Failure& failure) {
        // Still waiting, and still cancelled: the next pass tries the deletion again.
        m_tracker.interrupt(number);
        noteTrouble(number, "request " + number + " cancelled " + when +
                                ", but it cannot be deleted: " + failure.what());
        return;
    }
    m_pending.erase(number);
    m_troubles.erase(number);
    m_tracker.finish(number, protocol::RequestPhase::Cancelled);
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
    std::string& last = m_troubles[number];
    if (last != text)
        m_log.write(text);
    last = text;
}

bool Engine::isOurReturnDatabank(const std::string& name) const
{
    const std::string ours = databank::trimBlanks(m_config.returnDatabank);
    return !ours.empty() && databank::equalsIgnoringCase(databank::trimBlanks(name), ours);
}

} // namespace engine

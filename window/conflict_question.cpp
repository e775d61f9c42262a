/*
 * Asks the user what to do when copies, moves or renames meet targets that already exist, and
 * offers to send such a job again with another "Overwrite". SentJobs::sent keeps each refusable
 * request under its request file's number as it is written. When the engine reports a finish,
 * takeFinished gives back and drops the oldest matching request. askToSendAgain then takes that
 * request and the finish: it asks the conflict question when the job counted conflicts, or a
 * Yes/No question when a single target stood, and gives the request with the new choice.
 */
#include "window/conflict_question.h"

#include <algorithm>
#include <array>
#include <vector>

#include "basics/windows_path.h"
#include "engine_link/transfers.h"
#include "window/dialogs.h"

namespace window {

namespace {

struct ConflictChoice
{
    ConflictAnswer answer;
    const char* caption;
};

// The entries' order is the buttons' order, since askAboutConflicts maps the index that choose
// gives straight back into this table.
constexpr std::array<ConflictChoice, 4> ConflictChoices = {{
    {ConflictAnswer::ReplaceAll, "Replace all"},
    {ConflictAnswer::ReplaceOlder, "Replace older"},
    {ConflictAnswer::SkipThose, "Skip those"},
    {ConflictAnswer::Cancel, "Cancel"},
}};

// Cancel gives nothing, so the caller sends no request.
std::optional<protocol::OverwriteChoice> overwriteOf(ConflictAnswer answer)
{
    switch (answer) {
    case ConflictAnswer::ReplaceAll:
        return protocol::OverwriteChoice::Replace;
    case ConflictAnswer::ReplaceOlder:
        return protocol::OverwriteChoice::Older;
    case ConflictAnswer::SkipThose:
        return protocol::OverwriteChoice::Skip;
    case ConflictAnswer::Cancel:
        break;
    }
    return std::nullopt;
}

// Only these can meet a target that stands.
bool refusableByTarget(const protocol::Request& request)
{
    const protocol::Action action = request.action;
    return (action == protocol::Action::Copy || action == protocol::Action::Move ||
            action == protocol::Action::Rename) &&
           request.overwrite != protocol::OverwriteChoice::Replace;
}

} // namespace

std::optional<protocol::OverwriteChoice> askAboutConflicts(Dialogs& dialogs, std::uint64_t count,
                                                           const std::string& first)
{
    // For count 1 the text reads "1 target exists already and differs from its source:" followed
    // by the path; for count 3 it reads "3 targets exist already and differ from their sources,
    // the first of them:" followed by the path.
    const std::string many = count == 1 ? "1 target exists" : std::to_string(count) + " targets exist";
    std::string text = many + " already and " + (count == 1 ? "differs" : "differ") + " from " +
                       (count == 1 ? "its source" : "their sources");
    if (!first.empty())
        text += (count == 1 ? ":\r\n" : ", the first of them:\r\n") + first;
    text += "\r\nWhat should be done with " + std::string(count == 1 ? "it" : "them") + "?";
    std::vector<std::string> captions;
    for (const ConflictChoice& choice : ConflictChoices)
        captions.emplace_back(choice.caption);
    const std::optional<std::size_t> taken = dialogs.choose(text, captions, "Targets exist");
    // An index past the table counts as a box closed without an answer.
    if (!taken || *taken >= ConflictChoices.size())
        return std::nullopt;
    return overwriteOf(ConflictChoices[*taken].answer);
}

void SentJobs::sent(const std::string& file, const protocol::Request& request)
{
    const std::string number(basics::nameText(file));
    // With no number taken from file there is nothing a finish could match, so the request is not
    // kept.
    if (number.empty() || !refusableByTarget(request))
        return;
    m_sent.push_back({number, request});
    // At MostKept + 1 entries the oldest is dropped, which keeps the queue's size bounded.
    if (m_sent.size() > MostKept)
        m_sent.pop_front();
}

// The oldest request of that number, action and paths is the one that finished: requests of one
// number are taken and finished in the order they were written.
std::optional<protocol::Request> SentJobs::takeFinished(const protocol::RequestState& finished)
{
    // A match needs the number, the action's name and both paths; a path the request lacks
    // compares as an empty string.
    const auto found = std::find_if(m_sent.begin(), m_sent.end(), [&](const Sent& sent) {
        const protocol::Request& request = sent.request;
        return sent.number == finished.spoolNumber &&
               finished.action == protocol::actionName(request.action) &&
               finished.fromPath == request.fromPath.value_or("") &&
               finished.toPath == request.toPath.value_or("");
    });
    if (found == m_sent.end())
        return std::nullopt;
    // The request is moved out before erase, which invalidates found.
    protocol::Request taken = std::move(found->request);
    m_sent.erase(found);
    return taken;
}

std::optional<protocol::Request> askToSendAgain(Dialogs& dialogs, const protocol::Request& sent,
                                                const protocol::RequestState& finished)
{
    if (finished.phase != protocol::RequestPhase::Failed || !refusableByTarget(sent))
        return std::nullopt;
    protocol::Request again = sent;
    // A conflict count means one question for the whole job, showing the first conflict when one
    // is listed.
    if (finished.job && finished.job->conflicts > 0) {
        const std::vector<std::string>& first = finished.job->firstConflicts;
        const auto choice =
            askAboutConflicts(dialogs, finished.job->conflicts, first.empty() ? "" : first.front());
        if (!choice)
            return std::nullopt;
        again.overwrite = *choice;
        return again;
    }
    if (!protocol::refusedForExistingTarget(finished))
        return std::nullopt;
    const std::string target = engine_link::locationText(finished.toNode, finished.toPath);
    if (dialogs.show("The target exists already. Do you want to replace it?\r\n" + target,
                     style::YesNo + style::Question, "Target exists") != button::Yes)
        return std::nullopt;
    // The resent request replaces its target, so sent will not keep it, since refusableByTarget
    // excludes Replace.
    again.overwrite = protocol::OverwriteChoice::Replace;
    return again;
}

} // namespace window

#include "window/conflict_question.h"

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

constexpr std::array<ConflictChoice, 4> ConflictChoices = {{
    {ConflictAnswer::ReplaceAll, "Replace all"},
    {ConflictAnswer::ReplaceOlder, "Replace older"},
    {ConflictAnswer::SkipThose, "Skip those"},
    {ConflictAnswer::Cancel, "Cancel"},
}};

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
    return (request.action == protocol::Action::Copy || request.action == protocol::Action::Move) &&
           request.overwrite != protocol::OverwriteChoice::Replace;
}

} // namespace

std::optional<protocol::OverwriteChoice> askAboutConflicts(Dialogs& dialogs, std::uint64_t count,
                                                           const std::string& first)
{
    const std::string many = count == 1 ? "1 target exists" : std::to_string(count) + " targets exist";
    std::string text = many + " already and " + (count == 1 ? "differs" : "differ") +
                       " from " + (count == 1 ? "its source" : "their sources");
    if (!first.empty())
        text += (count == 1 ? ":\r\n" : ", the first of them:\r\n") + first;
    text += "\r\nWhat should be done with " + std::string(count == 1 ? "it" : "them") + "?";
    std::vector<std::string> captions;
    for (const ConflictChoice& choice : ConflictChoices)
        captions.emplace_back(choice.caption);
    const std::optional<std::size_t> taken = dialogs.choose(text, captions, "Targets exist");
    if (!taken || *taken >= ConflictChoices.size())
        return std::nullopt;
    return overwriteOf(ConflictChoices[*taken].answer);
}

void SentJobs::sent(const std::string& file, const protocol::Request& request)
{
    const std::string number(basics::nameText(file));
    if (number.empty())
        return;
    // The engine reuses a number once it has taken its file: what was kept under it is older news.
    if (refusableByTarget(request))
        m_sent.insert_or_assign(number, request);
    else
        m_sent.erase(number);
}

// The number alone could name an older request of a reused file: the action and the paths the
// states name must be the request's too.
std::optional<protocol::Request> SentJobs::takeFinished(const protocol::RequestState& finished)
{
    const auto found = m_sent.find(finished.spoolNumber);
    if (found == m_sent.end())
        return std::nullopt;
    const protocol::Request& request = found->second;
    if (finished.action != protocol::actionName(request.action) ||
        finished.fromPath != request.fromPath.value_or("") || finished.toPath != request.toPath.value_or(""))
        return std::nullopt;
    protocol::Request taken = request;
    m_sent.erase(found);
    return taken;
}

std::optional<protocol::Request> askToSendAgain(Dialogs& dialogs, const protocol::Request& sent,
                                                const protocol::RequestState& finished)
{
    if (finished.phase != protocol::RequestPhase::Failed || !refusableByTarget(sent))
        return std::nullopt;
    protocol::Request again = sent;
    if (finished.job && finished.job->conflicts > 0) {
        const std::vector<std::string>& first = finished.job->firstConflicts;
        const auto choice = askAboutConflicts(dialogs, finished.job->conflicts, first.empty() ? "" : first.front());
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
    again.overwrite = protocol::OverwriteChoice::Replace;
    return again;
}

} // namespace window

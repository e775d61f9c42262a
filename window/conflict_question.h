#pragma once

#include <deque>
#include <optional>
#include <string>

#include "protocol/request.h"
#include "protocol/request_states.h"

namespace window {

class Dialogs;

// The choices the conflict question offers, in its buttons' order, and the "Overwrite" each sends.
enum class ConflictAnswer { ReplaceAll, ReplaceOlder, SkipThose, Cancel };

// Asks once what to do with the targets that stand and differ from their sources: how many there
// are, the first of them, and Replace all, Replace older, Skip those, Cancel. Gives the choice to
// send the job again with; nothing for Cancel or a box closed without an answer.
std::optional<protocol::OverwriteChoice> askAboutConflicts(Dialogs& dialogs, std::uint64_t count,
                                                           const std::string& first);

// The copies, moves and renames the window sent that a target standing would refuse, kept with their
// request file's number until the engine tells that they finished, so that the user can send one
// again with another "Overwrite". The engine frees a number as soon as it takes the file, so one
// number may stand for several requests at once, which finish in the order they were sent.
class SentJobs
{
  public:
    // The most requests kept; beyond it the oldest go: their finishes were lost (an engine that
    // started afresh without its states).
    static constexpr std::size_t MostKept = 10000;

    // request was written into the input directory as the file named file (its number there, or a
    // path ending in it). A request that replaces every target already is never refused for one, and
    // is not kept.
    void sent(const std::string& file, const protocol::Request& request);
    // The request finished is, when the window sent it: taken out, since it finishes once.
    std::optional<protocol::Request> takeFinished(const protocol::RequestState& finished);

  private:
    struct Sent
    {
        std::string number;
        protocol::Request request;
    };
    std::deque<Sent> m_sent; // oldest first
};

// What the user wants sent again for a job of the window's that finished: with conflicts, the
// conflict question's choice; a single file refused because its target stands, that file replaced
// when the user says so. Nothing when the job needs no question or the user wants nothing sent.
std::optional<protocol::Request> askToSendAgain(Dialogs& dialogs, const protocol::Request& sent,
                                                const protocol::RequestState& finished);

} // namespace window

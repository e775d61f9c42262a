/*
 * Counts failed guarded steps and says them through the program log and the notice signal, holding
 * texts back until ready() and leaving out repeats that m_said rules out.
 */
#include "window/failure_report.h"

#include <utility>

#include "window/program_log.h"

namespace window {

std::string skippedStepText(const std::string& cause)
{
    return "A step could not be carried out and was skipped: " + cause;
}

void FailureReport::heard(const platform::Failure& failure)
{
    ++m_heard;
    // Counted before this check, so heardCount includes a failure heard while a text is being
    // written, which is never said and so cannot set off another write.
    if (m_saying)
        return;
    const std::string said = skippedStepText(failure.what());
    if (m_said.shouldSay(said))
        say(said);
}

void FailureReport::say(const std::string& text)
{
    if (!m_ready) {
        m_kept.push_back(text);
        return;
    }
    m_saying = true;
    m_log.write(text);
    m_log.flush();
    m_saying = false;
    emit notice(text);
}

void FailureReport::ready()
{
    m_ready = true;
    // exchange empties m_kept before saying, and m_ready is already set, so each kept text goes
    // out instead of back into the list.
    for (const std::string& text : std::exchange(m_kept, {}))
        say(text);
}

} // namespace window

#pragma once

#include <string>
#include <vector>

#include <QObject>

#include "basics/said_once.h"
#include "engine_link/guarding.h"

namespace window {

class ProgramLog;

// Where the window says the steps it could not carry out: in the program log with their cause, and
// as a notice for the status bar. It hears every guarded step that fails (the handlers skip the
// step and go on); such a failure is said once until its text changes or a poll tick runs through
// without one, lest a failure that comes back at every tick fill the log.
class FailureReport : public QObject, public engine_link::FailureSink
{
    Q_OBJECT

  public:
    // When what it says reaches the log and the status bar: at once, or from ready() on. A window
    // takes its first steps while it is built, before its log is open and its status bar listens:
    // what they say is kept until then.
    enum class Saying { AtOnce, FromReady };

    explicit FailureReport(ProgramLog& log, Saying saying = Saying::AtOnce)
        : m_log(log), m_ready(saying == Saying::AtOnce)
    {
    }

    // A guarded step failed.
    void heard(const platform::Failure& failure) override;
    // Says text (a step the handler names itself, such as a request not written), every time.
    void say(const std::string& text);
    // The log is open and the status bar listens: says what was kept, in the order it came, and
    // from now on everything as it comes.
    void ready();

    // How many failures were heard so far, said or not.
    long heardCount() const { return m_heard; }
    // Things go well again: the next failure is said whatever its text.
    void clear() { m_said.clear(); }

  signals:
    void notice(const std::string& text);

  private:
    ProgramLog& m_log;
    basics::SaidOnce m_said;
    long m_heard = 0;
    // Set while a text is being said: the log's own failure to write it is not said again.
    bool m_saying = false;
    bool m_ready;
    // What was said before ready().
    std::vector<std::string> m_kept;
};

// The words for a guarded step that failed: what the log and the status bar say.
std::string skippedStepText(const std::string& cause);

} // namespace window

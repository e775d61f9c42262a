#pragma once

#include <string>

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
    explicit FailureReport(ProgramLog& log) : m_log(log) {}

    // A guarded step failed.
    void heard(const platform::Failure& failure) override;
    // Says text (a step the handler names itself, such as a request not written), every time.
    void say(const std::string& text);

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
};

// The words for a guarded step that failed: what the log and the status bar say.
std::string skippedStepText(const std::string& cause);

} // namespace window

/*
 * Runs a program as a QProcess with the test's whole environment plus the prefix variable, with
 * standard output and error merged into one channel. Stopping tries terminate first, then kill.
 */
#include "tests/support/engine_process.h"

namespace testsupport {

bool EngineProcess::start(const std::string& program, const std::string& prefix, int waitMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MOXDESK_PREFIX"), QString::fromStdString(prefix));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QString::fromStdString(program), {});
    return m_process.waitForStarted(waitMs);
}

bool EngineProcess::stop(int waitMs)
{
    // A process never started, or already ended, counts as stopped.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (m_process.waitForFinished(waitMs))
        return true;
    // After the kill the wait's result is not looked at; false only tells that terminate was not
    // enough.
    m_process.kill();
    m_process.waitForFinished(waitMs);
    return false;
}

} // namespace testsupport

/*
 * Sets up a desk for window benchmarks: it writes FileLoc, settings and a node file under a host
 * prefix, starts mox-engine as a child process with its output discarded, then creates, loads and
 * shows the window. waitUntil pumps Qt events until a predicate holds or a minute passes, and
 * settle drains what is pending. runWindowBenchmarks creates the QApplication before any benchmark
 * builds widgets.
 */
#include "window_bench_support.h"

#include <filesystem>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "tests/support/temp_prefix.h"
#include "window/main_window.h"

namespace windowbench {

namespace {

// One minute, used for the engine's start, for its end and for every waitUntil.
constexpr int GiveUpMs = 60000;

} // namespace

EngineDesk::EngineDesk(const std::string& engine, const std::string& driveC)
{
    // Node drives are host folders, reached through Z: as the engine reaches every host path.
    m_host.prefix.addDrive('Z', "/");
    write("FileLoc", "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                     "OLMK Settings=C:\\MOX\\Settings\r\nOLMK Cluster Nodes=C:\\MOX\\Nodes\r\n"
                     "Temporary path=C:\\MOX\\Temp\r\n");
    write("MOX/Settings", "Describtion=Desk One\r\n");
    write("MOX/Nodes/node-a", "Drive C=" + driveC + "\r\n");
    std::filesystem::create_directories(hostC("MOX/Input"));
    std::filesystem::create_directories(hostC("MOX/Temp"));
    std::filesystem::create_directories(hostC("Prog"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The engine is pointed at the same prefix through this variable.
    environment.insert(QStringLiteral("MOXDESK_PREFIX"), QString::fromStdString(m_host.prefix.prefix()));
    m_engine.setProcessEnvironment(environment);
    m_engine.setStandardOutputFile(QProcess::nullDevice());
    m_engine.setStandardErrorFile(QProcess::nullDevice());
    m_engine.start(QString::fromStdString(engine), {});
    // When the engine has not started, the constructor throws before any window exists.
    if (!m_engine.waitForStarted(GiveUpMs))
        throw std::runtime_error("mox-engine did not start");

    m_window = std::make_unique<window::Window>(m_data, m_host.services(), m_dialogs);
    m_window->load();
    m_window->show();
}

EngineDesk::~EngineDesk()
{
    // The window is destroyed first; then the engine is asked to end and waited on for up to a
    // minute.
    m_window.reset();
    m_engine.terminate();
    m_engine.waitForFinished(GiveUpMs);
}

void EngineDesk::waitUntil(const std::function<bool()>& done, const std::string& what)
{
    // The timer wakes the loop, so that done is looked at often without the loop spinning.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    QElapsedTimer patience;
    patience.start();
    while (!done()) {
        if (patience.elapsed() > GiveUpMs)
            throw std::runtime_error(what + " was never shown; the engine's log:\n" +
                                     testsupport::TempPrefix::readFile(hostC("MOX/mox-engine.log")));
        // WaitForMoreEvents blocks until an event arrives, and the 1 ms timer makes sure one
        // comes.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

std::string EngineDesk::hostC(const std::string& relative) const
{
    return m_host.prefix.driveC() + "/" + relative;
}

void EngineDesk::write(const std::string& relative, const std::string& bytes) const
{
    testsupport::TempPrefix::writeFile(hostC(relative), bytes);
}

void settle()
{
    // Three rounds in all, each handling events for at most 10 seconds, with 10 ms pauses between
    // them.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10000);
    for (int round = 0; round < 2; ++round) {
        QThread::msleep(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10000);
    }
}

int runWindowBenchmarks(int argc, char** argv)
{
    // An offscreen platform is set only when the variable is empty or unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Returns 0 whatever the benchmarks report.
    return 0;
}

} // namespace windowbench

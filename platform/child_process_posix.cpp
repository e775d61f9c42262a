#include "platform/child_process.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "basics/slash_path.h"
#include "platform/failure.h"

extern char** environ;

namespace platform {

namespace {

constexpr std::size_t outputLimit = 64 * 1024;

// The file a bare program name stands for, searched in PATH as a shell would; a name with a slash
// stands for itself. Searched here rather than in the child, where only async-signal-safe calls
// may run between fork and exec.
std::string programPath(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string found = findProgram(program, path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    if (found.empty())
        throw failureFromErrno(ENOENT, "start", program);
    return found;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in the child between fork and exec: async-signal-safe calls only. Reports a failure to
// exec as its errno through report, whose closing on a successful exec tells the parent all went well.
[[noreturn]] void becomeProgram(const char* program, char* const* arguments, char* const* environment,
                                int output, int report, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) {
        const int error = errno;
        (void)!write(report, &error, sizeof error);
        _exit(127);
    }
    // Descriptors the parent opened without close-on-exec (sockets of libraries, other children's
    // pipes) stay with the parent.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // A group of its own: a Ctrl-C at the terminal is the parent's to handle, which then stops the
    // child in its own time. Signals the parent ignores or blocks are the child's defaults again.
    setpgid(0, 0);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT})
        sigaction(signalNumber, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, arguments, environment);
    const int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment)
{
    if (arguments.empty())
        throw Failure(FailureKind::InvalidArgument, "No program to start");
    const std::string program = programPath(arguments.front());
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = environment;
    std::vector<char*> argumentPointers = pointersTo(argumentTexts);
    std::vector<char*> environmentPointers = pointersTo(environmentTexts);

    int output[2];
    int report[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw failureFromErrno(errno, "start", program);
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        close(output[0]);
        close(output[1]);
        throw failureFromErrno(error, "start", program);
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0)
        becomeProgram(program.c_str(), argumentPointers.data(), environmentPointers.data(), output[1],
                      report[1], parent);
    const int forkError = errno;
    close(output[1]);
    close(report[1]);
    if (child < 0) {
        close(output[0]);
        close(report[0]);
        throw failureFromErrno(forkError, "start", program);
    }

    int execError = 0;
    ssize_t got = 0;
    do
        got = read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        close(output[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        throw failureFromErrno(execError, "start", program);
    }
    m_pid = child;
    m_output = output[0];
    fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess()
{
    if (!m_exitCode)
        stop();
    close(m_output);
}

void ChildProcess::reap(int status)
{
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::running()
{
    if (m_exitCode)
        return false;
    int status = 0;
    const pid_t result = waitpid(m_pid, &status, WNOHANG);
    if (result == m_pid)
        reap(status);
    else if (result < 0 && errno == ECHILD)
        m_exitCode = 128; // reaped by someone else; it has ended all the same
    return !m_exitCode;
}

std::optional<int> ChildProcess::exitCode()
{
    running();
    return m_exitCode;
}

bool ChildProcess::waitForEnd(std::chrono::milliseconds timeout)
{
    SystemClock clock;
    return waitForEnd(timeout, clock);
}

bool ChildProcess::waitForEnd(std::chrono::milliseconds timeout, Clock& clock)
{
    const double deadline = clock.monotonicSeconds() + std::chrono::duration<double>(timeout).count();
    while (running()) {
        if (clock.monotonicSeconds() >= deadline)
            return false;
        clock.pause(0.01);
    }
    return true;
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    SystemClock clock;
    stop(clock, grace);
}

void ChildProcess::stop(Clock& clock, std::chrono::milliseconds grace)
{
    if (!running())
        return;
    kill(m_pid, SIGTERM);
    if (waitForEnd(grace, clock))
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
}

std::string ChildProcess::takeOutput()
{
    std::string taken;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(m_output, buffer, sizeof buffer);
        if (got > 0) {
            taken.append(buffer, static_cast<std::size_t>(got));
            if (taken.size() > outputLimit)
                taken.erase(0, taken.size() - outputLimit);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return taken;
        }
    }
}

std::string findProgram(const std::string& name, const std::string& directories)
{
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        const std::string directory = directories.substr(start, end - start);
        const std::string candidate = (basics::HostPath(directory.empty() ? "." : directory) / name).text();
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    return variables;
}

} // namespace platform

/*
 * Starts child processes for tests and owns them until they end. A ChildProgram either launches a
 * given program, with added environment variables and its output sent to the null device, or,
 * through startChildMain, runs a part of this test program registered with registerChildMain. The
 * first registration adds a gtest environment whose SetUp, in a copy started with the part's name
 * in its environment, runs that part in place of the tests and exits; registration therefore has
 * to happen before the tests run. On Windows the copy is this executable started again; elsewhere
 * it is a fork. waitFor polls for the exit code, and the destructor kills and reaps any child
 * still running.
 */
#include "tests/support/child_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/host_calls_windows.h"
#else
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Source of the environment the POSIX child inherits, apart from the variables it overrides.
extern char** environ;
#endif

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Where a copy of the test program finds the part it runs and that part's arguments.
constexpr const char* ChildMainVariable = "MOXDESK_TEST_CHILD_MAIN";
constexpr const char* ChildArgumentsVariable = "MOXDESK_TEST_CHILD_ARGUMENTS";
// Between the arguments in their variable: no text a test passes holds it.
constexpr char ArgumentSeparator = '\x1f';

// Built on first use, so the map exists even for a registration made during static initialization.
std::map<std::string, ChildMain>& childMains()
{
    static std::map<std::string, ChildMain> mains;
    return mains;
}

// Runs main with arguments as the whole of a child program, and gives its exit code.
int runChildMain(const std::string& name, const std::vector<std::string>& arguments)
{
    // Exit code 4 for an unknown part, 1 for a part that throws, otherwise the part's own code.
    const auto found = childMains().find(name);
    if (found == childMains().end()) {
        std::fprintf(stderr, "no child part named %s\n", name.c_str());
        return 4;
    }
    try {
        return found->second(arguments);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "child %s failed: %s\n", name.c_str(), failure.what());
        return 1;
    }
}

// Text up to the first '='; with no '=' the whole text is the name.
std::string variableName(const std::string& variable)
{
    return variable.substr(0, variable.find('='));
}

#ifdef _WIN32

std::optional<std::string> variable(const char* name)
{
    const std::wstring wideName = platform::wideText(name);
    // With no buffer the call gives the size including the terminator, so 0 means the variable is
    // not set.
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0)
        return std::nullopt;
    std::wstring value(length, L'\0');
    // The second call gives the length without the terminator, which the resize drops.
    value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), length));
    return platform::utf8Text(value);
}

// This process's environment with variables added, as the block CreateProcessW takes.
std::wstring environmentBlock(const std::vector<std::string>& variables)
{
    std::vector<std::wstring> entries;
    wchar_t* const strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::string name = variableName(platform::utf8Text(entry));
        bool replaced = false;
        // Windows variable names match regardless of case, so "path" replaces an inherited "PATH".
        for (const std::string& added : variables)
            replaced = replaced || CompareStringOrdinal(platform::wideText(name).c_str(), -1,
                                                        platform::wideText(variableName(added)).c_str(), -1,
                                                        TRUE) == CSTR_EQUAL;
        if (!replaced)
            entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(strings);
    for (const std::string& added : variables)
        entries.push_back(platform::wideText(added));
    std::wstring block;
    for (const std::wstring& entry : entries)
        block += entry + L'\0';
    // Each entry ends in a NUL and one more NUL ends the block: {"A=1"} over "B=2" gives
    // "B=2\0A=1\0\0".
    return block + L'\0';
}

HANDLE processOf(std::intptr_t process)
{
    return reinterpret_cast<HANDLE>(process);
}

#else

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

#endif

// Runs the part a copy of the test program was started for, in place of its tests, and ends the
// program with the part's exit code.
class ChildMainRunner : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        const auto name = variable(ChildMainVariable);
        if (!name)
            return;
        std::vector<std::string> arguments;
        const std::string joined = variable(ChildArgumentsVariable).value_or("");
        // An empty variable gives no arguments. npos is clamped to the size, and start may reach
        // the size, so "a\x1f" gives "a" and "", and "a\x1f\x1fb" gives "a", "", "b".
        for (std::size_t start = 0; !joined.empty() && start <= joined.size();) {
            const std::size_t end = std::min(joined.find(ArgumentSeparator, start), joined.size());
            arguments.push_back(joined.substr(start, end - start));
            start = end + 1;
        }
        const int code = runChildMain(*name, arguments);
        // _Exit flushes no stdio buffers and runs no exit handlers, so output is flushed here
        // first.
        std::fflush(nullptr);
        std::_Exit(code);
    }
};

} // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& variables, bool showErrors)
{
#ifdef _WIN32
    std::wstring line = platform::wideText(platform::quotedCommandWord(program));
    for (const std::string& argument : arguments)
        line += L" " + platform::wideText(platform::quotedCommandWord(argument));
    std::wstring environment = environmentBlock(variables);

    // The null device is opened inheritable because the child gets only inheritable handles, for
    // stdin, stdout and, without showErrors, stderr.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nowhere =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                    OPEN_EXISTING, 0, nullptr);
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    // This process's stderr has to be made inheritable before the child can share it.
    if (showErrors && errors != nullptr && errors != INVALID_HANDLE_VALUE)
        SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    else
        errors = nowhere;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere;
    startup.hStdOutput = nowhere;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    // A process group of its own, so that a Ctrl+Break sent to it reaches no other program.
    if (CreateProcessW(platform::wideText(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, environment.data(), nullptr,
                       &startup, &process)) {
        // The thread handle is unused. If CreateProcessW fails, m_process stays 0 and started() is
        // false.
        CloseHandle(process.hThread);
        m_process = reinterpret_cast<std::intptr_t>(process.hProcess);
        m_id = process.dwProcessId;
    }
    // The child holds its own inherited copy, so the parent's can go.
    if (nowhere != INVALID_HANDLE_VALUE)
        CloseHandle(nowhere);
#else
    // Added variables come first, followed by the inherited ones whose name, compared with case,
    // is not added.
    std::vector<std::string> environment = variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& added : variables)
            replaced = replaced || variableName(*entry) == variableName(added);
        if (!replaced)
            environment.emplace_back(*entry);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Null-terminated pointers into the strings, which outlive the posix_spawn call.
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    };
    auto argvPointers = pointers(argv);
    auto environmentPointers = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!showErrors)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(),
                    environmentPointers.data()) == 0) {
        m_process = pid;
        m_id = static_cast<std::uint32_t>(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
#endif
}

// Zeroing the source's process leaves its destructor nothing to kill, wait for or close.
ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : m_process(std::exchange(other.m_process, 0)), m_id(other.m_id), m_killed(other.m_killed),
      m_exitCode(other.m_exitCode)
{
}

ChildProgram::~ChildProgram()
{
    if (m_process == 0)
        return;
    // A child with no recorded exit is killed and waited for, so none outlives its test.
    if (!m_exitCode) {
        kill();
        waitFor(Clock::duration::max());
    }
#ifdef _WIN32
    CloseHandle(processOf(m_process));
#endif
}

bool ChildProgram::started() const
{
    return m_process != 0;
}

std::string ChildProgram::stop()
{
#ifdef _WIN32
    // Only the child's own process group receives the Ctrl+Break, since it was created with
    // CREATE_NEW_PROCESS_GROUP. An empty result means the request was sent.
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_id))
        return {};
    return "this host sends no Ctrl+Break to a program's process group (GenerateConsoleCtrlEvent failed with "
           "error " +
           std::to_string(GetLastError()) + ")";
#else
    ::kill(static_cast<pid_t>(m_process), SIGTERM);
    return {};
#endif
}

void ChildProgram::kill()
{
    if (m_process == 0 || m_exitCode)
        return;
    // Makes waitFor report Killed rather than the 1 that TerminateProcess sets.
    m_killed = true;
#ifdef _WIN32
    TerminateProcess(processOf(m_process), 1);
#else
    ::kill(static_cast<pid_t>(m_process), SIGKILL);
#endif
}

std::optional<int> ChildProgram::waitFor(Clock::duration bound)
{
    if (m_process == 0 || m_exitCode)
        return m_exitCode;
    // A max bound waits without limit and avoids overflowing now() + max; a zero bound checks
    // once.
    const auto until = bound == Clock::duration::max() ? Clock::time_point::max() : Clock::now() + bound;
    for (;;) {
#ifdef _WIN32
        if (WaitForSingleObject(processOf(m_process), 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(processOf(m_process), &code);
            // Once recorded, the code is returned by every later call without another system
            // query.
            m_exitCode = m_killed ? Killed : static_cast<int>(code);
        }
#else
        int status = 0;
        // waitpid reaps the child once, which is why the code is kept in m_exitCode. A child ended
        // by a signal reads as Killed.
        if (::waitpid(static_cast<pid_t>(m_process), &status, WNOHANG) == static_cast<pid_t>(m_process))
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : Killed;
#endif
        if (m_exitCode || Clock::now() >= until)
            return m_exitCode;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string thisProgram()
{
#ifdef _WIN32
    std::wstring self(MAX_PATH, L'\0');
    // A result equal to the buffer size means the path was cut short, so the buffer doubles until
    // the path fits.
    while (GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())) == self.size())
        self.resize(self.size() * 2);
    self.resize(wcslen(self.c_str()));
    return platform::utf8Text(self);
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

bool registerChildMain(const std::string& name, ChildMain main)
{
    // Only the first registration adds the runner; gtest takes ownership of it.
    if (childMains().empty())
        ::testing::AddGlobalTestEnvironment(new ChildMainRunner);
    childMains()[name] = std::move(main);
    // The constant result lets a call serve as the initializer of a namespace-scope variable.
    return true;
}

ChildProgram startChildMain(const std::string& name, const std::vector<std::string>& arguments)
{
#ifdef _WIN32
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        joined += (i == 0 ? "" : std::string(1, ArgumentSeparator)) + arguments[i];
    // The copy runs the test that starts it, so that its test environment is set up (gtest sets up
    // none when no test is to run); the part ends the program before the test begins.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Without a current test the filter "*" is used; the part ends the copy before any test body
    // runs.
    const std::string filter =
        test == nullptr ? "*" : std::string(test->test_suite_name()) + "." + test->name();
    return ChildProgram(
        thisProgram(), {"--gtest_filter=" + filter},
        {std::string(ChildMainVariable) + "=" + name, std::string(ChildArgumentsVariable) + "=" + joined},
        true);
#else
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("Cannot fork");
    if (pid == 0)
        ::_exit(runChildMain(name, arguments));
    ChildProgram child;
    child.m_process = pid;
    child.m_id = static_cast<std::uint32_t>(pid);
    return child;
#endif
}

} // namespace testsupport

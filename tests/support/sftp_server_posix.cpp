/*
 * Runs a throwaway OpenSSH server for SFTP tests. sftpSkipReason() checks the needed programs; the
 * constructor makes a private folder with fresh ed25519 keys and authorized_keys, then startOnce()
 * picks a free loopback port, writes both known-hosts files for it and starts sshd under timeout,
 * up to three times. Under root the files the server reads go to nobody and sshd runs as nobody
 * through setpriv.
 */
#include "tests/support/sftp_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <pwd.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/loopback.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Seconds handed to timeout, after which it sends TERM to the server even if the test never
// stopped it.
constexpr const char* serverLifetime = "300";

// sshd lives in a directory that is not in every user's PATH.
std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // The system folders go after the user's PATH; an unset PATH leaves only them.
    return platform::findProgram(name,
                                 std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin");
}

// Runs a short program to its end; throws when it fails.
void run(const std::vector<std::string>& arguments)
{
    platform::ChildProcess child(arguments, platform::currentEnvironment());
    // Waits at most 30 seconds; a timeout and a nonzero exit both throw with the program's output.
    if (!child.waitForEnd(std::chrono::seconds(30)) || child.exitCode() != 0)
        throw std::runtime_error("Test server setup: " + arguments.front() +
                                 " failed: " + child.takeOutput());
}

std::string publicKeyWords(const std::string& publicKeyFile)
{
    std::string text = TempPrefix::readFile(publicKeyFile);
    const std::size_t first = text.find(' ');
    // Keeps the first two words of "<type> <key> <comment>", cutting at the second space or line
    // end; with no space the whole text is kept.
    const std::size_t second =
        first == std::string::npos ? std::string::npos : text.find_first_of(" \n", first + 1);
    return text.substr(0, second);
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

} // namespace

std::string sftpSkipReason()
{
    for (const char* program : {"sshd", "ssh-keygen", "rclone", "timeout"}) {
        if (findProgram(program).empty())
            return std::string("SFTP tests need ") + program +
                   " (packages openssh-server, openssh-client, rclone)";
    }
    // As root the server must drop to nobody, which takes setpriv and that account.
    if (runningAsRoot() && (findProgram("setpriv").empty() || getpwnam("nobody") == nullptr))
        return "SFTP tests as root need setpriv and the user nobody";
    return "";
}

std::unique_ptr<SftpServer> sftpServerIfPossible()
{
    return sftpSkipReason().empty() ? std::make_unique<SftpServer>() : nullptr;
}

SftpServer::SftpServer()
{
    std::string pattern = (fs::temp_directory_path() / "moxdesk-sftp-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_root = pattern;
    // The server's user walks through the folder to its keys and the served directory.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    m_user = runningAsRoot() ? "nobody" : getpwuid(geteuid())->pw_name;
    fs::create_directories(servedDirectory());
    fs::create_directories(localDirectory());

    const std::string keygen = findProgram("ssh-keygen");
    for (const char* key : {"host_key", "client_key", "refused_key", "other_host_key"})
        run({keygen, "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", m_root + "/" + std::string(key)});
    // Only the client key is authorized, so refused_key is rejected; other_host_key serves only
    // the wrong known-hosts file.
    TempPrefix::writeFile(m_root + "/authorized_keys", TempPrefix::readFile(clientKey() + ".pub"));
    handOver(m_root + "/host_key");
    handOver(m_root + "/authorized_keys");
    handOver(servedDirectory());

    // A failed start is tried again, each attempt on a newly chosen port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce())
            return;
    }
    std::error_code ignored;
    // Removed here since a constructor that throws runs no destructor.
    fs::remove_all(m_root, ignored);
    throw std::runtime_error("The test SFTP server did not start");
}

bool SftpServer::startOnce()
{
    m_port = platform::freeLoopbackPort();
    // Known-hosts entries for a non-default port take the [host]:port form, so both files are
    // rewritten for each attempt's port.
    const std::string pin = "[127.0.0.1]:" + std::to_string(m_port) + " ";
    TempPrefix::writeFile(knownHosts(), pin + publicKeyWords(m_root + "/host_key.pub") + "\n");
    TempPrefix::writeFile(wrongKnownHosts(), pin + publicKeyWords(m_root + "/other_host_key.pub") + "\n");

    // timeout wraps setpriv, which wraps sshd, so the time limit holds whatever user the server
    // runs as.
    std::vector<std::string> arguments = {findProgram("timeout"), "--signal=TERM", serverLifetime};
    if (runningAsRoot())
        arguments.insert(arguments.end(),
                         {findProgram("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    // -D keeps sshd in the foreground as the child itself, -e logs to standard error, and -f
    // /dev/null leaves every setting to the -o options.
    arguments.insert(arguments.end(), {findProgram("sshd"),
                                       "-D",
                                       "-e",
                                       "-f",
                                       "/dev/null",
                                       "-p",
                                       std::to_string(m_port),
                                       "-h",
                                       m_root + "/host_key",
                                       "-o",
                                       "ListenAddress=127.0.0.1",
                                       "-o",
                                       "PidFile=none",
                                       "-o",
                                       "UsePAM=yes",
                                       "-o",
                                       "StrictModes=no",
                                       "-o",
                                       "AuthorizedKeysFile=" + m_root + "/authorized_keys",
                                       "-o",
                                       "PasswordAuthentication=no",
                                       "-o",
                                       "KbdInteractiveAuthentication=no",
                                       "-o",
                                       "PrintMotd=no",
                                       "-o",
                                       "LogLevel=ERROR",
                                       "-o",
                                       "Subsystem=sftp internal-sftp"});
    m_server = std::make_unique<platform::ChildProcess>(arguments, platform::currentEnvironment());
    // Polls every 20 ms for about 10 seconds: a server that exits fails the attempt at once, one
    // that accepts a connection succeeds.
    for (int wait = 0; wait < 500; ++wait) {
        if (!m_server->running())
            return false;
        if (platform::loopbackAccepts(m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_server.reset();
    return false;
}

SftpServer::~SftpServer()
{
    // Stopping `timeout` ends the server and its sessions with it.
    m_server.reset();
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

void SftpServer::writeServedFile(const std::string& relativePath, const std::string& bytes) const
{
    const std::string path = servedDirectory() + "/" + relativePath;
    TempPrefix::writeFile(path, bytes);
    // The whole served tree is handed over again so the new file belongs to the server's user.
    handOver(servedDirectory());
}

void SftpServer::emptyFolders() const
{
    for (const std::string& folder : {servedDirectory(), localDirectory()}) {
        // Only the contents go; both folders stay for the next test.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }
}

void SftpServer::handOver(const std::string& hostPath) const
{
    if (!runningAsRoot())
        return;
    const passwd* nobody = getpwnam("nobody");
    std::error_code ignored;
    // lchown changes a link itself, not what it leads to, and the recursive walk below does not
    // follow directory links.
    if (lchown(hostPath.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        throw std::runtime_error("Cannot hand " + hostPath + " to nobody");
    if (fs::is_directory(fs::symlink_status(hostPath))) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(hostPath)) {
            if (lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                throw std::runtime_error("Cannot hand " + entry.path().string() + " to nobody");
        }
    }
}

} // namespace testsupport

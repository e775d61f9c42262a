#pragma once

#include <memory>
#include <string>

namespace platform {
class ChildProcess;
}

namespace testsupport {

// Why tests against a real SFTP server cannot run here (sshd, ssh-keygen or rclone missing), or the
// empty text when they can.
std::string sftpSkipReason();

// An OpenSSH server of the test's own on 127.0.0.1, on a free port, with fresh keys in a temporary
// folder: its host key, a client key it accepts, a known-hosts file pinning its host key, and for
// the failure cases a second client key it refuses and a known-hosts file pinning another key. It
// runs unprivileged (as nobody when the test runs as root), ends by itself after five minutes should
// the test never stop it, and is stopped and its folder removed when the object goes.
class SftpServer
{
  public:
    SftpServer();
    ~SftpServer();
    SftpServer(const SftpServer&) = delete;
    SftpServer& operator=(const SftpServer&) = delete;

    int port() const { return m_port; }
    // The user to log in as (the one the server runs as).
    const std::string& user() const { return m_user; }
    std::string clientKey() const { return m_root + "/client_key"; }
    std::string knownHosts() const { return m_root + "/known_hosts"; }
    std::string refusedKey() const { return m_root + "/refused_key"; }
    std::string wrongKnownHosts() const { return m_root + "/wrong_known_hosts"; }
    // A folder of the client's, beside the server's files, for local ends of transfers.
    std::string localDirectory() const { return m_root + "/local"; }
    // The directory the tests serve; its files belong to the server's user.
    std::string servedDirectory() const { return m_root + "/served"; }

    // Writes a file beneath the served directory (relative path) that the server's user owns.
    void writeServedFile(const std::string& relativePath, const std::string& bytes) const;
    // Hands a path beneath the served directory, and everything below it, to the server's user.
    void handOver(const std::string& hostPath) const;
    // Empties the served directory and the client's local folder, so that tests sharing the server
    // each start from nothing.
    void emptyFolders() const;

  private:
    bool startOnce();

    std::string m_root;
    std::string m_user;
    int m_port = 0;
    std::unique_ptr<platform::ChildProcess> m_server;
};

// A server started for the test, or none when tests against one cannot run here (sftpSkipReason()
// says why).
std::unique_ptr<SftpServer> sftpServerIfPossible();

} // namespace testsupport

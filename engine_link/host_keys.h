#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace platform {
class ChildProcess;
}

namespace engine_link {

// A machine's public host key, as a known-hosts line holds it.
struct HostKey
{
    std::string type; // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
    std::string blob; // the key in base64, as a known-hosts line writes it

    friend bool operator==(const HostKey&, const HostKey&) = default;
};

// The key's fingerprint as OpenSSH shows it: "SHA256:" and the SHA-256 of the decoded key in base64
// without padding.
std::string fingerprintOf(const HostKey& key);

// The name a known-hosts line gives a machine: the host alone on port 22, else "[host]:port".
std::string knownHostsName(const std::string& host, int port);

// The host keys in what ssh-keyscan printed: lines "name type base64" whose base64 decodes to a key
// of that type. Comments, complaints and anything malformed are passed over; a key met twice is
// taken once.
std::vector<HostKey> hostKeysIn(const std::string& keyscanOutput);

// What a scan found: the keys, and what the tool said went wrong (its lines that are neither keys
// nor comments, each once), which may be empty even when no key came, as for a refused connection.
struct ScanOutcome
{
    std::vector<HostKey> keys;
    std::string complaint;
};

// Reads a machine's host keys with OpenSSH's ssh-keyscan, in the background, so that the window
// stays alive while a machine that does not answer is waited for: the caller looks now and then
// whether it has finished. The host reaches the tool as one argument after "--", never through a
// shell, so no value can become an option or a command. Every wait of a scan, for the tool's end and
// for a stopped tool, is spent on the clock it is given.
class HostKeyScan
{
  public:
    // How long the tool waits for the machine, and how long the scan is given in all before it is
    // stopped.
    static constexpr int ToolTimeoutSeconds = 10;
    static constexpr double LongestSeconds = 20;

    // Starts the scan of host on port. Throws platform::Failure when ssh-keyscan cannot be started.
    HostKeyScan(platform::Clock& clock, const std::string& host, int port);
    // Stops a scan that still runs.
    ~HostKeyScan();
    HostKeyScan(const HostKeyScan&) = delete;
    HostKeyScan& operator=(const HostKeyScan&) = delete;

    // Whether the scan has ended; one that ran past LongestSeconds is stopped here and has ended.
    bool finished();
    // What the scan found; empty until it has finished.
    ScanOutcome outcome() const;

    // Runs a scan to its end.
    static ScanOutcome run(platform::Clock& clock, const std::string& host, int port);

  private:
    platform::Clock& m_clock;
    std::unique_ptr<platform::ChildProcess> m_child;
    double m_deadline = 0;
    std::string m_output;
    std::optional<ScanOutcome> m_outcome;
};

// Where MOXDESK keeps the host keys of the machines added from the window: "known_hosts" in the
// user's state directory, in Windows form. Throws platform::Failure when there is no such directory.
std::string machinesKnownHostsFile(const platform::Services& services);

// Puts keys into the known-hosts file knownHostsFile (Windows form) as the keys of host on port, in
// place of every line that named host on that port before; other lines stay as they were. The file
// is written whole aside, readable and writable by this user alone, and then moved into place, so
// that a reader never meets half of it. Throws platform::Failure.
void saveHostKeys(const platform::Services& services, const std::string& knownHostsFile,
                  const std::string& host, int port, const std::vector<HostKey>& keys);

} // namespace engine_link

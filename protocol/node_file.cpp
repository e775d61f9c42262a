/*
 * Splits node files into lines, checks them, and reads and writes a machine's node file.
 * nodeFileLines splits raw databank lines again before use. nodeFileProblem runs its checks in a
 * fixed order and gives the first message, starting with keys that look like secrets on any node
 * file. readMachineNodeFile pulls values unchecked so a form can show them again, and
 * machineNodeFileLines writes a machine back. FirstValues is the shared lookup, keeping the first
 * value of each upper-cased key.
 */
#include "protocol/node_file.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "basics/slash_path.h"
#include "databank/data.h"
#include "databank/text.h"

namespace protocol {

namespace {

// The keys a machine's node file may give besides the drives, in the order messages name them.
constexpr const char* MachineKeys[] = {node_key::Transport,      node_key::Host,    node_key::Port,
                                       node_key::User,           node_key::KeyFile, node_key::KnownHostsFile,
                                       node_key::TransfersAtOnce};

// "Password", "Pw", "Key Passphrase", "Key Pem", "Client Secret", "Token": whatever the spelling, a
// node file that tries to give a secret is refused rather than having it ignored silently.
constexpr const char* SecretWords[] = {"PASS", "PW", "SECRET", "PEM", "TOKEN"};

// Blanks and punctuation are dropped before matching, so "Key-Pass phrase" becomes KEYPASSPHRASE
// and "Api Token" becomes APITOKEN, and each holds a secret word.
bool looksLikeSecret(const std::string& upperKey)
{
    std::string letters;
    std::copy_if(upperKey.begin(), upperKey.end(), std::back_inserter(letters),
                 [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    return std::any_of(std::begin(SecretWords), std::end(SecretWords),
                       [&](const char* word) { return letters.find(word) != std::string::npos; });
}

bool isMachineKey(const std::string& key)
{
    // Drive keys are not in MachineKeys; callers test them apart with driveOfKey.
    return std::any_of(std::begin(MachineKeys), std::end(MachineKeys),
                       [&](const char* known) { return databank::sameKey(key, known); });
}

// Host and user reach the transport as values of their own; still, a leading "-" or a blank could
// be taken for an option or split wherever they are passed on.
bool isPlainWord(const std::string& value)
{
    // Bytes up to 0x20 (control characters and the blank) and DEL are refused, so "-oProxy" and
    // "my host" fail; bytes above 0x7F pass.
    return !value.empty() && value.front() != '-' && std::none_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
}

// "Transport, Host, ... and Drive with a letter", for the message about a key no machine knows.
std::string machineKeysText()
{
    std::string text;
    for (const char* key : MachineKeys)
        text += std::string(key) + ", ";
    // Turns the final ", " into " and ", giving "..., Known Hosts File, Transfers At Once and
    // Drive with a letter".
    text.replace(text.size() - 2, 2, " and ");
    return text + databank::trimBlanks(node_key::DrivePrefix) + " with a letter";
}

// The first value of each key of a node file, keys matched trimmed and regardless of case.
class FirstValues
{
  public:
    explicit FirstValues(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines) {
            // try_emplace keeps the first value of a repeated key; lines without "=" hold no key
            // and are skipped.
            if (line.find('=') != std::string::npos)
                m_values.try_emplace(databank::upperCase(databank::Data::KeyOfLine(line)),
                                     databank::Data::ValueOfLine(line));
        }
    }
    bool contains(const char* key) const { return m_values.contains(databank::upperCase(key)); }
    // The empty text for a key the file does not give.
    std::string operator()(const char* key) const
    {
        const auto found = m_values.find(databank::upperCase(key));
        // A key given with an empty value reads the same as an absent one.
        return found == m_values.end() ? std::string() : found->second;
    }

  private:
    std::map<std::string, std::string> m_values;
};

} // namespace

std::vector<std::string> nodeFileLines(const std::vector<std::string>& databankLines)
{
    std::vector<std::string> lines;
    for (const std::string& line : databankLines) {
        std::size_t start = 0;
        // With <= an empty line still runs once and adds nothing; "a\r\nb" gives "a" and "b", the
        // empty piece between CR and LF dropped.
        while (start <= line.size()) {
            const std::size_t end = line.find_first_of("\r\n", start);
            const std::size_t stop = end == std::string::npos ? line.size() : end;
            if (stop > start)
                lines.push_back(line.substr(start, stop - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return lines;
}

std::vector<std::string> machineNodeFileLines(const MachineNodeFile& machine)
{
    const auto line = [](const char* key, const std::string& value) {
        return std::string(key) + "=" + value;
    };
    // These four are always written, Port even when it is 22.
    std::vector<std::string> lines{
        line(node_key::Transport, SftpTransport), line(node_key::Host, machine.host),
        line(node_key::Port, std::to_string(machine.port)), line(node_key::User, machine.user)};
    if (!machine.keyFile.empty())
        lines.push_back(line(node_key::KeyFile, machine.keyFile));
    lines.push_back(line(node_key::KnownHostsFile, machine.knownHostsFile));
    // The default 2 is left out, and readMachineNodeFile gives 2 back when the key is missing.
    if (machine.transfersAtOnce != DefaultMachineTransfersAtOnce)
        lines.push_back(line(node_key::TransfersAtOnce, std::to_string(machine.transfersAtOnce)));
    // The map orders drives by letter, so they are written from A to Z.
    for (const auto& [letter, directory] : machine.drives)
        lines.push_back(std::string(node_key::DrivePrefix) + letter + "=" + directory);
    return lines;
}

std::optional<int> portNumber(const std::string& text)
{
    // Five digits keep std::stoi in range: "00022" gives 22, while "65536" and "0" give nothing.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

std::optional<char> driveOfKey(const std::string& key)
{
    const std::string upperKey = databank::upperCase(databank::trimBlanks(key));
    const std::string drivePrefix = databank::upperCase(node_key::DrivePrefix);
    // " drive c " becomes "DRIVE C", seven bytes starting with "DRIVE ", giving 'C'; "Drive CD"
    // and "Drive 1" give nothing.
    if (upperKey.size() != drivePrefix.size() + 1 || !upperKey.starts_with(drivePrefix) ||
        !std::isalpha(static_cast<unsigned char>(upperKey.back())))
        return std::nullopt;
    return upperKey.back();
}

std::optional<std::string> nodeFileProblem(const std::string& node, const std::vector<std::string>& lines)
{
    const std::string where = "the node file of " + node;
    // Every line is checked, repeats included, before any value is read, and the message names the
    // key but not its value.
    for (const std::string& line : lines) {
        if (line.find('=') != std::string::npos &&
            looksLikeSecret(databank::upperCase(databank::Data::KeyOfLine(line))))
            return where + " gives a secret (" + databank::Data::KeyOfLine(line) +
                   "); passwords and other secrets are never used: name a key file or use the SSH agent";
    }
    const FirstValues valueOf(lines);
    const std::string transport = valueOf(node_key::Transport);
    // Without a Transport value it is a folder node, unless it gives any machine key; "Transport="
    // with nothing after it also lands here.
    if (transport.empty()) {
        if (std::any_of(std::begin(MachineKeys), std::end(MachineKeys),
                        [&](const char* key) { return valueOf.contains(key); }))
            return where + " names a machine but no Transport (sftp)";
        return std::nullopt;
    }
    if (!databank::equalsIgnoringCase(transport, SftpTransport))
        return where + " names the unknown Transport " + transport + " (only sftp is known)";
    // Every key line is checked, not only first entries; "Drive X" keys pass through driveOfKey.
    for (const std::string& line : lines) {
        if (line.find('=') == std::string::npos)
            continue;
        const std::string key = databank::Data::KeyOfLine(line);
        if (!isMachineKey(key) && !driveOfKey(key))
            return where + " gives the unknown key \"" + key + "\" (a machine's node file knows " +
                   machineKeysText() + ")";
    }

    // Host and user come before the paths, and port and transfers come last; the first failure is
    // the message.
    const std::string host = valueOf(node_key::Host);
    if (!isPlainWord(host))
        return where + (host.empty() ? " names no Host" : " names a Host that is no host name");
    const std::string user = valueOf(node_key::User);
    if (!isPlainWord(user))
        return where + (user.empty() ? " names no User" : " names a User that is no user name");
    const std::string knownHosts = valueOf(node_key::KnownHostsFile);
    if (knownHosts.empty())
        return where + " names no Known Hosts File; a machine's key is always checked";
    // Absoluteness is judged in host form, since the machine's transport reads these paths.
    if (!basics::HostPath(knownHosts).isAbsolute())
        return where + " gives a Known Hosts File that is no absolute host path";
    const std::string keyFile = valueOf(node_key::KeyFile);
    if (!keyFile.empty() && !basics::HostPath(keyFile).isAbsolute())
        return where + " gives a Key File that is no absolute host path";
    const std::string port = valueOf(node_key::Port);
    if (!port.empty() && !portNumber(port))
        return where + " gives the bad Port " + port + " (a number from 1 to 65535)";
    const std::string transfers = valueOf(node_key::TransfersAtOnce);
    if (!transfers.empty() && !transfersAtOnceNumber(transfers))
        return where + " gives the bad " + node_key::TransfersAtOnce + " " + transfers +
               " (a number from 1 to " + std::to_string(MostTransfersAtOnce) + ")";
    return std::nullopt;
}

std::optional<MachineNodeFile> readMachineNodeFile(const std::vector<std::string>& lines)
{
    const FirstValues valueOf(lines);
    // Same test as the folder-node case in nodeFileProblem.
    if (valueOf(node_key::Transport).empty())
        return std::nullopt;
    MachineNodeFile machine;
    for (const std::string& line : lines) {
        if (line.find('=') == std::string::npos)
            continue;
        // The first entry per letter is kept; "Drive c" and "DRIVE C" both fill 'C'.
        if (const auto drive = driveOfKey(databank::Data::KeyOfLine(line)))
            machine.drives.try_emplace(*drive, databank::Data::ValueOfLine(line));
    }
    machine.host = valueOf(node_key::Host);
    machine.user = valueOf(node_key::User);
    machine.keyFile = valueOf(node_key::KeyFile);
    machine.knownHostsFile = valueOf(node_key::KnownHostsFile);
    // Shown again as written, even out of range, so that the form says what is wrong with it.
    const std::string port = valueOf(node_key::Port);
    // "70000" is kept as 70000, while "22a" leaves the default 22.
    if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos)
        machine.port = std::stoi(port);
    const std::string transfers = valueOf(node_key::TransfersAtOnce);
    // "0" and "40" are kept as given; "100" leaves the default 2.
    if (!transfers.empty() && transfers.size() <= 2 &&
        transfers.find_first_not_of("0123456789") == std::string::npos)
        machine.transfersAtOnce = std::stoi(transfers);
    return machine;
}

} // namespace protocol

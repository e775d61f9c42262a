/*
 * Reads, checks and stores SSH host keys. HostKeyScan starts ssh-keyscan as a child process and
 * gathers its output each time the caller polls finished. It stops the tool past a deadline, then
 * splits the output into keys (hostKeysIn) and complaint lines (complaintIn). A line counts as a
 * key only when its third word is base64 that decodes to a length-prefixed SSH blob whose first
 * field equals the second word. fingerprintOf hashes the decoded blob with OpenSSL's SHA-256.
 * saveHostKeys rewrites a known-hosts file with the machine's old lines dropped and the new keys
 * appended, through a sibling file moved into place.
 */
#include "engine_link/host_keys.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>

#include <openssl/evp.h>

#include "basics/name_match.h"
#include "basics/windows_path.h"
#include "databank/sibling_file.h"
#include "platform/child_process.h"
#include "platform/failure.h"
#include "platform/user_directories.h"
#include "protocol/node_file.h"

namespace engine_link {

namespace {

constexpr const char* Application = "moxdesk";
constexpr const char* KnownHostsName = "known_hosts";

bool isBase64(const std::string& text)
{
    // Only unwrapped standard base64 passes: a length that is a whole multiple of 4, at most two
    // trailing '=', and no other character anywhere. So a 4-character text with three '=' fails,
    // as does any 3-character text.
    if (text.empty() || text.size() % 4 != 0)
        return false;
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    if (padding > 2)
        return false;
    return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/';
    });
}

// The bytes base64 stands for, or nothing when it is no base64.
std::optional<std::string> decodedBase64(const std::string& base64)
{
    if (!isBase64(base64))
        return std::nullopt;
    // Three bytes per four characters, the most a block can give: 8 characters reserve 6.
    std::string bytes(base64.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(base64.data()),
                                       static_cast<int>(base64.size()));
    if (length < 0)
        return std::nullopt;
    // The block decoder counts the padding as zero bytes.
    bytes.resize(static_cast<std::size_t>(length) - (base64.size() - base64.find_last_not_of('=') - 1));
    return bytes;
}

std::string encodedBase64(const unsigned char* bytes, std::size_t length)
{
    // EVP_EncodeBlock writes 4 characters per started 3-byte group, then a terminating NUL, hence
    // the +1; the resize drops the NUL. A 32-byte SHA-256 digest gives (32 + 2) / 3 * 4 = 44
    // characters.
    std::string text((length + 2) / 3 * 4 + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(length));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

// Whether blob holds a whole key of type: an SSH key is a row of fields, each a 32-bit length and
// that many bytes, that fill it exactly, and the first names its type.
bool blobIsKeyOf(const std::string& blob, const std::string& type)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < blob.size()) {
        if (blob.size() - at < 4)
            return false;
        std::size_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(blob[at + i]);
        at += 4;
        // A length running past the end, or fewer than 4 bytes left for a length, rejects the
        // blob, so the fields must fill it exactly.
        if (length > blob.size() - at)
            return false;
        fields.push_back(blob.substr(at, length));
        at += length;
    }
    // At least two fields are needed, the type and key data after it.
    return fields.size() >= 2 && fields.front() == type;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The CR of a CRLF line end is dropped, so output with either line end parses alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The key a line of ssh-keyscan's output (or of a known-hosts file) gives, if it gives one.
std::optional<HostKey> keyOfLine(const std::string& line)
{
    const std::vector<std::string> words = wordsOf(line);
    // Name, type and base64 are required; further words, such as a comment, are ignored. A line
    // beginning with '#' is a comment.
    if (words.size() < 3 || words[0].starts_with('#'))
        return std::nullopt;
    const std::optional<std::string> blob = decodedBase64(words[2]);
    if (!blob || !blobIsKeyOf(*blob, words[1]))
        return std::nullopt;
    // The blob stays in its base64 form, the form the known-hosts line writes.
    return HostKey{words[1], words[2]};
}

std::string complaintIn(const std::string& output)
{
    std::vector<std::string> said;
    for (const std::string& line : linesOf(output)) {
        // Empty lines, comments and key lines are left out, and a line already kept is not kept
        // again, so the complaint keeps first-seen order with each line once.
        if (line.empty() || line.starts_with('#') || keyOfLine(line) ||
            std::find(said.begin(), said.end(), line) != said.end())
            continue;
        said.push_back(line);
    }
    std::string complaint;
    for (const std::string& line : said)
        complaint += (complaint.empty() ? "" : "\n") + line;
    return complaint;
}

// Whether a known-hosts line names the machine called name: its names (the first word, or the second
// after a marker such as "@revoked") split at commas, compared regardless of case as OpenSSH does.
bool namesMachine(const std::string& line, const std::string& name)
{
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty() || words[0].starts_with('#'))
        return false;
    // After a marker, the second word holds the names.
    const std::string& names = words[0].starts_with('@') ? (words.size() > 1 ? words[1] : "") : words[0];
    std::size_t start = 0;
    // start runs up to size inclusive, so the piece after a final comma is compared too; "a,b"
    // gives the pieces "a" and "b". A port other than 22 is matched only in its bracketed form,
    // since name carries the brackets.
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(',', start), names.size());
        if (basics::equalsIgnoringCase(std::string_view(names).substr(start, end - start), name))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string fingerprintOf(const HostKey& key)
{
    // A blob that is no base64 is hashed as empty bytes instead of failing.
    const std::string blob = decodedBase64(key.blob).value_or("");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(blob.data(), blob.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw platform::Failure(platform::FailureKind::Io, "The SHA-256 of a host key cannot be computed");
    std::string text = encodedBase64(digest, length);
    // The '=' padding is cut, as OpenSSH prints it: the 44-character text ends in one '=' and
    // keeps 43.
    text.erase(text.find_last_not_of('=') + 1);
    return "SHA256:" + text;
}

std::string knownHostsName(const std::string& host, int port)
{
    // Port 2222, for example, gives "[host]:2222".
    return port == protocol::DefaultSshPort ? host : "[" + host + "]:" + std::to_string(port);
}

std::vector<HostKey> hostKeysIn(const std::string& keyscanOutput)
{
    std::vector<HostKey> keys;
    for (const std::string& line : linesOf(keyscanOutput)) {
        const std::optional<HostKey> key = keyOfLine(line);
        // The duplicate test is linear and keeps first-seen order.
        if (key && std::find(keys.begin(), keys.end(), *key) == keys.end())
            keys.push_back(*key);
    }
    return keys;
}

HostKeyScan::HostKeyScan(platform::Clock& clock, const std::string& host, int port)
    : m_clock(clock), m_deadline(clock.monotonicSeconds() + LongestSeconds)
{
    m_child = std::make_unique<platform::ChildProcess>(
        std::vector<std::string>{"ssh-keyscan", "-p", std::to_string(port), "-T",
                                 std::to_string(ToolTimeoutSeconds), "--", host},
        platform::currentEnvironment());
}

HostKeyScan::~HostKeyScan()
{
    m_child->stop(m_clock);
}

bool HostKeyScan::finished()
{
    if (m_outcome)
        return true;
    // Output is drained at every poll, so it gathers in m_output while the tool runs.
    m_output += m_child->takeOutput();
    bool late = false;
    if (m_child->running()) {
        // The deadline was taken on the monotonic clock when the scan began, LongestSeconds ahead,
        // beyond the tool's own 10 s timeout.
        if (m_clock.monotonicSeconds() < m_deadline)
            return false;
        m_child->stop(m_clock);
        late = true;
    }
    // Read again after the end, to catch what the tool wrote between the last drain and its exit.
    m_output += m_child->takeOutput();
    m_outcome = ScanOutcome{hostKeysIn(m_output), complaintIn(m_output)};
    // The note goes on a line of its own after what the tool said: "no answer within 20 seconds".
    if (late)
        m_outcome->complaint += std::string(m_outcome->complaint.empty() ? "" : "\n") + "no answer within " +
                                std::to_string(static_cast<int>(LongestSeconds)) + " seconds";
    return true;
}

ScanOutcome HostKeyScan::outcome() const
{
    return m_outcome.value_or(ScanOutcome{});
}

ScanOutcome HostKeyScan::run(platform::Clock& clock, const std::string& host, int port)
{
    HostKeyScan scan(clock, host, port);
    // The tool ends by itself once its own timeout has passed.
    scan.m_child->waitForEnd(std::chrono::seconds(static_cast<int>(LongestSeconds)), clock);
    scan.m_deadline = clock.monotonicSeconds();
    scan.finished();
    return scan.outcome();
}

std::string machinesKnownHostsFile(const platform::Services& services)
{
    return basics::joinText(platform::userStateDirectory(services.environment, services.drives, Application),
                            KnownHostsName);
}

void saveHostKeys(const platform::Services& services, const std::string& knownHostsFile,
                  const std::string& host, int port, const std::vector<HostKey>& keys)
{
    const std::string name = knownHostsName(host, port);
    std::string bytes;
    // A missing file starts empty, so the first save writes only the new keys.
    if (services.files.exists(knownHostsFile)) {
        std::vector<std::string> lines;
        const std::unique_ptr<platform::File> file =
            services.files.open(knownHostsFile, platform::OpenMode::Read);
        for (std::string line; file->readLine(line);)
            lines.push_back(line);
        // OpenSSH ends its lines with LF alone, which the databank reader leaves inside a line.
        for (const std::string& line : protocol::nodeFileLines(lines)) {
            // Old lines are dropped by name alone: any line that names this machine goes, whatever
            // its key type or marker. Every other line is copied with an LF.
            if (!namesMachine(line, name))
                bytes += line + "\n";
        }
    }
    for (const HostKey& key : keys)
        bytes += name + " " + key.type + " " + key.blob + "\n";
    // The whole text goes to a sibling file created private, and replaceDatabank then puts it in
    // place of knownHostsFile.
    databank::SiblingFile replacement(services.files, services.clock, knownHostsFile,
                                      platform::OpenMode::CreatePrivate);
    replacement.write(bytes);
    replacement.replaceDatabank();
}

} // namespace engine_link

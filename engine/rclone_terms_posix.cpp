/*
 * Produces and reads the texts exchanged with rclone. It quotes connection-string values, builds
 * an on-the-fly SFTP remote, parses RFC 3339 times by fixed character positions, and maps rclone's
 * error texts to RemoteFailure. Both rcloneFailure and failureOfKind take the first fitting entry
 * of the ordered rules table, fill its placeholders from the machine, and prefix the node name.
 * rcloneFailure matches fragments in the lower-cased error text; failureOfKind matches the kind.
 * An error that no rule fits becomes NotFound on HTTP 404, and otherwise Other carrying its last
 * cause.
 */
#include "engine/rclone_terms.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

namespace engine {

namespace {

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Only ASCII A to Z change, with no locale involved, so bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The longest cause of rclone's own a message quotes.
constexpr std::size_t CauseLimit = 120;

// The innermost cause of a chained Go error ("couldn't connect SSH: dial tcp ...: EOF" gives "EOF"),
// cut short and kept to printable characters.
std::string lastCause(const std::string& error)
{
    // The text after the last ": " is kept: "a: b: EOF" gives "EOF". A text without ": " is kept
    // whole.
    const std::size_t colon = error.rfind(": ");
    std::string cause = colon == std::string::npos ? error : error.substr(colon + 2);
    // Control characters, such as line breaks, are dropped so the cause fits a one-line message.
    std::erase_if(cause, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    // A 200-character cause becomes its first 120 characters plus "...", 123 in all.
    if (cause.size() > CauseLimit)
        cause = cause.substr(0, CauseLimit) + "...";
    return cause;
}

// A rule that names fewer than four parts leaves its other slots null, and the match in
// rcloneFailure skips those slots.
struct Rule
{
    std::array<const char*, 4> parts; // any of them, in the lower-cased error text
    RemoteFailure::Kind kind;
    const char* cause; // "{host}", "{hostName}", "{user}", "{knownHosts}", "{keyFile}": the machine's values
};

// The machine's host key, the files of this host and the SSH agent first, then connections, then the
// rest: a text can hold words of a later rule ("connection refused" of an agent that is gone, "no
// such file or directory" of a missing key file).
const Rule rules[] = {
    {{"knownhosts: key mismatch", "key mismatch"},
     RemoteFailure::Kind::HostKeyMismatch,
     "the machine's host key does not match the one in the known-hosts file {knownHosts}"},
    {{"knownhosts: key is unknown", "key is unknown"},
     RemoteFailure::Kind::HostKeyMismatch,
     "the machine's host key is not in the known-hosts file {knownHosts}"},
    {{"known_hosts"}, RemoteFailure::Kind::Other, "the known-hosts file {knownHosts} cannot be read"},
    {{"ssh-agent", "ssh agent", "ssh_auth_sock"},
     RemoteFailure::Kind::NoKeyOffered,
     "no key offered: the node names no key file and no SSH agent answers"},
    {{"passphrase protected"},
     RemoteFailure::Kind::Other,
     "the key file {keyFile} is protected by a passphrase, which is never used: offer the key through "
     "the SSH agent"},
    {{"failed to parse private key"},
     RemoteFailure::Kind::Other,
     "the key file {keyFile} holds no private key"},
    {{"private key", "key_file", "key file"},
     RemoteFailure::Kind::KeyFileUnusable,
     "the key file {keyFile} is missing or unreadable"},
    {{"connection refused"}, RemoteFailure::Kind::Unreachable, "{host} refused the connection"},
    {{"no route to host", "network is unreachable", "host is down"},
     RemoteFailure::Kind::Unreachable,
     "{host} cannot be reached"},
    {{"i/o timeout", "timed out", "deadline exceeded"},
     RemoteFailure::Kind::Unreachable,
     "{host} did not answer in time"},
    {{"no such host", "server misbehaving"},
     RemoteFailure::Kind::Unreachable,
     "the host name {hostName} is unknown"},
    {{"unable to authenticate", "no supported methods remain", "permission denied (publickey"},
     RemoteFailure::Kind::AuthenticationRefused,
     "{host} refused the key for user {user}"},
    {{"not found", "does not exist", "no such file"},
     RemoteFailure::Kind::NotFound,
     "no such file or directory"},
    {{"permission denied"}, RemoteFailure::Kind::Other, "permission denied"},
    {{"no space left", "disk full", "quota exceeded"}, RemoteFailure::Kind::Other, "the disk is full"},
    // SFTP's catch-all status: the server does not say more.
    {{"ssh_fx_failure"}, RemoteFailure::Kind::Other, "the machine refused the operation"},
};

// Only the first occurrence of each placeholder is replaced. For host "h" and port 22, "{host}
// refused the connection" becomes "h port 22 refused the connection".
std::string filledIn(std::string cause, const RemoteMachine& machine)
{
    const std::pair<const char*, std::string> values[] = {
        {"{host}", machine.host + " port " + std::to_string(machine.port)},
        {"{hostName}", machine.host},
        {"{user}", machine.user},
        {"{knownHosts}", machine.knownHostsFile},
        {"{keyFile}", machine.keyFile},
    };
    for (const auto& [placeholder, value] : values) {
        const std::size_t at = cause.find(placeholder);
        if (at != std::string::npos)
            cause.replace(at, std::string(placeholder).size(), value);
    }
    return cause;
}

// Reads count decimal digits starting at at. For "2026-…", at 0 with count 4 gives 2026. Text that
// is too short or holds a non-digit throws, as rcloneTimeSeconds requires.
int digitsAt(const std::string& text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        throw std::invalid_argument("Not a time: " + text);
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            throw std::invalid_argument("Not a time: " + text);
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Throws unless text holds wanted at position at; a text that ends before at also throws.
void expect(const std::string& text, std::size_t at, char wanted)
{
    if (at >= text.size() || text[at] != wanted)
        throw std::invalid_argument("Not a time: " + text);
}

} // namespace

// Each double quote is doubled inside the surrounding quotes: a"b becomes "a""b".
std::string rcloneQuoted(const std::string& value)
{
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string sftpRoot(const RemoteMachine& machine, SftpLinks links)
{
    // The known-hosts file comes first so that even a value that escaped its quotes could not name
    // it again after it.
    std::string root = ":sftp,known_hosts_file=" + rcloneQuoted(machine.knownHostsFile);
    // With no key file named, rclone is told to use the SSH agent instead.
    if (machine.keyFile.empty())
        root += ",key_use_agent=" + rcloneQuoted("true");
    else
        root += ",key_file=" + rcloneQuoted(machine.keyFile);
    root += ",host=" + rcloneQuoted(machine.host) + ",port=" + rcloneQuoted(std::to_string(machine.port)) +
            ",user=" + rcloneQuoted(machine.user);
    // shell_type none: rclone would otherwise run commands (hashes, disk usage) in the user's shell.
    if (links == SftpLinks::Skipped)
        root += ",skip_links=" + rcloneQuoted("true");
    // ":/" ends the parameters and names the machine's root as the path.
    return root + ",shell_type=" + rcloneQuoted("none") + ":/";
}

std::int64_t rcloneTimeSeconds(const std::string& text)
{
    using namespace std::chrono;
    const int yearValue = digitsAt(text, 0, 4);
    expect(text, 4, '-');
    const int monthValue = digitsAt(text, 5, 2);
    expect(text, 7, '-');
    const int dayValue = digitsAt(text, 8, 2);
    // The date and the time may be separated by 'T', 't' or a space.
    if (text.size() <= 10 || (text[10] != 'T' && text[10] != 't' && text[10] != ' '))
        throw std::invalid_argument("Not a time: " + text);
    const int hours = digitsAt(text, 11, 2);
    expect(text, 13, ':');
    const int minutes = digitsAt(text, 14, 2);
    expect(text, 16, ':');
    const int seconds = digitsAt(text, 17, 2);
    std::size_t at = 19;
    // The fraction's digits are skipped, and at least one digit must follow the '.'.
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t fractionStart = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == fractionStart)
            throw std::invalid_argument("Not a time: " + text);
    }
    int offsetSeconds = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        // For "+01:00", offsetSeconds is 3600, which is subtracted to get UTC.
        const int sign = text[at] == '-' ? -1 : 1;
        const int offsetHours = digitsAt(text, at + 1, 2);
        expect(text, at + 3, ':');
        const int offsetMinutes = digitsAt(text, at + 4, 2);
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        at += 6;
    } else {
        throw std::invalid_argument("Not a time: " + text);
    }
    const year_month_day date{year(yearValue), month(static_cast<unsigned>(monthValue)),
                              day(static_cast<unsigned>(dayValue))};
    // Any trailing text, an impossible date such as February 30, or a time out of range is
    // refused. A seconds value of 60 is allowed for a leap second.
    if (at != text.size() || !date.ok() || hours > 23 || minutes > 59 || seconds > 60)
        throw std::invalid_argument("Not a time: " + text);
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    // For "1970-01-02T00:00:00+01:00": 1 day gives 86400, minus 3600, which is 82800.
    return days * 86400 + hours * 3600 + minutes * 60 + seconds - offsetSeconds;
}

RemoteFailure failureOfKind(const RemoteMachine& machine, RemoteFailure::Kind kind)
{
    // The first rule of the kind supplies the wording, so the rules' order decides it. For
    // HostKeyMismatch that is the "does not match" text.
    const auto rule = std::find_if(std::begin(rules), std::end(rules),
                                   [&](const Rule& candidate) { return candidate.kind == kind; });
    if (rule == std::end(rules))
        throw std::logic_error("No words for a failure of this kind");
    return RemoteFailure(kind, machine.node + ": " + filledIn(rule->cause, machine));
}

RemoteFailure rcloneFailure(const RemoteMachine& machine, const std::string& error, long httpStatus)
{
    // The rules' parts are lower-case, so matching ignores case in the error text.
    const std::string lowered = lowerCase(error);
    // The first matching rule wins, which is why the table puts host keys, files and the agent
    // before connection rules.
    for (const Rule& rule : rules) {
        const bool matches = std::any_of(rule.parts.begin(), rule.parts.end(), [&](const char* part) {
            return part != nullptr && contains(lowered, part);
        });
        if (matches)
            return RemoteFailure(rule.kind, machine.node + ": " + filledIn(rule.cause, machine));
    }
    // The HTTP status is consulted only when no rule's words appear in the text.
    if (httpStatus == 404)
        return RemoteFailure(RemoteFailure::Kind::NotFound, machine.node + ": no such file or directory");
    return RemoteFailure(RemoteFailure::Kind::Other,
                         machine.node + ": the transfer failed (" + lastCause(error) + ")");
}

} // namespace engine

/*
 * Splits and joins databank lines the way the rules read them and supplies the key and value
 * helpers the expectations are built from. Lines end at a CR with an optional LF, keys and values
 * are trimmed of spaces only, and letter case is folded for ASCII letters alone.
 */
#include "fuzz/support/reference_lines.h"

namespace fuzzsupport {

std::vector<std::string> referenceLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        // Only CR ends a line and a lone LF stays inside it: "a\r\nb\rc" gives "a", "b", "c", and
        // a final CR adds no empty line.
        const auto cr = bytes.find('\r');
        lines.emplace_back(bytes.substr(0, cr));
        if (cr == std::string_view::npos)
            break;
        bytes.remove_prefix(cr + (bytes.substr(cr).starts_with("\r\n") ? 2 : 1));
    }
    return lines;
}

std::string withCrLf(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

std::string trimmed(std::string_view text)
{
    // Only spaces are trimmed; tabs and other bytes stay.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

std::string upper(std::string_view text)
{
    std::string result;
    for (const char c : text)
        result += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return result;
}

bool keysMatch(std::string_view a, std::string_view b)
{
    return upper(trimmed(a)) == upper(trimmed(b));
}

std::string keyOf(const std::string& line)
{
    // With no '=', find gives npos and the whole trimmed line is the key.
    return trimmed(line.substr(0, line.find('=')));
}

std::string valueOf(const std::string& line)
{
    // With no '=', npos + 1 wraps to 0 and the whole trimmed line is returned.
    return trimmed(line.substr(line.find('=') + 1));
}

std::vector<std::string> keptByRewrite(const std::vector<std::string>& lines, const std::string& key)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        const std::string text = trimmed(line);
        // Blank lines and lines beginning or ending with '=' once trimmed are dropped, besides the
        // key's own entries.
        if (text.empty() || text.front() == '=' || text.back() == '=')
            continue;
        if (line.find('=') != std::string::npos && keysMatch(keyOf(line), key))
            continue;
        kept.push_back(line);
    }
    return kept;
}

std::optional<std::string> firstValue(const std::vector<std::string>& lines, const std::string& key)
{
    for (const std::string& line : lines) {
        // Only the first entry of the key counts; later ones are ignored.
        if (line.find('=') != std::string::npos && keysMatch(keyOf(line), key))
            return valueOf(line);
    }
    return std::nullopt;
}

} // namespace fuzzsupport

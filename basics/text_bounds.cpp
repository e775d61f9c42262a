/*
 * Counts, cuts and shortens UTF-8 text through characterLength. It reads each character's byte
 * length from its lead byte and falls back to one byte for a stray or broken sequence, so every
 * cut lands on a character start.
 */
#include "basics/text_bounds.h"

namespace basics {

namespace {

// The length in bytes of the character starting at text[at].
std::size_t characterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // A continuation byte (80 to BF) met as a lead counts as one byte. So does a sequence that
    // runs past the end or has a following byte outside 80 to BF, so every scan always moves
    // forward.
    const std::size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

// The number of bytes of text's first count characters.
std::size_t bytesOfFirst(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    for (; count > 0 && at < text.size(); --count)
        at += characterLength(text, at);
    return at;
}

} // namespace

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += characterLength(text, at))
        ++count;
    return count;
}

std::string shortenedInMiddle(std::string_view text, std::size_t maxCharacters)
{
    const std::size_t count = characterCount(text);
    if (count <= maxCharacters)
        return std::string(text);
    // One character is kept for the ellipsis, and the head gets the odd one. For maxCharacters 6
    // on a 10-character text, kept is 5, the head is 3 characters, and the tail is 2, starting at
    // character 8.
    const std::size_t kept = maxCharacters > 0 ? maxCharacters - 1 : 0;
    const std::size_t head = bytesOfFirst(text, (kept + 1) / 2);
    const std::size_t tailStart = bytesOfFirst(text, count - kept / 2);
    return std::string(text.substr(0, head)) + std::string(Ellipsis) + std::string(text.substr(tailStart));
}

std::string boundedLogLine(std::string_view line, std::size_t maxBytes)
{
    if (line.size() <= maxBytes)
        return std::string(line);
    std::size_t cut = 0;
    // cut ends as the last character start at or below maxBytes, so the kept part never exceeds
    // maxBytes bytes.
    for (std::size_t next = 0; next <= maxBytes; next += characterLength(line, next))
        cut = next;
    return std::string(line.substr(0, cut)) + " [line cut, " + std::to_string(line.size()) + " bytes in all]";
}

std::string countText(std::uint64_t count)
{
    std::string digits = std::to_string(count);
    // Commas are inserted from the right so earlier positions stay valid. For "1234567", a comma
    // goes in at 4, then at 1, giving "1,234,567".
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string byteCountText(std::uint64_t bytes)
{
    constexpr std::uint64_t KiB = 1024;
    if (bytes >= KiB * KiB && bytes % (KiB * KiB) == 0)
        return countText(bytes / (KiB * KiB)) + " MiB";
    if (bytes >= KiB && bytes % KiB == 0)
        return countText(bytes / KiB) + " KiB";
    return countText(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace basics

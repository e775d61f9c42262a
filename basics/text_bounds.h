#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace basics {

// Bounds for texts that come from outside and end up in logs and messages. Texts are bytes in the
// system's code page, taken as UTF-8: a character is a UTF-8 sequence, or a single byte that starts
// none; no cut ever falls inside a sequence.

// The ellipsis that marks where a text was shortened (UTF-8).
inline constexpr std::string_view Ellipsis = "\xE2\x80\xA6";

// The number of characters of text.
std::size_t characterCount(std::string_view text);

// text shortened in its middle to at most maxCharacters characters: its start, the ellipsis and its
// end. A text that fits is given unchanged; a shortened one keeps at least the ellipsis.
std::string shortenedInMiddle(std::string_view text, std::size_t maxCharacters);

// A line of a log: a line of more than maxBytes bytes is cut to its first bytes (never inside a
// character) and ends with a marker saying that it was cut and how long it was.
std::string boundedLogLine(std::string_view line, std::size_t maxBytes);

// How a bound is named in words: a count with its thousands grouped ("1,000,000"), and a number of
// bytes in the largest binary unit that holds it whole ("256 MiB", "4 KiB", "1,000 bytes").
std::string countText(std::uint64_t count);
std::string byteCountText(std::uint64_t bytes);

} // namespace basics

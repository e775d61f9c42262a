#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Plain restatements of the databank format, written for clarity rather than speed, against which
// the fuzzers hold the library.
namespace fuzzsupport {

// The lines of a databank file: CR LF or a lone CR ends a line, a lone LF stays inside it; text
// after the last line end is a line of its own.
std::vector<std::string> referenceLines(std::string_view bytes);
// The lines, each followed by CR LF.
std::string withCrLf(const std::vector<std::string>& lines);

std::string trimmed(std::string_view text);
std::string upper(std::string_view text);
bool keysMatch(std::string_view a, std::string_view b);
// Key and value of a line holding "=": the texts around its first "=", trimmed.
std::string keyOf(const std::string& line);
std::string valueOf(const std::string& line);

// The lines that a rewrite removing key keeps, in order: not blank, not beginning or ending with
// "=" (after trimming), and no entry of key.
std::vector<std::string> keptByRewrite(const std::vector<std::string>& lines, const std::string& key);
// What a read of key finds in the lines: the value of the first entry of key, or nothing.
std::optional<std::string> firstValue(const std::vector<std::string>& lines, const std::string& key);

} // namespace fuzzsupport

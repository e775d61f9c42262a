/*
 * Writes and reads date-time texts by walking the pattern from left to right. At each position
 * tokenAt checks the six tokens, and a found token reaches its DateTime field through a pointer to
 * member. Any other character is copied when writing and must match exactly when reading. Reading
 * fills the fields as it goes and checks their ranges only at the end.
 */
#include "basics/date_time_text.h"

#include <array>
#include <charconv>

namespace basics {

namespace {

// value in at least width digits, zeros in front.
void appendPadded(std::string& text, int value, std::size_t width)
{
    // Sixteen chars hold the digits and sign of every int, so to_chars always has room here. A
    // value with more digits than width is written whole; for example, year 12345 under YYYY gives
    // five digits.
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < width)
        text.append(width - length, '0');
    text.append(digits.data(), length);
}

// The tokens of a pattern and where each puts its value.
struct Token
{
    std::string_view text;
    int DateTime::*field;
};
// No token is a prefix of another, and the comparison is case-sensitive, so "MM" (month) and "mm"
// (minute) never clash and table order does not decide a match.
constexpr std::array<Token, 6> tokens = {{{"YYYY", &DateTime::year},
                                          {"MM", &DateTime::month},
                                          {"DD", &DateTime::day},
                                          {"hh", &DateTime::hour},
                                          {"mm", &DateTime::minute},
                                          {"ss", &DateTime::second}}};

// The token that pattern holds at at, if any.
const Token* tokenAt(std::string_view pattern, std::size_t at)
{
    for (const Token& token : tokens) {
        if (pattern.substr(at, token.text.size()) == token.text)
            return &token;
    }
    return nullptr;
}

} // namespace

std::optional<DateTime> readDateTimeText(std::string_view text, std::string_view pattern)
{
    DateTime time;
    std::size_t read = 0;
    for (std::size_t at = 0; at < pattern.size();) {
        const Token* found = tokenAt(pattern, at);
        if (found == nullptr) {
            if (read >= text.size() || text[read] != pattern[at])
                return std::nullopt;
            ++read;
            ++at;
            continue;
        }
        // Near the end of the text, substr gives fewer digits than the token needs, and the size
        // check turns that into a failure. from_chars must also use up every digit, so "1a" for
        // "MM" is refused.
        const std::string_view digits = text.substr(read, found->text.size());
        int value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.size() != found->text.size() || error != std::errc() ||
            end != digits.data() + digits.size())
            return std::nullopt;
        time.*(found->field) = value;
        read += digits.size();
        at += found->text.size();
    }
    // Text left over after the pattern fails the read. Fields the pattern leaves out keep their
    // defaults, and the day is bounded only by 1 to 31, whatever the month.
    if (read != text.size() || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 ||
        time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    return time;
}

std::string dateTimeText(const DateTime& time, std::string_view pattern)
{
    std::string text;
    for (std::size_t at = 0; at < pattern.size();) {
        const Token* found = tokenAt(pattern, at);
        if (found == nullptr) {
            text += pattern[at++];
            continue;
        }
        appendPadded(text, time.*(found->field), found->text.size());
        at += found->text.size();
    }
    return text;
}

} // namespace basics

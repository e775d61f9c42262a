#include "basics/date_time_text.h"

#include <array>
#include <charconv>

namespace basics {

namespace {

// value in at least width digits, zeros in front.
void appendPadded(std::string& text, int value, std::size_t width)
{
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < width)
        text.append(width - length, '0');
    text.append(digits.data(), length);
}

} // namespace

std::string dateTimeText(const DateTime& time, std::string_view pattern)
{
    struct Field
    {
        std::string_view token;
        int value;
    };
    const std::array<Field, 6> fields = {{{"YYYY", time.year},
                                          {"MM", time.month},
                                          {"DD", time.day},
                                          {"hh", time.hour},
                                          {"mm", time.minute},
                                          {"ss", time.second}}};
    std::string text;
    for (std::size_t at = 0; at < pattern.size();) {
        const Field* found = nullptr;
        for (const Field& field : fields) {
            if (pattern.substr(at, field.token.size()) == field.token) {
                found = &field;
                break;
            }
        }
        if (found == nullptr) {
            text += pattern[at++];
            continue;
        }
        appendPadded(text, found->value, found->token.size());
        at += found->token.size();
    }
    return text;
}

} // namespace basics

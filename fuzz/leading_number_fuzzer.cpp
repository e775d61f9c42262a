// LeadingNumber and TrailingNumber against a reading built on the C library: blanks, tabs and line
// feeds dropped; the longest number at the start converted by strtod and rounded to even by
// nearbyint; &H and &O digits read as a 32-bit pattern. A value outside 32 bits must fail with
// InvalidArgument, and nothing else may fail.

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "databank/data.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/failure.h"

using namespace fuzzsupport;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The pattern of the digits at the start of text in the radix, or nothing when it needs more than
// 32 bits.
std::optional<std::int32_t> patternOf(const std::string& text, int radix)
{
    std::size_t end = 0;
    while (end < text.size()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[end])));
        const bool digit =
            radix == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '7');
        if (!digit)
            break;
        ++end;
    }
    std::string digits = text.substr(0, end);
    digits.erase(0, digits.find_first_not_of('0'));
    if (digits.empty())
        return 0;
    const std::size_t widest = radix == 16 ? 8 : 11;
    if (digits.size() > widest)
        return std::nullopt;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, radix);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The decimal number at the start of text in a form strtod reads, "0" when there is none.
std::string decimalPrefix(const std::string& text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return "0";
    std::string number = text.substr(0, i);
    if (i < text.size() && std::string("EeDd").find(text[i]) != std::string::npos) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        std::size_t exponentDigits = 0;
        for (; j < text.size() && isDigit(text[j]); ++j, ++exponentDigits)
            exponent += text[j];
        number += exponentDigits == 0 ? "e0" : exponent;
    }
    return number;
}

std::optional<std::int32_t> referenceLeadingNumber(const std::string& text)
{
    std::string s;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n')
            s += c;
    }
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h')
            return patternOf(s.substr(2), 16);
        if (s[1] == 'O' || s[1] == 'o')
            return patternOf(s.substr(2), 8);
        return 0;
    }
    const double value = std::nearbyint(std::strtod(decimalPrefix(s).c_str(), nullptr));
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> referenceTrailingNumber(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 'A')
            return referenceLeadingNumber(text.substr(i));
    }
    return 0;
}

void compare(const std::string& what, const std::string& text, std::int32_t (*reading)(const std::string&),
             const std::optional<std::int32_t>& expected)
{
    std::optional<std::int32_t> got;
    try {
        got = reading(text);
    } catch (const platform::Failure& failure) {
        FUZZ_REQUIRE(failure.kind() == platform::FailureKind::InvalidArgument,
                     what + " failed other than by InvalidArgument on " + shown(text));
    }
    const auto shownNumber = [](const std::optional<std::int32_t>& n) {
        return n ? std::to_string(*n) : std::string("a failure");
    };
    FUZZ_REQUIRE(got == expected, what + " of " + shown(text) + " gave " + shownNumber(got) + ", expected " +
                                      shownNumber(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::fesetround(FE_TONEAREST);
    const std::string text(reinterpret_cast<const char*>(data), size);
    compare("LeadingNumber", text, databank::Data::LeadingNumber, referenceLeadingNumber(text));
    compare("TrailingNumber", text, databank::Data::TrailingNumber, referenceTrailingNumber(text));
    return 0;
}

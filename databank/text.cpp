/*
 * Implements the databank's text rules: trimming spaces, case folding, splitting key=value lines
 * and reading numbers. LeadingNumber strips spacing and then reads either an &H or &O pattern of
 * 32 bits or a decimal. The decimal may carry a sign, a fraction and an E or D exponent, and it is
 * rounded half to even. A number too large fails with InvalidArgument. TrailingNumber reads from
 * the first character below 'A'.
 */
#include "databank/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "databank/data.h"
#include "platform/failure.h"

// The databank's text format: blanks and case, key=value lines, and the numbers written in them.

namespace databank {

std::string trimBlanks(std::string_view text)
{
    return std::string(blanksTrimmed(text));
}

std::string_view blanksTrimmed(std::string_view text)
{
    // Only the space character counts as a blank; tabs are kept.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return text.substr(0, 0);
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upperCase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upperAscii);
    return result;
}

bool sameKey(std::string_view a, std::string_view b)
{
    return equalsIgnoringCase(blanksTrimmed(a), blanksTrimmed(b));
}

// --- Lines ------------------------------------------------------------------------------------

std::string Data::KeyOfLine(const std::string& line)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "no key in a line without \"=\": " + line);
    // A line that starts with "=" gives an empty key.
    return trimBlanks(std::string_view(line).substr(0, equals));
}

std::string Data::ValueOfLine(const std::string& line)
{
    const auto equals = line.find('=');
    // Unlike KeyOfLine, a line without "=" counts as all value instead of failing.
    if (equals == std::string::npos)
        return trimBlanks(line);
    return trimBlanks(std::string_view(line).substr(equals + 1));
}

// --- Numbers ----------------------------------------------------------------------------------

namespace {

// Exponent digits stop adding up at this size, so the exponent cannot overflow, and such values
// fail the magnitude test or give 0 anyway.
constexpr std::int64_t exponentLimit = 1'000'000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int octalDigitValue(char c)
{
    return (c >= '0' && c <= '7') ? c - '0' : -1;
}

[[noreturn]] void throwOutOfRange(const std::string& text)
{
    throw platform::Failure(platform::FailureKind::InvalidArgument,
                            "Number does not fit 32 bits: [" + text + "]");
}

// Blanks, tabs and line feeds do not count anywhere in a number.
std::string withoutSpacing(std::string_view text)
{
    std::string kept;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n')
            kept.push_back(c);
    }
    return kept;
}

// &H and &O forms are 32-bit patterns, as a literal of a 32-bit type reads: &HFFFFFFFF is -1,
// &H80000000 the smallest value. A pattern wider than 32 bits does not fit.
std::int32_t radixPattern(std::string_view digits, int bitsPerDigit, int (*digitValue)(char),
                          const std::string& text)
{
    std::uint64_t pattern = 0;
    for (const char c : digits) {
        const int value = digitValue(c);
        // Reading stops at the first non-digit, so "&H1FZ" gives 31 and "&H" alone gives 0.
        if (value < 0)
            break;
        pattern = (pattern << bitsPerDigit) | static_cast<std::uint64_t>(value);
        // Tested after each digit, so leading zeros pass: "&HFFFFFFFF" is 0xFFFFFFFF and casts to
        // -1, while a ninth significant hex digit fails.
        if (pattern > std::numeric_limits<std::uint32_t>::max())
            throwOutOfRange(text);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
}

struct DecimalParts
{
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
    std::int64_t exponent = 0;
};

DecimalParts readDecimal(std::string_view s)
{
    DecimalParts parts;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        parts.negative = s[i++] == '-';
    while (i < s.size() && isDigit(s[i]))
        parts.integerDigits.push_back(s[i++]);
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            parts.fractionDigits.push_back(s[i++]);
    }
    // With no digits no exponent is read, and decimalValue turns the empty parts into 0.
    if (parts.integerDigits.empty() && parts.fractionDigits.empty())
        return parts;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            negativeExponent = s[j++] == '-';
        std::int64_t exponent = 0;
        for (; j < s.size() && isDigit(s[j]); ++j) {
            if (exponent < exponentLimit)
                exponent = exponent * 10 + (s[j] - '0');
        }
        parts.exponent = negativeExponent ? -exponent : exponent;
    }
    return parts;
}

// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double rest = value - lower;
    if (rest > 0.5)
        return lower + 1;
    if (rest < 0.5)
        return lower;
    // For an exact half, 2.5 has the even floor 2 and gives 2, and 3.5 gives 4. For -2.5 the floor
    // is -3, fmod gives -1 rather than 0, and the result is -2.
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

std::int32_t decimalValue(const DecimalParts& parts, const std::string& text)
{
    const auto firstSignificant = parts.integerDigits.find_first_not_of('0');
    // The number lies in [10^(magnitude-1), 10^magnitude).
    std::int64_t magnitude = 0;
    if (firstSignificant != std::string::npos) {
        // Example: "00123" with exponent 2 has three significant integer digits, giving magnitude
        // 5, and 12300 lies in [10^4, 10^5).
        magnitude = static_cast<std::int64_t>(parts.integerDigits.size() - firstSignificant) + parts.exponent;
    } else {
        const auto firstFraction = parts.fractionDigits.find_first_not_of('0');
        if (firstFraction == std::string::npos)
            return 0;
        // Example: "0.005" has two leading fraction zeros, so its magnitude is -2 and it returns 0
        // before any conversion.
        magnitude = -static_cast<std::int64_t>(firstFraction) + parts.exponent;
    }
    if (magnitude < -1)
        return 0; // below 0.01, rounds to 0
    // Magnitude 11 still passes, so the exact limit is left to the int32 test below; this check
    // keeps the double in a bounded range.
    if (magnitude > 11)
        throwOutOfRange(text);

    // A digit always stands before the point, so ".5" becomes "0.5e0".
    const std::string normalized = (parts.integerDigits.empty() ? "0" : parts.integerDigits) + "." +
                                   parts.fractionDigits + "e" + std::to_string(parts.exponent);
    double value = 0;
    std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
    const double rounded = roundHalfEven(parts.negative ? -value : value);
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        throwOutOfRange(text);
    return static_cast<std::int32_t>(rounded);
}

} // namespace

std::int32_t Data::LeadingNumber(const std::string& text)
{
    const std::string s = withoutSpacing(text);
    // "&" followed by any other letter gives 0, and a lone "&" goes to the decimal reader, which
    // also gives 0.
    if (s.size() >= 2 && s[0] == '&') {
        const std::string_view digits = std::string_view(s).substr(2);
        if (s[1] == 'H' || s[1] == 'h')
            return radixPattern(digits, 4, hexDigitValue, text);
        if (s[1] == 'O' || s[1] == 'o')
            return radixPattern(digits, 3, octalDigitValue, text);
        return 0;
    }
    return decimalValue(readDecimal(s), text);
}

std::int32_t Data::TrailingNumber(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Compared as unsigned, so bytes above 127 are skipped like letters, while digits, blanks
        // and signs all lie below 'A'. Example: "Item42" skips "Item" and reads 42.
        if (static_cast<unsigned char>(text[i]) < static_cast<unsigned char>('A'))
            return LeadingNumber(text.substr(i));
    }
    return 0;
}

} // namespace databank

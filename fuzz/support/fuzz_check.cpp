/*
 * Reports a broken property on stderr and aborts, and renders bytes as a quoted, escaped text for
 * those reports.
 */
#include "fuzz/support/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

void fail(const std::string& what)
{
    std::fprintf(stderr, "property violated: %s\n", what.c_str());
    std::abort();
}

std::string shown(const std::string& bytes)
{
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // CR and LF get letter escapes, backslash and quote a leading backslash, and other bytes
        // below 0x20 or from 0x7f up a two-digit hex escape such as \x00.
        if (byte == '\r')
            text += "\\r";
        else if (byte == '\n')
            text += "\\n";
        else if (byte == '\\' || byte == '"')
            (text += '\\') += c;
        else if (byte < 0x20 || byte >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            text += hex;
        } else
            text += c;
    }
    return text + "\"";
}

} // namespace fuzzsupport

/*
 * Checks isUtf8 against a table of named byte strings. Well-formed sequences pass whatever they
 * encode, control and formatting characters included. Stray bytes, sequences cut short, overlong
 * forms, surrogate halves and values past U+10FFFF all fail.
 */
#include <string>

#include <gtest/gtest.h>

#include "basics/utf8_text.h"

namespace {

// Each text as a strict reader takes it: UTF-8 it passes on unchanged, or not.
TEST(Utf8TextTest, OnlyStrictUtf8Counts)
{
    // The field what names the case in the failure message, since the bytes themselves may not
    // print.
    const struct
    {
        const char* what;
        std::string text;
        bool utf8;
    } cases[] = {
        {"empty", "", true},
        {"ASCII with controls", std::string("a\tb\x7F", 4), true},
        {"two bytes", "caf\xC3\xA9", true},
        {"C1 control", "\xC2\x85", true},
        {"right-to-left override", "\xE2\x80\xAE", true},
        {"replacement character", "\xEF\xBF\xBD", true},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", true},
        {"a Latin-1 byte", "caf\xE9", false},
        {"a lone continuation byte", "\x80", false},
        {"a sequence cut short at the end", "ab\xE2\x80", false},
        {"a sequence cut short inside", "\xE2\x80z", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"a surrogate half", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"no lead byte at all", "\xFF\xFE", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basics::isUtf8(c.text), c.utf8) << c.what;
}

} // namespace

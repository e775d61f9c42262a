/*
 * Tests the conversion between basics::DateTime and text in window/display_text.h.
 * regionalDateTime writes a value in a locale's form, readDateTime parses text back into an
 * optional value, and earlier orders two values. The reading cases run as one parameterized suite
 * in which each Reading row pairs a locale name and a text with the result expected.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QLocale>

#include "window/display_text.h"

namespace {

using basics::DateTime;

TEST(DateTimeTextTest, RegionalFormIsShortDateAndLongTimeWithoutTimeZone)
{
    // Fields run year, month, day, hour, minute, second, then a last field left at zero here.
    const DateTime time{2024, 2, 1, 9, 5, 7, 0};

    // de_DE pads every field to two digits and uses a two-digit year.
    EXPECT_EQ(window::regionalDateTime(time, QLocale(QStringLiteral("de_DE"))), "01.02.24 09:05:07");
    // en_US leaves month, day and hour unpadded, uses a 12-hour clock with AM/PM, and keeps a
    // two-digit year.
    EXPECT_EQ(window::regionalDateTime(time, QLocale(QStringLiteral("en_US"))), "2/1/24 9:05:07 AM");
    // en_GB puts the day first, as de_DE does, but writes the year with four digits.
    EXPECT_EQ(window::regionalDateTime(time, QLocale(QStringLiteral("en_GB"))), "01/02/2024 09:05:07");
}

struct Reading
{
    const char* locale;
    const char* text;
    // std::nullopt means readDateTime must refuse the text.
    std::optional<DateTime> expected;
};

class ReadDateTimeTest : public ::testing::TestWithParam<Reading>
{
};

TEST_P(ReadDateTimeTest, ReadsTheRegionalDottedAndIsoForms)
{
    const Reading& reading = GetParam();
    // The locale and the bracketed text are streamed so that a failure names its row; the brackets
    // make surrounding blanks visible.
    EXPECT_EQ(window::readDateTime(reading.text, QLocale(QString::fromLatin1(reading.locale))),
              reading.expected)
        << reading.locale << " [" << reading.text << "]";
}

// The two-digit edges of the window are traced in the rows: "12/31/29" reads as 2029 and "1/1/30"
// as 1930. The refused rows are, in order: an empty text, a word, February 31, month 13, a date
// without a time, and hour 25.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadDateTimeTest,
    ::testing::Values(
        // The regional form of the locale, two-digit years in the window 1930..2029.
        Reading{"de_DE", "31.01.24 09:00:00", DateTime{2024, 1, 31, 9, 0, 0, 0}},
        Reading{"en_US", "1/31/24 9:00:00 PM", DateTime{2024, 1, 31, 21, 0, 0, 0}},
        Reading{"en_US", "12/31/29 0:00:00 AM", DateTime{2029, 12, 31, 0, 0, 0, 0}},
        Reading{"en_US", "1/1/30 0:00:00 AM", DateTime{1930, 1, 1, 0, 0, 0, 0}},
        Reading{"en_GB", "31/01/2024 09:00:00", DateTime{2024, 1, 31, 9, 0, 0, 0}},
        // "DD.MM.YYYY HH:MM:SS" and ISO 8601, whatever the locale; blanks around do not count.
        Reading{"en_US", "31.01.2024 09:00:00", DateTime{2024, 1, 31, 9, 0, 0, 0}},
        Reading{"de_DE", " 05.03.2024 23:59:59 ", DateTime{2024, 3, 5, 23, 59, 59, 0}},
        Reading{"de_DE", "2024-01-31 09:00:00", DateTime{2024, 1, 31, 9, 0, 0, 0}},
        Reading{"C", "2024-02-29 00:00:01", DateTime{2024, 2, 29, 0, 0, 1, 0}},
        // Not dates.
        Reading{"de_DE", "", std::nullopt}, Reading{"de_DE", "yesterday", std::nullopt},
        Reading{"de_DE", "31.02.2024 10:00:00", std::nullopt},
        Reading{"de_DE", "2024-13-01 10:00:00", std::nullopt}, Reading{"de_DE", "31.01.2024", std::nullopt},
        Reading{"de_DE", "31.01.2024 25:00:00", std::nullopt}));

TEST(DateTimeTextTest, EarlierComparesToTheSecond)
{
    const DateTime noon{2024, 1, 10, 12, 0, 0, 0};
    EXPECT_TRUE(window::earlier({2024, 1, 10, 11, 59, 59, 0}, noon));
    // earlier is strict, so equal values give false.
    EXPECT_FALSE(window::earlier(noon, noon));
    EXPECT_FALSE(window::earlier({2024, 1, 10, 12, 0, 0, 999}, noon));
    // By time, not by text: 05.03 is later than 10.01.
    EXPECT_TRUE(window::earlier({2024, 1, 10, 8, 0, 0, 0}, {2024, 3, 5, 8, 0, 0, 0}));
    // Crossing a year boundary still compares by time: the last second of 2023 comes before
    // midnight of 2024.
    EXPECT_TRUE(window::earlier({2023, 12, 31, 23, 59, 59, 0}, {2024, 1, 1, 0, 0, 0, 0}));
}

} // namespace

/*
 * Checks that dateTimeText fills a pattern field by field, and that readDateTimeText turns the
 * same text back into the time for that pattern but rejects any text that does not match exactly.
 * The fields YYYY, MM, DD, hh, mm and ss become zero-padded numbers, and everything else in the
 * pattern is copied as written.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basics/date_time_text.h"

namespace {

// One writing case: a time, the pattern it is written with, and the exact text expected.
struct Form
{
    basics::DateTime time;
    const char* pattern;
    const char* text;
};

TEST(DateTimeText, WritesEachFormFieldByFieldWithZerosInFront)
{
    // The nanoseconds are all nines, yet the seconds below still read 05: the fraction is dropped,
    // not rounded up.
    const basics::DateTime late{2004, 12, 11, 22, 24, 5, 999'999'999};
    const basics::DateTime early{2024, 1, 2, 3, 4, 5, 0};
    // Year 987 is padded to four digits and year 12345 keeps all five. An empty pattern gives an
    // empty text. In "YYY MMM" only the two-letter month field is replaced, so MMM becomes the
    // month followed by a plain M, while YYY, D, h, m and s stay as letters.
    const std::vector<Form> forms = {
        {late, "DD.MM.YYYY hh:mm:ss", "11.12.2004 22:24:05"},
        {early, "DD.MM.YYYY hh:mm:ss", "02.01.2024 03:04:05"},
        {late, "MM-DD-YYYY hh:mm:ss", "12-11-2004 22:24:05"},
        {early, "MM-DD-YYYY hh:mm:ss", "01-02-2024 03:04:05"},
        {late, "hh:mm:ss MM-DD-YYYY", "22:24:05 12-11-2004"},
        {early, "YYYY-MM-DD hh:mm:ss ", "2024-01-02 03:04:05 "},
        {late, "YYYYMMDD-hhmmss", "20041211-222405"},
        {early, "YYYYMMDD-hhmmss", "20240102-030405"},
        {{1970, 1, 1, 0, 0, 0, 0}, "YYYY-MM-DD hh:mm:ss", "1970-01-01 00:00:00"},
        {{987, 6, 7, 8, 9, 10, 0}, "YYYY", "0987"},
        {{12345, 6, 7, 8, 9, 10, 0}, "YYYY", "12345"},
        {early, "", ""},
        {early, "at hh o'clock", "at 03 o'clock"},
        {early, "YYY MMM D h m s", "YYY 01M D h m s"},
    };
    for (const Form& form : forms)
        EXPECT_EQ(basics::dateTimeText(form.time, form.pattern), form.text) << form.pattern;
}

} // namespace

// What dateTimeText writes reads back; a text of another form, a field cut short or grown, or a
// day or an hour that no clock shows, reads as nothing.
TEST(DateTimeText, ReadsBackWhatItWritesAndNothingElse)
{
    const basics::DateTime early{2024, 1, 2, 3, 4, 5, 0};
    for (const char* pattern : {"DD.MM.YYYY hh:mm:ss", "MM-DD-YYYY hh:mm:ss", "YYYYMMDD-hhmmss"})
        EXPECT_EQ(basics::readDateTimeText(basics::dateTimeText(early, pattern), pattern), early) << pattern;

    // Each text below breaks this pattern in one way: a part missing or added, a leading or
    // trailing blank, a one-digit field, a two-digit year, other separators, month 13, day 0, hour
    // 24, minute 60, a non-digit or a sign.
    const char* listing = "DD.MM.YYYY hh:mm:ss";
    for (const char* text :
         {"", "02.01.2024", "02.01.2024 03:04:05 ", " 02.01.2024 03:04:05", "2.01.2024 03:04:05",
          "02.01.24 03:04:05", "02-01-2024 03:04:05", "02.13.2024 03:04:05", "00.01.2024 03:04:05",
          "02.01.2024 24:00:00", "02.01.2024 03:60:05", "02.01.2024 03:04:5x", "+2.01.2024 03:04:05"})
        EXPECT_EQ(basics::readDateTimeText(text, listing), std::nullopt) << text;
}

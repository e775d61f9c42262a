/*
 * Tests the static line splitters KeyOfLine and ValueOfLine, which need no files or fixture. A
 * line splits at its first equals sign, and each half loses leading and trailing spaces only. A
 * line without an equals sign has no key, so KeyOfLine fails with InvalidArgument, while
 * ValueOfLine gives the whole trimmed text.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "platform/failure.h"

namespace {

using databank::Data;

struct LineCase
{
    std::string line;
    std::string key;
    std::string value;
};

TEST(LineFormat, KeyAndValueSplitAtTheFirstEqualsSignAndLoseTheirBlanks)
{
    const std::vector<LineCase> cases = {
        {"  a = b = c  ", "a", "b = c"},
        {"=x", "", "x"},
        {"k=", "k", ""},
        {"k =   ", "k", ""},
        {"=", "", ""},
        {"\tk = v\t", "\tk", "v\t"}, // blanks are spaces only
        {"Old = Yes", "Old", "Yes"},
        {"a\nb=c\nd", "a\nb", "c\nd"},
    };
    for (const auto& [line, key, value] : cases) {
        EXPECT_EQ(Data::KeyOfLine(line), key) << line;
        EXPECT_EQ(Data::ValueOfLine(line), value) << line;
    }
}

TEST(LineFormat, LineWithoutEqualsSignHasNoKeyButItsWholeTextAsValue)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  no entry here  ", "no entry here"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [line, value] : cases) {
        EXPECT_EQ(Data::ValueOfLine(line), value) << line;
        // A try block rather than EXPECT_THROW, so the kind of the failure can be checked as well.
        try {
            Data::KeyOfLine(line);
            ADD_FAILURE() << "KeyOfLine accepted \"" << line << "\"";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::InvalidArgument);
        }
    }
}

} // namespace

/*
 * Checks SaidOnce, which lets a trouble text through only when it differs from the last one said
 * and remembers it until clear(). Calling clear() also makes troubled() false again, so the same
 * trouble is said anew.
 */
#include "basics/said_once.h"

#include <gtest/gtest.h>

namespace {

TEST(SaidOnceTest, TheSameTroubleIsSaidOnceAndAgainAfterItChangesOrASuccess)
{
    basics::SaidOnce said;
    EXPECT_FALSE(said.troubled());
    EXPECT_TRUE(said.shouldSay("disk full"));
    EXPECT_FALSE(said.shouldSay("disk full"));
    EXPECT_TRUE(said.troubled());
    EXPECT_TRUE(said.shouldSay("access denied"));
    EXPECT_TRUE(said.shouldSay("disk full")) << "a trouble that comes back after another is news";
    said.clear();
    EXPECT_FALSE(said.troubled());
    EXPECT_TRUE(said.shouldSay("disk full")) << "after a success the same trouble is said again";
}

TEST(SaidOnceTest, AnEmptyTextIsATroubleLikeAnyOther)
{
    basics::SaidOnce said;
    EXPECT_TRUE(said.shouldSay(""));
    EXPECT_FALSE(said.shouldSay(""));
}

} // namespace

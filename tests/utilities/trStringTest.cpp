#include "utilities/trString.h"

#include <gtest/gtest.h>

TEST(TrString, EmptinessLooksAtTextOnly) {
    EXPECT_TRUE(dt::trString("", "ctx").isEmpty());
    EXPECT_FALSE(dt::trString("a").isEmpty());
}

TEST(TrString, EqualityNeedsTextAndContext) {
    EXPECT_NE(dt::trString("a", "x"), dt::trString("a", "y"));
    EXPECT_EQ(dt::trString("a", "x"), dt::trString(std::string("a"), std::string("x")));
}

TEST(TrString, AssignmentClearsContext) {
    dt::trString s("old", "kvApp::formatStrings");
    s = "abc";
    EXPECT_EQ(s.text, "abc");
    EXPECT_TRUE(s.context.empty());
    s = dt::trString("x", "c");
    s = std::string("y");
    EXPECT_TRUE(s.context.empty());
}

#include "core/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ozk::Regex;

// Patterns and texts from outside: hostile ones finish at once, refused ones match nothing.
TEST(Regex, LinearTimeAndRefusedPatterns) {
    const std::string longText(200000, 'a');
    struct Case {
        std::string pattern;
        bool caseBlind;
        std::string text;
        bool ok;
        bool matches;
    };
    const Case cases[] = {
        {".*mypub.*", true, "MYPUB_EHAM.bgl", true, true},
        {".*mypub.*", false, "MYPUB_EHAM.bgl", true, false},
        {"C_E.A", true, "c_eham", true, false}, // the whole text must match
        {".*C_E.A.*", true, "abc_EHAM.bgl", true, true},
        {"a.b", false, std::string{'a', '\xE9', 'b'}, true, true}, // a byte that is no UTF-8 is one character
        {"(.*)*Q", false, longText, true, false},
        {"(a|aa)*b", false, longText, true, false},
        {std::string(100000, 'a'), false, std::string(100000, 'a'), true, true},
        {std::string(100000, '('), false, longText, false, false},
        {"{20}ft", false, "{20}ft", false, false},
        {"a{2000}", false, longText, false, false},
        {"Bracket[", false, "Bracket[", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 20));
        const Regex regex(c.pattern, c.caseBlind);
        EXPECT_EQ(regex.ok(), c.ok);
        EXPECT_EQ(regex.error().empty(), c.ok);
        EXPECT_EQ(regex.fullMatch(c.text), c.matches);
    }
}

TEST(Regex, GroupAndQuotedText) {
    std::string_view group;
    EXPECT_TRUE(Regex(R"(a(\w+)c)", true).fullMatch("AbbC", group));
    EXPECT_EQ(group, "bb");
    const std::string quoted = Regex::quote("A3.0+(x)");
    EXPECT_TRUE(Regex(quoted).fullMatch("A3.0+(x)"));
    EXPECT_FALSE(Regex(quoted).fullMatch("A3X0+(x)"));
    EXPECT_FALSE(Regex("(x)").fullMatch("y", group));
}

TEST(Regex, MovedFromMatchesNothing) {
    Regex first("x");
    const Regex second(std::move(first));
    EXPECT_TRUE(second.fullMatch("x"));
    EXPECT_FALSE(first.ok()); // the state a move leaves is defined: it matches nothing
    EXPECT_FALSE(first.fullMatch("x"));
}

} // namespace

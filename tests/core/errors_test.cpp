#include "core/errors.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

struct ParseCase {
    const char *text;
    ozk::Version expected;
};

TEST(Version, ParsesTextsAndJson) {
    const ParseCase cases[] = {
        {"8.8.0", {8, 8, 0}},
        {"", {0, 0, 0}},
        {"10.2.33", {10, 2, 33}},
        {"8-8-0", {8, 8, 0}},
        {"8 8 0", {8, 8, 0}},
        {"v8.8.0", {0, 0, 0}},
        {"8.8", {0, 0, 0}},
        {"8.8.0 beta", {0, 0, 0}},
        {"99999999999.1.2", {0, 0, 0}},
        {"1.99999999999.2", {1, 0, 0}},
        {R"({"major": 9, "minor": 1, "patch": 4})", {9, 1, 4}},
        {R"({"major": 9, "minor": "1", "patch": 4})", {9, 0, 0}},
        {R"({"major": 9.7, "minor": true, "patch": false})", {9, 1, 0}},
        {R"({"major": 99999999999, "minor": 1, "patch": 4})", {0, 0, 0}},
        {R"({"major": 3, "minor": -99999999999, "patch": 4})", {3, 0, 0}},
        {R"([1, 2, 3])", {0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gf_parseVersion(c.text), c.expected) << c.text;
}

// The parse splits a text exactly as the pattern (\d+).(\d+).(\d+) does under the ECMAScript grammar,
// quirks included: every text of up to 6 characters drawn from digits, a point, a line end and a NUL.
TEST(Version, SplitsTextsAsThePattern) {
    const std::regex pattern(R"((\d+).(\d+).(\d+))");
    const std::string alphabet("12.\n\0", 5);
    std::string text;
    auto check = [&](auto &self, std::size_t length) -> void {
        std::smatch m;
        ozk::Version expected;
        if (std::regex_match(text, m, pattern))
            expected = {std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str())};
        ASSERT_EQ(gf_parseVersion(text), expected) << testing::PrintToString(text);
        if (length == 6) return;
        for (char c : alphabet) {
            text.push_back(c);
            self(self, length + 1);
            text.pop_back();
        }
    };
    check(check, 0);
}

// A version file's first line comes from a server: a long line of digits must not stall the parse.
TEST(Version, LongLineOfDigits) {
    EXPECT_EQ(gf_parseVersion(std::string(200000, '7')), (ozk::Version{0, 0, 0}));
    EXPECT_EQ(gf_parseVersion("1.2." + std::string(200000, '0') + "3"), (ozk::Version{1, 2, 3}));
}

TEST(Version, OrderAndText) {
    EXPECT_LT(gf_parseVersion("8.8.0"), gf_parseVersion("8.10.0"));
    EXPECT_LT(gf_parseVersion("8.8.0"), gf_parseVersion("9.0.0"));
    EXPECT_LT(gf_parseVersion("8.8.0"), gf_parseVersion("8.8.1"));
    EXPECT_EQ(gf_parseVersion("8.8.0"), programVersion);
    EXPECT_EQ(programVersion.toString(), "8.8.0");
}

TEST(Errors, Texts) {
    EXPECT_STREQ(ozk::UserErrorException(99, "abc").what(), "abc");
    EXPECT_STREQ(ozk::UserErrorException(7, "abc").what(), "7: abc");
    EXPECT_STREQ(ozk::SysErrorException(500, "abc").what(), "sys error 500: abc");
    try {
        throw ozk::UserErrorException(48, "x");
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "48: x");
    }
}

} // namespace

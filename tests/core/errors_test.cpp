#include "core/errors.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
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
    for (const auto& c : cases)
        EXPECT_EQ(gf_parseVersion(c.text), c.expected) << c.text;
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
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "48: x");
    }
}

} // namespace

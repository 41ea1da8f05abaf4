#include "platform/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsEveryLength) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a, e acute, euro sign, U+1F600
    const auto wide = win32::utf8ToUtf16(text);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(win32::utf16ToUtf8(*wide), text);
    EXPECT_EQ(win32::utf8ToUtf16(""), std::u16string());
}

TEST(Utf, RejectsMalformedUtf8) {
    const char *bad[] = {
        "\x80",             // continuation without a lead
        "\xC3",             // truncated
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",     // encoded surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "a\xE2\x82",        // truncated at the end
        "\xE2\x28\xA1",     // bad continuation
    };
    for (const char *text : bad)
        EXPECT_FALSE(win32::utf8ToUtf16(text)) << testing::PrintToString(text);
}

TEST(Utf, RejectsUnpairedSurrogates) {
    EXPECT_FALSE(win32::utf16ToUtf8(std::u16string{0xD83D}));
    EXPECT_FALSE(win32::utf16ToUtf8(std::u16string{0xDE00, u'a'}));
    EXPECT_FALSE(win32::utf16ToUtf8(std::u16string{0xD83D, u'a'}));
}

} // namespace

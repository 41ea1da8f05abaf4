/*
 * Pins down the exact results of the small text, time, half-hour and random helpers, including
 * what they do with empty, malformed and overflowing input. The number readers matter to the
 * half-hour parser as well, since the messages of their exceptions end up in its log lines. Time
 * tests replace the global clock, and random tests seed the engine of their own thread, so that
 * results can be repeated.
 */
#include "core/helpers.h"
#include "core/log.h"
#include "core/random.h"
#include "platform/clock.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <cmath>

#include <thread>

namespace {

using ozk::test::logFileText;

using Fields = std::vector<std::string>;

TEST(Texts, TrimAndSplit) {
    EXPECT_EQ(gf_trim(" \ta b\r\n"), "a b");
    EXPECT_EQ(gf_trim(" \t\r\n"), "");
    // Pieces are trimmed and empty ones in the middle are kept, but a comma at the end adds no
    // piece. That is why a lone comma gives one empty piece, not two.
    EXPECT_EQ(gf_splitAtCommas("A, B,,C,"), (Fields{"A", "B", "", "C"}));
    EXPECT_EQ(gf_splitAtCommas(""), Fields{});
    EXPECT_EQ(gf_splitAtCommas(","), Fields{""});
    EXPECT_EQ(gf_splitAtSemicolons(" x ;y;; z"), (Fields{"x", "y", "", "z"}));
}

TEST(Texts, NormalizeCommaList) {
    struct Case {
        std::string in, out;
    };
    for (auto c : {Case{"A, B ,C", "A,B,C"}, Case{"A,B", "A,B"}, Case{"", ""}, Case{" A ,", "A"}}) {
        std::string text = c.in;
        // Works in place. The comma at the end of " A ," disappears just as it does when
        // splitting.
        gf_normalizeCommaList(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(Texts, SplitAtColon) {
    std::string rest = "kept";
    EXPECT_EQ(gf_splitAtColon("abc", rest), "abc");
    EXPECT_EQ(rest, "");
    EXPECT_EQ(gf_splitAtColon("a:b", rest), "a");
    EXPECT_EQ(rest, "b");
    rest = "kept";
    // With two colons the first part is still returned, but rest keeps its old value, whereas text
    // without a colon empties it. A caller can't take rest as freshly set after every call.
    EXPECT_EQ(gf_splitAtColon("a:b:c", rest), "a");
    EXPECT_EQ(rest, "kept");
    EXPECT_EQ(gf_splitAtColon("a:", rest), "a");
    EXPECT_EQ(rest, "");
}

TEST(Texts, PathElementAndUpperCase) {
    EXPECT_EQ(gf_pathElementText("  <Path>C:\\Addons\\A</Path> x"), "C:\\Addons\\A");
    EXPECT_EQ(gf_pathElementText("<Path>C:\\A"), "");
    EXPECT_EQ(gf_pathElementText("C:\\A</Path>"), "");
    // A closing tag has to be present, yet it may stand before the opening one; the text then runs
    // to the end.
    EXPECT_EQ(gf_pathElementText("</Path> <Path>rest"), "rest");
    EXPECT_TRUE(gf_matchesUpperCase("KLM12", "klM12"));
    // Only the second text is raised to upper case, so the first must already be in capitals to
    // match.
    EXPECT_FALSE(gf_matchesUpperCase("klm", "klm"));
    EXPECT_FALSE(gf_matchesUpperCase("KLM", "KL"));
}

TEST(Texts, NumberText) {
    EXPECT_EQ(gf_numberText(3.0f), "3");
    EXPECT_EQ(gf_numberText(2.5f), "2.5");
    EXPECT_EQ(gf_numberText(-0.5f), "-0.5");
    EXPECT_EQ(gf_numberText(24.0f), "24");
}

TEST(Texts, BannerLines) {
    // Stars and the two spaces fill the 70, and the title's letters come on top: 34 + 1 + 8 + 1 +
    // 34 = 78.
    const std::string heading = gf_bannerLine(70, 0, true, false, "Settings");
    EXPECT_EQ(heading, "\n" + std::string(34, '*') + " Settings " + std::string(34, '*'));
    // The second number widens the row, so passing the title's length, 8, makes the closing row as
    // long as the heading.
    const std::string closing = gf_bannerLine(70, 8, false, true, "");
    EXPECT_EQ(closing, std::string(78, '*') + "\n");
    EXPECT_EQ(heading.size() - 1, closing.size() - 1);
    EXPECT_EQ(gf_bannerLine(70, 1, false, false, ""), std::string(72, '*')); // made even
    EXPECT_EQ(gf_bannerLine(10, 0, false, false, "12345678"), "12345678");   // too long for the row
    EXPECT_EQ(gf_bannerLine(10, 0, false, false, "1234567"), "**** 1234567 ****");
}

TEST(Texts, StoiLikeTheStandardLibrary) {
    EXPECT_EQ(gf_stoi("  42abc"), 42);
    EXPECT_EQ(gf_stoi("-7"), -7);
    EXPECT_EQ(gf_stoi("+2147483647"), 2147483647);
    // Written as a subtraction because 2147483648 alone is too large for an int literal.
    EXPECT_EQ(gf_stoi("-2147483648"), -2147483647 - 1);
    for (const char *text : {"", " ", "x1", "-", "+ 1"}) {
        try {
            gf_stoi(text);
            // Reached only if nothing was thrown. Unlike FAIL, it lets the loop go on to the
            // remaining texts.
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "invalid stoi argument");
        }
    }
    // One past either end of the int range, then a number too long even for 64 bits.
    for (const char *text : {"2147483648", "-2147483649", "99999999999999999999999"}) {
        try {
            gf_stoi(text);
            ADD_FAILURE() << text;
        } catch (const std::out_of_range &e) {
            EXPECT_STREQ(e.what(), "stoi argument out of range");
        }
    }
}

TEST(Texts, StofLikeTheStandardLibraryInAnyLocale) {
    const struct {
        const char *text;
        float value;
    } reads[] = {{"3.5", 3.5f}, {"  -2.5e1x", -25.0f}, {"+.5", 0.5f}, {"0x1p3", 8.0f}, {"0xg", 0.0f}, {"7,5", 7.0f}};
    for (const auto &r : reads)
        EXPECT_EQ(gf_stof(r.text), r.value) << r.text;
    // Infinity spelled out is a value, not an overflow.
    EXPECT_TRUE(std::isinf(gf_stof("inf")));
    for (const char *text : {"", " ", "x1", "-", "+-1", ".", ","}) {
        try {
            gf_stof(text);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "invalid stof argument") << text;
        }
    }
    // Both fit a double but exceed the largest float, about 3.4e38.
    for (const char *text : {"1e50", "-1e39"}) {
        try {
            gf_stof(text);
            ADD_FAILURE() << text;
        } catch (const std::out_of_range &e) {
            EXPECT_STREQ(e.what(), "stof argument out of range") << text;
        }
    }
}

TEST(TimeTexts, FixedFormInUtc) {
    EXPECT_EQ(gf_utcTimeText(0), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(gf_utcTimeText(1797272087), "Mon Dec 14 18:14:47 2026");
    // The 999 ms show that the time is cut down to the second, not rounded up to 18:14:48.
    ozk::ManualClock clock(ozk::SystemTime{std::chrono::seconds(1797272087) + std::chrono::milliseconds(999)});
    ozk::setClock(&clock);
    EXPECT_EQ(gf_utcTimeText(), "Mon Dec 14 18:14:47 2026");
    EXPECT_EQ(gf_utcClockText(), "18:14:47");
    EXPECT_EQ(gf_utcDateText(), "Dec 14, 2026");
    clock.setSystemNow(ozk::SystemTime{std::chrono::seconds(1772409600)}); // 2026-03-02, a one-digit day
    EXPECT_EQ(gf_utcTimeText(), "Mon Mar 02 00:00:00 2026");
    EXPECT_EQ(gf_utcDateText(), "Mar 02, 2026");
    // The global clock points at a local object, so it has to be taken away before the test
    // returns.
    ozk::setClock(nullptr);
}

// The half-hour parser logs its failures: these tests read them back from a log in a temporary folder.
class HalfHours : public ::testing::Test {
private:
    ozk::test::WorkFolder folder_;
};

TEST_F(HalfHours, ParsesUntilTheFirstBadPiece) {
    // Piece n sets bit n, so 1 and 2 give 0b110. The 4 after the bad piece is not read, but what
    // came before it stays.
    EXPECT_EQ(lf_hours2bitset("1,2,x,4"), 0b110u);
    // The one must be 64 bits wide, as shifting an int by 47 is undefined.
    EXPECT_EQ(lf_hours2bitset("47"), std::uint64_t{1} << 47);
    EXPECT_EQ(lf_hours2bitset(" 3 , 5x"), 0b101000u);
    EXPECT_EQ(lf_hours2bitset(""), 0u);
    EXPECT_EQ(lf_hours2bitset("48"), 0u);
    EXPECT_EQ(lf_hours2bitset("0,99999999999"), 1u);
    EXPECT_EQ(lf_hours2bitset("1,2,"), 0b110u) << "a comma at the end adds no piece";
    // No day has more than 48 half hours: a longer list is read up to its 48th piece.
    std::string longList;
    // The first 48 pieces are 0 to 47 and already set every slot, so the result can't tell where
    // reading stopped; the log line checked below does.
    for (int k = 0; k < 100000; ++k)
        longList += std::to_string(k % 48) + ",";
    EXPECT_EQ(lf_hours2bitset(longList), (std::uint64_t{1} << 48) - 1);
    const std::string log = logFileText();
    EXPECT_NE(log.find("===> exception more than 48 half hours in lf_hours2bitset\r\n"), std::string::npos);
    EXPECT_NE(log.find("===> exception invalid stoi argument in lf_hours2bitset\r\n"), std::string::npos);
    EXPECT_NE(log.find("===> exception invalid bitset position in lf_hours2bitset\r\n"), std::string::npos);
    EXPECT_NE(log.find("===> exception stoi argument out of range in lf_hours2bitset\r\n"), std::string::npos);
}

TEST(HalfHourList, Bitset2Hours) {
    EXPECT_EQ(gf_bitset2hours((std::uint64_t{1} << 47) | 1), "0,47");
    EXPECT_EQ(gf_bitset2hours(0), "");
    EXPECT_EQ(gf_bitset2hours(~std::uint64_t{0} << 47), "47"); // bits above 47 are no slots
    // A round trip through text: 24 of the 48 slots, with the highest, 47, among them.
    EXPECT_EQ(lf_hours2bitset(gf_bitset2hours(0xF0F0F0F0F0F0)), 0xF0F0F0F0F0F0u);
}

TEST(RandomEngine, SeedableAndOwnedByEachThread) {
    gf_seedRandomEngine(7);
    const auto first = gf_randomEngine()();
    std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8};
    gf_shuffle(list);
    gf_seedRandomEngine(7);
    // More than a check: this draw also brings the engine to the state it had before the first
    // shuffle. Without it the two lists would differ.
    EXPECT_EQ(gf_randomEngine()(), first);
    std::vector<int> again{1, 2, 3, 4, 5, 6, 7, 8};
    gf_shuffle(again);
    EXPECT_EQ(list, again);
    // Sorted back, the list shows that shuffling neither lost nor doubled a number.
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    gf_seedRandomEngine(7);
    std::uint32_t other = 0;
    std::thread([&] { other = gf_randomEngine()(); }).join(); // seeded from the random device
    EXPECT_EQ(gf_randomEngine()(), first);                    // this thread's sequence untouched
    (void)other;

    gf_seedRandomEngine(3);
    // A separate generator with the same seed predicts the next draw: the index is that draw
    // modulo the size.
    const auto next = std::mt19937(3)();
    EXPECT_EQ(gf_randomIndex(5), next % 5);
    // A copy of the engine's whole state. Comparing it afterwards shows whether a number was
    // drawn, which the returned 0 alone could not.
    const auto before = gf_randomEngine();
    EXPECT_EQ(gf_randomIndex(1), 0u); // no draw
    EXPECT_EQ(gf_randomEngine(), before);
}

} // namespace

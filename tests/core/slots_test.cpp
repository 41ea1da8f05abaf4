/*
 * Pins down the arithmetic of weekly time slots: a slot is a day from 1 to 7 and a half hour from
 * 0 to 47, so a week is a ring of 336 slots. The tables feed slots to the free functions for
 * distance, stepping back and week order, mostly at the seam between day 7 and day 1. The day-name
 * tests stand apart, and one of them goes through the log.
 */
#include "core/log.h"
#include "core/slots.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using ozk::SlotTime;

TEST(SlotTime, LayoutAndText) {
    const SlotTime t(2, 17);
    // The day sits in the low 32 bits and the half hour in the high 32.
    EXPECT_EQ(t.value, 2u | (std::uint64_t{17} << 32));
    EXPECT_EQ(t.weekday(), 2);
    EXPECT_EQ(t.halfHour(), 17);
    EXPECT_EQ(t.text(), "day=2 hh=17");
    EXPECT_TRUE(std::atomic<SlotTime>::is_always_lock_free);
}

TEST(SlotTime, Distance) {
    struct Case {
        SlotTime x, y;
        int distance;
    };
    // Days 1 and 7 are neighbours: 2/10 and 1/40 are 58 - 40 = 18 apart, and 1/0 to 7/47 is 1, not
    // 335. Days 6 and 1 still count straight through the week, 240.
    const Case cases[] = {
        {{1, 0}, {7, 47}, 1},  {{2, 10}, {1, 40}, 18}, {{3, 5}, {3, 5}, 0},  {{6, 0}, {1, 0}, 5 * 48},
        {{1, 47}, {1, 0}, 47}, {{7, 47}, {1, 0}, 1},   {{1, 0}, {7, 0}, 48}, {{4, 20}, {2, 30}, 86},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(gf_slotDistance(c.x, c.y), c.distance) << c.x.text() << " " << c.y.text();
        EXPECT_EQ(gf_slotDistance(c.y, c.x), c.distance) << c.y.text() << " " << c.x.text();
    }
}

TEST(Weekdays, NamesAndAbbreviations) {
    const char *names[] = {"wrong day", "Monday",   "Tuesday", "Wednesday", "Thursday",
                           "Friday",    "Saturday", "Sunday",  "wrong day"};
    for (int day = 0; day <= 8; ++day)
        EXPECT_EQ(gf_dayName(day), names[day]);
    EXPECT_EQ(gf_dayName(-1), "wrong day");
    const char *abbreviations[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int day = 1; day <= 7; ++day)
        EXPECT_EQ(lf_decodeDay(abbreviations[day - 1]), day);
}

TEST(Weekdays, UnknownAbbreviationIsLogged) {
    ozk::test::TempFolder folder;
    ozk::test::CurrentFolder current(folder.path());
    gf_openLog();
    EXPECT_EQ(lf_decodeDay("mon"), 0);
    EXPECT_EQ(lf_decodeDay(""), 0);
    gf_closeLog();
    EXPECT_NE(ozk::test::readFileText("Log.txt").find("\r\nlf_decodeDay ?  mon\r\nlf_decodeDay ?  \r\n"),
              std::string::npos);
}

} // namespace

TEST(SlotTimes, StepBackOverTheWeek) {
    struct Case {
        SlotTime t;
        int n;
        SlotTime expected;
    };
    // Day 4, slot 5 is 3 * 48 + 5 = 149; 100 back is 49, which is day 2, slot 1. A negative count
    // steps forward, and 337 is one full week plus one.
    const Case cases[] = {
        {{3, 20}, 0, {3, 20}}, {{1, 3}, 6, {7, 45}},  {{2, 0}, 1, {1, 47}},  {{1, 10}, 48, {7, 10}},
        {{4, 5}, 100, {2, 1}}, {{1, 0}, 336, {1, 0}}, {{7, 47}, -1, {1, 0}}, {{1, 0}, 337, {7, 47}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gf_slotBefore(c.t, c.n), c.expected) << c.t.text() << " - " << c.n;
}

TEST(SlotTimes, WeekOrderOfArrivals) {
    struct Case {
        SlotTime a, b;
        bool atOrAfter;
    };
    // Only the pair of days 7 and 1 turns round: Monday counts as after Sunday.
    const Case cases[] = {
        {{1, 0}, {7, 47}, true}, {{7, 47}, {1, 0}, false}, {{3, 10}, {3, 10}, true}, {{3, 9}, {3, 10}, false},
        {{4, 0}, {3, 47}, true}, {{2, 5}, {6, 5}, false},  {{7, 0}, {6, 47}, true},  {{1, 5}, {2, 5}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gf_isAtOrAfterInWeek(c.a, c.b), c.atOrAfter) << c.a.text() << " vs " << c.b.text();
}

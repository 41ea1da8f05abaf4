#include "airports/park_state.h"
#include "core/log.h"
#include "engine/stands/stand_options.h"
#include "tests/engine/stands/stands_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ozk;
using namespace ozk::test;

TEST(TestRange, WindowsAndReach) {
    struct Case {
        std::vector<int> bits;
        int start, offset;
        bool result;
        int reach;
    };
    const Case cases[] = {
        {{}, 2, 5, false, 3},    // reaches 3 half-hours back into the previous day
        {{}, 0, 47, false, 46},  // at most 46
        {{1}, 2, 5, true, -1},   // inside the window
        {{3}, 2, 5, false, 3},   // after the window's end
        {{6}, 10, 3, false, -1}, // before its start, within the day
        {{7}, 10, 3, true, -1},  // its first half-hour
        {{47}, 47, 0, true, -1}, // one half-hour
    };
    for (const Case &c : cases) {
        int reach = 99;
        EXPECT_EQ(testRange(option(1, "G-AAAA", 1, c.bits), c.start, c.offset, reach), c.result) << c.start;
        EXPECT_EQ(reach, c.reach) << c.start << " " << c.offset;
    }
}

TEST(TestRange, StartOutsideTheDayIsLoggedAndFalse) {
    WorkFolder folder;
    int reach = 0;
    EXPECT_FALSE(testRange(option(1, "G-AAAA", 1, {47}), 48, 2, reach));
    EXPECT_NE(logFileText().find("===> exception invalid bitset position in testRange, start: 48, offset: 2"),
              std::string::npos);
}

class StandOptions : public StandsTest {
protected:
    StandOptions() {
        stands.push_back(standAt("A1", 0, 30));
        numberStands();
    }
    static Stand &stand() { return stands.front(); }
};

TEST_F(StandOptions, CallsignsOfAnOption) {
    const LiveAircraft a = aircraftOf("ABC123_", "G-AAAA", 15);
    const std::int32_t id = lf_addLearnedOption(stand(), a.identity, false, {3, 10}, "ABC123_", "G-AAAA");
    struct Step {
        std::string callsign;
        std::string a, b;
    };
    const Step steps[] = {
        {"ABC123", "ABC123", ""},     // equal to the first: not stored again
        {"ABC123_", "ABC123", ""},    // the same without the underscore
        {"XYZ9", "ABC123", "XYZ9"},   // a second one
        {"XYZ9_", "ABC123", "XYZ9"},  //
        {"QQQ77", "ABC123", "QQQ77"}, // a third replaces the second
        {"", "ABC123", "QQQ77"},      // no callsign changes nothing
    };
    int h = 11;
    for (const Step &s : steps) {
        EXPECT_TRUE(lf_updateOption(stand(), {3, h++}, id, s.callsign));
        EXPECT_EQ(stand().options[0].callsignA, s.a) << s.callsign;
        EXPECT_EQ(stand().options[0].callsignB, s.b) << s.callsign;
    }
    EXPECT_EQ(halfHoursOf(stand().options[0]), (std::vector<int>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_FALSE(lf_updateOption(stand(), {3, 20}, 0, "A"));
    EXPECT_FALSE(lf_updateOption(stand(), {3, 20}, id + 1, "A"));
    EXPECT_FALSE(lf_updateOption(stand(), {3, 48}, id, "A"));
    EXPECT_NE(logFileText().find("===> Update Option exception day=3 hh=48 invalid bitset position"),
              std::string::npos);
}

TEST_F(StandOptions, NewOptionsTakeAirlineAndIdsAsTheyShould) {
    AircraftIdentity reported;
    reported.airline = "BAW";
    reported.type = "A320";
    // The data base knows G-KLMA as KLM E190 flown by CFE; an unknown registration keeps the report.
    // Entries a fill refused stay where they are: the new ones follow them.
    stand().options = {option(1, "X", 1, {1}), option(2, "Y", 1, {1}), option(3, "Z", 1, {1})};
    stand().options[1].refused = stand().options[2].refused = true;
    EXPECT_EQ(lf_addLearnedOption(stand(), reported, true, {5, 30}, "CFE12", "G-KLMA"), 4);
    EXPECT_EQ(lf_addLearnedOption(stand(), reported, false, {5, 31}, "BAW1", "G-NOPE"), 5);
    ASSERT_EQ(stand().options.size(), 5u);
    EXPECT_EQ(stand().options[2].registration, "Z");
    const StandOption &known = stand().options[3];
    EXPECT_EQ(known.airline, "CFE");
    EXPECT_EQ(known.type, "E190");
    EXPECT_EQ(known.weekday, 5);
    EXPECT_EQ(halfHoursOf(known), std::vector<int>{30});
    EXPECT_TRUE(known.learned && known.soft);
    EXPECT_EQ(stand().options[4].airline, "BAW");
    EXPECT_EQ(stand().options[4].type, "A320");
    EXPECT_FALSE(stand().options[4].soft);
    EXPECT_THROW(lf_addLearnedOption(stand(), reported, false, {5, 48}, "BAW1", "G-NOPE"), std::out_of_range);

    stand().options.clear();
    EXPECT_EQ(lf_addLearnedOption(stand(), reported, false, {1, 0}, "A", "G-NOPE"), 1);
}

// Arrival and departure of one aircraft on a stand: the option's half-hours afterwards.
TEST_F(StandOptions, RealLearningOfAStay) {
    struct Case {
        const char *name;
        std::vector<StandOption> before;
        SlotTime arrival, departure;
        std::vector<std::vector<int>> after; // half-hours of each option
        int changes;
    };
    const Case cases[] = {
        {"short stay filled", {}, {2, 20}, {2, 23}, {{20, 21, 22, 23}}, 2},
        {"stay of 5 filled", {}, {2, 20}, {2, 25}, {{20, 21, 22, 23, 24, 25}}, 2},
        {"long stay: ends only", {}, {2, 20}, {2, 28}, {{20, 28}}, 2},
        {"known option", {option(1, "G-EUUA", 2, {5})}, {2, 20}, {2, 23}, {{5, 20, 23}}, 2},
        {"other weekday", {option(1, "G-EUUA", 3, {5})}, {2, 20}, {2, 21}, {{5}, {20, 21}}, 2},
        {"from the parking file", {option(1, "G-EUUA", 2, {5}, false)}, {2, 20}, {2, 23}, {{5}}, 0},
    };
    for (const Case &c : cases) {
        stand().options = c.before;
        stand().realOptionsInProgress.clear();
        learnedChangeCount = 0;
        gui.standUpdates = 0;
        LiveAircraft a = aircraftOf("BAW12", "G-EUUA", 18);
        const bool fromFile = !c.before.empty() && !c.before[0].learned;
        EXPECT_EQ(gf_addRealOption(1, a, false, c.arrival, false), !fromFile) << c.name;
        EXPECT_EQ(gf_addRealOption(1, a, true, c.departure, true), !fromFile) << c.name;
        ASSERT_EQ(stand().options.size(), c.after.size()) << c.name;
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(halfHoursOf(stand().options[i]), c.after[i]) << c.name << " " << i;
        EXPECT_TRUE(stand().realOptionsInProgress.empty()) << c.name;
        EXPECT_EQ(learnedChangeCount, c.changes) << c.name;
        EXPECT_EQ(gui.standUpdates.load(), c.changes) << c.name;
    }
}

// An aircraft that parks on the stand where its own entry was refused during the fill extends that
// entry: no second entry of it begins beside the first.
TEST_F(StandOptions, RealLearningExtendsARefusedEntry) {
    struct Case {
        SlotTime arrival, departure;
        std::vector<int> after;
    };
    const Case cases[] = {{{3, 21}, {3, 24}, {20, 21, 22, 24}}, {{3, 18}, {3, 20}, {18, 20, 21, 22}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arrival.text());
        stand().options = {option(1, "G-EUUA", 3, {20, 21, 22})};
        stand().options[0].refused = true;
        LiveAircraft a = aircraftOf("BAW12", "G-EUUA", 18);
        gf_addRealOption(1, a, false, c.arrival, false);
        gf_addRealOption(1, a, true, c.departure, true);
        ASSERT_EQ(stand().options.size(), 1u);
        EXPECT_EQ(halfHoursOf(stand().options[0]), c.after);
        EXPECT_TRUE(stand().options[0].refused) << "still out of the fills until the next adjustment";
    }
}

TEST_F(StandOptions, RealLearningTracksOnlyNewOptions) {
    LiveAircraft a = aircraftOf("BAW12", "G-EUUA", 18);
    stand().options = {option(1, "G-EUUA", 2, {5})};
    EXPECT_TRUE(gf_addRealOption(1, a, false, {2, 20}, false));
    EXPECT_TRUE(stand().realOptionsInProgress.empty());
    // The same half-hour again changes nothing.
    EXPECT_FALSE(gf_addRealOption(1, a, false, {2, 20}, false));
    EXPECT_EQ(learnedChangeCount, 1);

    stand().options.clear();
    EXPECT_TRUE(gf_addRealOption(1, a, false, {2, 20}, false));
    ASSERT_EQ(stand().realOptionsInProgress.count(a.key), 1u);
    EXPECT_EQ(stand().realOptionsInProgress.at(a.key).slot, SlotTime(2, 20));
    EXPECT_EQ(stand().realOptionsInProgress.at(a.key).optionId, 1);
    // Leaving in the tracked half-hour ends the tracking without a change.
    EXPECT_FALSE(gf_addRealOption(1, a, true, {2, 20}, true));
    EXPECT_TRUE(stand().realOptionsInProgress.empty());

    // Nothing is learned without a registration or callsign, on a missing stand or outside the day.
    LiveAircraft anonymous = aircraftOf("", "G-EUUA", 18);
    LiveAircraft unregistered = aircraftOf("BAW1", "", 18);
    EXPECT_FALSE(gf_addRealOption(1, anonymous, false, {2, 21}, false));
    EXPECT_FALSE(gf_addRealOption(1, unregistered, false, {2, 21}, false));
    EXPECT_FALSE(gf_addRealOption(7, a, false, {2, 21}, false));
    EXPECT_FALSE(gf_addRealOption(1, a, false, {2, 48}, false));
    EXPECT_NE(logFileText().find("===> Add real option exception, hh_now: 48, invalid bitset position"),
              std::string::npos);
    EXPECT_FALSE(gf_addRealOption(1, a, false, {3, 50}, false));
    EXPECT_EQ(stand().options.size(), 1u);
}

TEST_F(StandOptions, DepartureJustAfterMidnight) {
    LiveAircraft a = aircraftOf("BAW12", "G-EUUA", 18);
    // With a learned Tuesday option of the registration: it gets 1 and 0, and a second one holds 1.
    stand().options = {option(1, "G-EUUA", 2, {30})};
    stand().realOptionsInProgress[a.key] = {a.key, {1, 47}, 9};
    EXPECT_TRUE(gf_addRealOption(1, a, true, {2, 1}, true));
    ASSERT_EQ(stand().options.size(), 2u);
    EXPECT_EQ(halfHoursOf(stand().options[0]), (std::vector<int>{0, 1, 30}));
    EXPECT_EQ(stand().options[0].callsignA, "");
    EXPECT_EQ(halfHoursOf(stand().options[1]), std::vector<int>{1});
    EXPECT_EQ(stand().options[1].weekday, 2);
    EXPECT_TRUE(stand().realOptionsInProgress.empty());

    // Without one: a new Tuesday option, and the Monday entry stays.
    stand().options.clear();
    stand().realOptionsInProgress[a.key] = {a.key, {1, 47}, 9};
    EXPECT_TRUE(gf_addRealOption(1, a, true, {2, 1}, true));
    ASSERT_EQ(stand().options.size(), 1u);
    EXPECT_EQ(halfHoursOf(stand().options[0]), std::vector<int>{1});
    EXPECT_EQ(stand().realOptionsInProgress.at(a.key).slot, SlotTime(1, 47));

    // Sunday 46 to Monday 1 crosses midnight at the end of the week: 46, 47 go to the Monday option
    // tracked, and the half-hours after midnight to the new one.
    stand().options = {option(1, "G-EUUA", 1, {20})};
    stand().realOptionsInProgress[a.key] = {a.key, {7, 45}, 1};
    EXPECT_TRUE(gf_addRealOption(1, a, true, {1, 1}, true));
    ASSERT_EQ(stand().options.size(), 2u);
    EXPECT_EQ(halfHoursOf(stand().options[0]), (std::vector<int>{1, 20, 46, 47}));
    EXPECT_EQ(halfHoursOf(stand().options[1]), (std::vector<int>{0, 1}));
    EXPECT_EQ(stand().options[1].callsignA, "BAW12");
}

TEST_F(StandOptions, SoftLearningIntoAStand) {
    LiveAircraft a = aircraftOf("", "G-EUUA", 18);
    // No callsign is needed; a real option of the registration is not a soft one.
    stand().options = {option(1, "G-EUUA", 4, {10})};
    EXPECT_TRUE(gf_addSoftOption(1, a, false, {4, 10}));
    ASSERT_EQ(stand().options.size(), 2u);
    EXPECT_TRUE(stand().options[1].soft);
    EXPECT_EQ(stand().softOptionsInProgress.at(a.key).optionId, 2);
    // Extending it over a gap of 2 fills it.
    EXPECT_TRUE(gf_addSoftOption(1, a, true, {4, 12}));
    EXPECT_EQ(halfHoursOf(stand().options[1]), (std::vector<int>{10, 11, 12}));
    EXPECT_FALSE(gf_addSoftOption(1, a, true, {4, 12}));
    EXPECT_FALSE(gf_addSoftOption(1, a, true, {4, 49}));
    EXPECT_NE(logFileText().find("===> Add soft option exception, hh_now: 49, invalid bitset position"),
              std::string::npos);
    EXPECT_EQ(learnedChangeCount, 2);
    // A soft option from the parking file is never extended.
    stand().options = {option(1, "G-EUUA", 4, {10}, false, true)};
    EXPECT_FALSE(gf_addSoftOption(1, a, false, {4, 11}));
}

TEST_F(StandOptions, LearnGate) {
    const std::int32_t key = 40001;
    struct Step {
        int halfHour;
        bool force, open;
    };
    const Step steps[] = {{20, false, true}, {20, false, false}, {21, false, false}, {22, false, false},
                          {23, false, true}, {23, true, true},   {46, false, true},  {47, false, false},
                          {0, false, false}, {1, false, true},   {2, true, true}};
    for (const Step &s : steps)
        EXPECT_EQ(lf_learnGate({s.halfHour % 2 + 1, s.halfHour}, key, s.force), s.open) << s.halfHour;
    ASSERT_EQ(lastLearnedSlots.size(), 1u);
    EXPECT_EQ(lastLearnedSlots[0].halfHour, 2);
}

} // namespace

// The program clock on the system's time, or on the traffic's while a time shift is active, and its slots.
#include "core/program_clock.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

using ozk::SlotTime;

// Seconds since 1970 of a UTC time in the week of Monday 14 December 2026.
constexpr std::int64_t mondayMidnight = 1797206400;
// Day 1 is the Monday and day 7 the Sunday, the numbering the slot times are compared with. at(1,
// 18, 14, 47) is mondayMidnight + 64800 + 840 + 47.
constexpr std::int64_t at(int day, int hour, int minute, int second = 0) {
    return mondayMidnight + (day - 1) * 86400 + hour * 3600 + minute * 60 + second;
}

class ProgramClockTest : public ::testing::Test {
protected:
    ProgramClockTest() { ozk::setClock(&clock_); }
    ~ProgramClockTest() override {
        // The installed clock is a member of this fixture, so it is taken out before it is
        // destroyed. The shift flag and the traffic time are globals and would otherwise leak into
        // the next test.
        ozk::setClock(nullptr);
        timeShiftActive = false;
        latestTrafficEpoch = 0;
    }
    void setSystemTime(std::int64_t t) { clock_.setSystemNow(ozk::SystemTime{std::chrono::seconds(t)}); }

    ozk::ManualClock clock_;
};

TEST_F(ProgramClockTest, HalfHourSlots) {
    struct Case {
        int hour, minute, slot;
    };
    // A slot is twice the hour, plus one from minute 30 on: 23:45 gives 46 + 1 = 47, 12:30 gives
    // 25.
    for (const auto c : {Case{23, 45, 47}, Case{0, 29, 0}, Case{12, 30, 25}, Case{0, 0, 0}, Case{23, 29, 46}}) {
        // Second 59 must not round up: 0:29:59 is still slot 0.
        EXPECT_EQ(gf_halfHourSlotAt(at(3, c.hour, c.minute, 59)), c.slot) << c.hour << ":" << c.minute;
        setSystemTime(at(3, c.hour, c.minute));
        EXPECT_EQ(gf_halfHourSlot(), c.slot);
        EXPECT_EQ(gf_slotTimeNow(), SlotTime(3, c.slot));
    }
}

TEST_F(ProgramClockTest, WeekdaysOfTheProgramClock) {
    for (int day = 1; day <= 7; ++day) {
        setSystemTime(at(day, 10, 0));
        EXPECT_EQ(gf_slotTimeNow().weekday(), day);
    }
}

TEST_F(ProgramClockTest, ClockFollowsTheTrafficOnlyWhileShifted) {
    setSystemTime(at(1, 18, 14, 47));
    // The fraction has to be cut off, not rounded, or the stamp would pass midnight.
    latestTrafficEpoch = static_cast<double>(at(7, 23, 59, 59)) + 0.75;
    EXPECT_EQ(gf_clockStamp(), "18:14:47"); // no shift
    timeShiftActive = true;
    EXPECT_EQ(gf_clockStamp(), "<<< 23:59:59");
    EXPECT_EQ(gf_programClock(), at(7, 23, 59, 59));
    EXPECT_EQ(gf_slotTimeNow(), SlotTime(7, 47));
    EXPECT_EQ(gf_halfHourSlot(), 47);
    // A traffic time of 0 counts as none, so the system's time returns although the shift flag is
    // still set.
    latestTrafficEpoch = 0; // an empty batch
    EXPECT_EQ(gf_clockStamp(), "18:14:47");
    EXPECT_EQ(gf_slotTimeNow(), SlotTime(1, 36));
}

} // namespace

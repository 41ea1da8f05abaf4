// Weekdays and half-hour slots of the week.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace ozk {

// Weekday 1..7 (Monday = 1) in the low 32 bits, half-hour slot 0..47 in the high 32 bits.
struct SlotTime {
    std::uint64_t value = 0;

    constexpr SlotTime() = default;
    constexpr SlotTime(int weekday, int halfHour)
        : value(static_cast<std::uint32_t>(weekday) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(halfHour))
                                                          << 32) {}
    constexpr int weekday() const { return static_cast<std::int32_t>(value & 0xFFFFFFFFu); }
    constexpr int halfHour() const { return static_cast<std::int32_t>(value >> 32); }
    // "day={} hh={}".
    std::string text() const;
    friend constexpr bool operator==(SlotTime, SlotTime) = default;
};

} // namespace ozk

// The current slot, refreshed by the main loop.
extern std::atomic<ozk::SlotTime> slotNow;
// The program clock in half-hours since 1970, refreshed with slotNow: arrivals are aged from it, however
// many weeks back they lie.
extern std::atomic<std::int64_t> halfHoursNow;

// The half-hour slot of a UTC time in seconds since 1970.
int gf_halfHourSlotAt(std::int64_t t);
// The weekday and half-hour slot of a UTC time in seconds since 1970.
ozk::SlotTime gf_slotTimeAt(std::int64_t t);
// 1..7 for "Mon".."Sun" (exact case); anything else is logged and gives 0.
int lf_decodeDay(std::string_view text);
// "Monday".."Sunday" for 1..7, else "wrong day".
std::string gf_dayName(int day);
// Half-hour slots from the earlier to the later of the two; Monday follows Sunday.
int gf_slotDistance(ozk::SlotTime x, ozk::SlotTime y);
// The slot n half-hours before t, going back over the days of the week (Monday back to Sunday); a
// negative n goes forward.
ozk::SlotTime gf_slotBefore(ozk::SlotTime t, int n);
// Half-hours since 1970 of a UTC time in seconds since 1970.
std::int64_t gf_halfHoursAt(std::int64_t t);
// Half-hours from an arrival (in half-hours since 1970) to halfHoursNow: the larger, the earlier it came.
std::int32_t gf_ageHalfHours(std::int64_t arrivalHalfHours);
// The week order of two arrivals: a is at or after b by weekday, then half-hour, except that a Monday
// counts as after a Sunday (and a Sunday as before a Monday).
bool gf_isAtOrAfterInWeek(ozk::SlotTime a, ozk::SlotTime b);

/*
 * Turns UTC times into slots, a weekday 1..7 (Monday first) with a half-hour 0..47, and compares
 * or shifts them in a week that wraps from Sunday to Monday. Slots are cut from the text of
 * gf_utcTimeText, while ages use a running half-hour count that does not wrap. The two atomics
 * hold the current time in both forms; they are only defined here, and until halfHoursNow is
 * stored, gf_ageHalfHours measures from 0.
 */
#include "core/slots.h"

#include "core/helpers.h"
#include "core/log.h"

#include <fmt/format.h>

std::atomic<ozk::SlotTime> slotNow{};
std::atomic<std::int64_t> halfHoursNow{0};

namespace {

// Slot of a time text "Www Mmm dd hh:mm:ss yyyy".
int lf_slotOfText(const std::string &text) {
    // The columns are fixed, so a one-digit day must still fill two places. 14:45 gives 14 x 2 + 1
    // = 29.
    const int hour = gf_stoi(text.substr(11, 2));
    const int minute = gf_stoi(text.substr(14, 2));
    return hour * 2 + (minute >= 30 ? 1 : 0);
}

} // namespace

std::string ozk::SlotTime::text() const {
    return fmt::format("day={} hh={}", weekday(), halfHour());
}

int gf_halfHourSlotAt(std::int64_t t) {
    return lf_slotOfText(gf_utcTimeText(t));
}

ozk::SlotTime gf_slotTimeAt(std::int64_t t) {
    const std::string text = gf_utcTimeText(t);
    return {lf_decodeDay(text.substr(0, 3)), lf_slotOfText(text) % 48};
}

int lf_decodeDay(std::string_view text) {
    static constexpr std::string_view days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i)
        if (text == days[i]) return i + 1;
    gf_logText(fmt::format("{}{}{}", "lf_decodeDay", " ?  ", text));
    // 0 lies outside 1..7, and gf_dayName answers it with "wrong day".
    return 0;
}

std::string gf_dayName(int day) {
    static constexpr const char *names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
    return day >= 1 && day <= 7 ? names[day - 1] : "wrong day";
}

int gf_slotDistance(ozk::SlotTime x, ozk::SlotTime y) {
    const bool wrapsXLater = x.weekday() == 1 && y.weekday() == 7;
    const bool wrapsYLater = y.weekday() == 1 && x.weekday() == 7;
    bool xLater;
    if (wrapsXLater || wrapsYLater)
        xLater = wrapsXLater;
    else
        xLater = x.weekday() != y.weekday() ? x.weekday() > y.weekday() : x.halfHour() >= y.halfHour();
    const ozk::SlotTime later = xLater ? x : y;
    const ozk::SlotTime earlier = xLater ? y : x;
    int distance = (later.weekday() - earlier.weekday()) * 48 + later.halfHour() - earlier.halfHour();
    // Sunday 23:30 to Monday 00:30 gives (1 - 7) x 48 + 1 - 47 = -334, and adding the week's 336
    // half-hours makes it 2.
    if (later.weekday() == 1 && earlier.weekday() == 7) distance += 336;
    return distance;
}

namespace {

constexpr int halfHoursPerWeek = 7 * 48;

// The slot's half-hour of the week (Monday 00:00 = 0) less minus half-hours, brought into 0..335.
int lf_weekIndex(ozk::SlotTime t, int minus) {
    // The remainder of a negative number is negative in C++, hence the added week and second
    // remainder. Monday 00:30 less 3 gives -2, then 334, which gf_slotBefore splits into day 7,
    // half-hour 46.
    return (((t.weekday() - 1) * 48 + t.halfHour() - minus % halfHoursPerWeek) % halfHoursPerWeek + halfHoursPerWeek) %
           halfHoursPerWeek;
}

} // namespace

ozk::SlotTime gf_slotBefore(ozk::SlotTime t, int n) {
    const int index = lf_weekIndex(t, n);
    return {index / 48 + 1, index % 48};
}

std::int64_t gf_halfHoursAt(std::int64_t t) {
    return t / 1800;
}

std::int32_t gf_ageHalfHours(std::int64_t arrivalHalfHours) {
    return static_cast<std::int32_t>(halfHoursNow.load() - arrivalHalfHours);
}

bool gf_isAtOrAfterInWeek(ozk::SlotTime a, ozk::SlotTime b) {
    // Monday counts as after Sunday, so the relation runs in a circle, and equal slots give true.
    // It cannot serve as a sort order.
    if (a.weekday() == 1 && b.weekday() == 7) return true;
    if (a.weekday() == 7 && b.weekday() == 1) return false;
    return a.weekday() != b.weekday() ? a.weekday() > b.weekday() : a.halfHour() >= b.halfHour();
}

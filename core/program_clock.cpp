/*
 * Chooses the time the program runs on: the traffic stamp while a time shift is active and that
 * stamp is not 0, else the steady clock plus the kept offset, else the system clock. The offset is
 * shared under a mutex, the flag and the stamp as atomics. Slots and the clock text all start from
 * this choice.
 */
#include "core/program_clock.h"

#include "core/helpers.h"

#include <chrono>
#include <cmath>
#include <mutex>

std::atomic<bool> timeShiftActive{false};
std::atomic<double> latestTrafficEpoch{0};

namespace {

std::mutex serviceOffsetMutex;
std::optional<double> keptOffset;

// The traffic time when the clock runs on it, else 0.
std::int64_t lf_trafficTime() {
    if (!timeShiftActive.load()) return 0;
    // 0 doubles as "no traffic time", so a stamp of 0.9 truncates to 0 and the callers fall back
    // to the service time.
    return static_cast<std::int64_t>(std::trunc(latestTrafficEpoch.load()));
}

} // namespace

std::optional<double> gf_keptServiceOffset() {
    std::lock_guard lock(serviceOffsetMutex);
    return keptOffset;
}

void gf_keepServiceOffset(std::optional<double> offset) {
    std::lock_guard lock(serviceOffsetMutex);
    keptOffset = offset;
}

double gf_epochSeconds(ozk::SystemTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

double gf_steadySeconds(ozk::SteadyTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::optional<std::int64_t> gf_serviceSecondsAt(ozk::SteadyTime time) {
    const std::optional<double> offset = gf_keptServiceOffset();
    if (!offset) return std::nullopt;
    // The fraction is dropped only after the sum: 1000.75 + 500.5 = 1501.25 gives 1501, where
    // truncating each part first would give 1500.
    return static_cast<std::int64_t>(std::floor(gf_steadySeconds(time) + *offset));
}

std::int64_t gf_serviceSeconds() {
    return gf_serviceSecondsAt(gf_steadyNow()).value_or(gf_systemSeconds());
}

std::int64_t gf_programClock() {
    const std::int64_t traffic = lf_trafficTime();
    return traffic != 0 ? traffic : gf_serviceSeconds();
}

std::string gf_clockStamp() {
    // One reading of the traffic time decides both the marker and the time shown.
    const std::int64_t traffic = lf_trafficTime();
    // In "Www Mmm dd hh:mm:ss yyyy" the clock part starts at offset 11 and is 8 long.
    const std::string clock = gf_utcTimeText(traffic != 0 ? traffic : gf_serviceSeconds()).substr(11, 8);
    return traffic != 0 ? "<<< " + clock : clock;
}

int gf_halfHourSlot() {
    return gf_halfHourSlotAt(gf_programClock()) % 48;
}

ozk::SlotTime gf_slotTimeNow() {
    return gf_slotTimeAt(gf_programClock());
}

void gf_refreshSlotNow() {
    // Two readings could fall on either side of a half-hour boundary and leave the two values
    // disagreeing.
    const std::int64_t now = gf_programClock();
    slotNow = gf_slotTimeAt(now);
    halfHoursNow = gf_halfHoursAt(now);
}

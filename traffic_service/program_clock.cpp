#include "traffic_service/program_clock.h"

#include "core/helpers.h"
#include "traffic_service/service_clock.h"
#include "traffic_service/traffic_reader.h"

#include <cmath>

std::atomic<bool> timeShiftActive{false};

namespace {

// The traffic time when the clock runs on it, else 0.
std::int64_t lf_trafficTime() {
    if (!timeShiftActive.load()) return 0;
    return static_cast<std::int64_t>(std::trunc(trafficReader.latestEpoch.load()));
}

} // namespace

std::int64_t gf_programClock() {
    const std::int64_t traffic = lf_trafficTime();
    return traffic != 0 ? traffic : gf_serviceSeconds();
}

std::string gf_clockStamp() {
    // One reading of the traffic time decides both the marker and the time shown.
    const std::int64_t traffic = lf_trafficTime();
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
    const std::int64_t now = gf_programClock();
    slotNow = gf_slotTimeAt(now);
    halfHoursNow = gf_halfHoursAt(now);
}

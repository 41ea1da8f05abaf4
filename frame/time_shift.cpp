/*
 * Moves the program's traffic and weather clock back by a number of minutes and clears the scene
 * built for the old time. The shift is split into three saved settings, while both readers get the
 * undivided number as their offset, so the two forms have to be set together. The aircraft
 * themselves are touched only by work posted to the main loop.
 */
#include "frame/time_shift.h"

#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/parking/parking_limits.h"
#include "engine/removal.h"
#include "engine/round_requests.h"
#include "frame/main_loop_work.h"
#include "frame/setting_controls.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace {

constexpr std::int32_t minutesPerDay = 1440;
constexpr std::int32_t minutesPerHour = 60;

void lf_setTimeShiftValue(ozk::IntEditParam &param, std::int32_t value) {
    param.setClamped(value);
    param.save();
    param.showValue();
}

// Main loop's thread: every live aircraft in the simulator is removed and every queued one withdrawn
// (or, when its request has already gone out, marked to be cancelled); then every static aircraft goes.
// Withdrawals erase aircraft from the list, so the walk follows the keys it started with.
void lf_rebuildTrafficForNewTime() {
    std::vector<std::int32_t> keys;
    keys.reserve(liveAircraft.size());
    for (const ozk::LiveAircraft &aircraft : liveAircraft)
        keys.push_back(aircraft.key);
    for (const std::int32_t key : keys) {
        // Searched afresh for each key, because an earlier withdrawal may have moved or erased
        // elements. Aircraft in any state other than the two tested below stay as they are.
        auto it = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                               [key](const ozk::LiveAircraft &a) { return a.key == key; });
        if (it == liveAircraft.end()) continue;
        if (it->state == ozk::LifecycleState::InSim)
            gf_removeAct(*it);
        else if (it->state == ozk::LifecycleState::CreationQueued &&
                 !gf_cancelQueuedLiveCreation(it->identity.callsign))
            it->cancelCreation = true;
    }
    gf_removeAllStatics();
    adjustmentRequested = true;
}

} // namespace

// Example: 1575 minutes give 1 day, (1575 - 1440) / 60 = 2 hours and 1575 % 60 = 15 minutes. The
// last step can use the whole number because a day is a whole number of hours.
void lf_splitTimeShift(std::int32_t minutes) {
    const std::int32_t days = minutes / minutesPerDay;
    lf_setTimeShiftValue(TIME_SHIFT_DAYS, days);
    lf_setTimeShiftValue(TIME_SHIFT_HOURS, (minutes - days * minutesPerDay) / minutesPerHour);
    lf_setTimeShiftValue(TIME_SHIFT_MINS, minutes % minutesPerHour);
}

// Does not refresh the boxes and leaves the readers' offsets alone; only the settings change.
void lf_resetTimeShiftParameters() {
    for (ozk::IntEditParam *param : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) {
        param->setClamped(0);
        param->save();
    }
}

void gf_applyTimeShift(std::int32_t minutes, bool quiet) {
    timeShiftActive = minutes > 0;
    if (minutes > maxTimeShiftMinutes) {
        gf_logText("Time shifting is limited to 4 weeks");
        minutes = maxTimeShiftMinutes;
    }
    // Runs after the cut, so that the settings and the readers' offsets agree.
    lf_splitTimeShift(minutes);
    weatherReader.timeOffsetMin = minutes;
    trafficReader.timeOffsetMin = minutes;
    if (minutes > 0) {
        if (quiet) return;
        gf_showMessage(fmt::format("Time shifted {} minute{}", minutes, minutes > 1 ? "s" : ""), true);
    } else {
        // A zero shift is announced even when quiet. The boxes are emptied after the split, which
        // has just shown a 0 in each.
        gf_showMessage("No time shift", true);
        for (const ozk::IntEditParam *param : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
            gf_clearEdit(param->controlId);
        if (quiet) return;
    }
    gf_postMainLoopWork(lf_rebuildTrafficForNewTime);
}

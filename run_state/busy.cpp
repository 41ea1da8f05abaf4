/*
 * Switches the parking controls between busy and idle and repaints their area. Leaving the busy
 * state does not simply enable everything: gf_enableParkingControls decides from
 * RT_PARKTRAFFIC_ONLY, and can also be called alone when that switch changes.
 */
#include "run_state/busy.h"

#include "core/settings.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"

std::atomic<bool> guiBusy{false};

void gf_setBusy() {
    guiBusy = true;
    for (const ozk::ParamControl *control : std::initializer_list<const ozk::ParamControl *>{
             &parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_FAKE, &PARK_SOFT, &RT_PARKTRAFFIC_ONLY, &WEEK,
             &flushStaticButton, &reReadButton})
        control->enable(false);
    gf_clearMessage();
    gf_invalidateBand(controlAreaRect);
}

void gf_clearBusy() {
    guiBusy = false;
    RT_PARKTRAFFIC_ONLY.enable();
    gf_enableParkingControls();
    flushStaticButton.enable();
    reReadButton.enable();
    gf_clearMessage();
    gf_invalidateBand(controlAreaRect);
}

void gf_enableParkingControls() {
    // RT_PARKTRAFFIC_ONLY itself is not in the list below, so it stays usable for switching back.
    const bool on = !RT_PARKTRAFFIC_ONLY.get();
    for (const ozk::ParamControl *control : std::initializer_list<const ozk::ParamControl *>{
             &parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK})
        control->enable(on);
    // Refills the boxes from their settings, as the other branch empties them.
    if (on) {
        parking_percentage.showValue();
        MAX_FIT_FL.showValue();
    } else {
        gf_clearEdit(parking_percentage.controlId);
        gf_clearEdit(MAX_FIT_FL.controlId);
    }
    gf_invalidateBand(controlAreaRect);
}

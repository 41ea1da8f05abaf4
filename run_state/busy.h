// The busy state of the static parking: while the engine works on the parked aircraft, the controls of
// the parking settings are disabled. Called on the main loop's thread (and the start-up worker).
#pragma once

#include <atomic>

// Static-parking work is in progress: the parking controls are disabled meanwhile.
extern std::atomic<bool> guiBusy;

// guiBusy := true; the parking setting controls and the "Flush static" and "Re-read" buttons disabled;
// the message cleared; the control area repainted.
void gf_setBusy();
// guiBusy := false; the parking controls enabled again as RT_PARKTRAFFIC_ONLY allows, and both buttons.
void gf_clearBusy();
// The parking_percentage and MAX_FIT_FL boxes and the INITIAL_LOAD_ONLY, PARK_SOFT, PARK_FAKE and WEEK
// boxes enabled exactly while RT_PARKTRAFFIC_ONLY is off; with it on the two edit boxes are emptied.
void gf_enableParkingControls();

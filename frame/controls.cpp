/*
 * Builds the window's setting controls from one table and carries out what a click on them means.
 * lf_createControls walks the table to create the controls, and lf_onCommand searches the same
 * table by control id, then hands a box to lf_boxStep or a button to lf_onButton. Most steps only
 * set request flags or show a message. Work on the aircraft lists is posted to the main loop, and
 * the version check runs on a thread of its own that gf_endVersionCheck waits for.
 */
#include "frame/controls.h"

#include "airports/park_state.h"
#include "core/lateral_range.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/round_requests.h"
#include "frame/downloads.h"
#include "frame/edit_boxes.h"
#include "frame/main_loop.h"
#include "frame/main_loop_work.h"
#include "frame/setting_controls.h"
#include "frame/time_shift.h"
#include "run_state/busy.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"
#include "simlink/sim_queues.h"
#include "traffic_service/range.h"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Tells which derived type a control pointer really has; the static_casts in this code rely on it
// without any check.
enum class Kind { box, intEdit, floatEdit, textEdit, button };

// One control in its order of creation, with its x and (edit boxes and buttons) its width.
struct ControlPlace {
    // Not owned: it points at a setting or button object that must outlive the table and the hooks
    // made from it.
    ozk::ParamControl *control;
    Kind kind;
    int x;
    int width;
};

// The width stays 0 because lf_createControls does not pass one for a box.
constexpr ControlPlace box(ozk::BoolBoxParam &p, int x) {
    return {&p, Kind::box, x, 0};
}
// The overloads of edit choose the kind from the parameter's type, so an entry built through them
// cannot carry a kind that its cast does not fit.
constexpr ControlPlace edit(ozk::IntEditParam &p, int x, int width) {
    return {&p, Kind::intEdit, x, width};
}
constexpr ControlPlace edit(ozk::FloatEditParam &p, int x, int width) {
    return {&p, Kind::floatEdit, x, width};
}
constexpr ControlPlace edit(ozk::StrEditParam &p, int x, int width) {
    return {&p, Kind::textEdit, x, width};
}
constexpr ControlPlace button(ozk::ButtonParam &p, int x, int width) {
    return {&p, Kind::button, x, width};
}

// The size must match the number of entries: one too many does not compile, but one too few leaves
// an entry with a null control, which the loops over the table would dereference. A new control
// needs an entry here, or its clicks are not found by lf_onCommand.
const std::array<ControlPlace, 41> controlPlaces{{
    edit(SIM_INSTALL_PATH, 126, 1200),
    box(SCAN_LIVERIES, 5),
    box(LIG_AUTOMATIC, 217),
    box(LIG_PRIORITIZE, 323),
    box(SUPPRESS_STUB, 430),
    box(LOG, 652),
    box(ALWAYS_ON_TOP, 748),
    box(SCAN_AIRPORTS, 5),
    box(AFG_AUTOMATIC, 217),
    box(NAV_LIGHTS_WHILE_PARKED, 652),
    box(LEARN_SOFT, 748),
    edit(MATCHING_DEPTH, 217, 24),
    box(LIGHT_AIRCRAFT, 323),
    box(HELICOPTERS, 430),
    box(HIGH_PERF_AIRCRAFT, 536),
    box(GUID_CHANGES, 748),
    edit(LATERAL_RANGE, 217, 34),
    box(AUTO_RANGE, 323),
    edit(MAX_LIVE, 576, 34),
    button(checkVersionButton, 692, 120),
    edit(TIME_SHIFT_DAYS, 748, 30),
    box(COLLISION_USER_GND, 217),
    box(COLLISION_USER_AIR, 323),
    box(COLLISION_LIVE_PARKED_GND, 430),
    box(SIM_TIME, 652),
    edit(TIME_SHIFT_HOURS, 748, 30),
    edit(BLOCK_CALLSIGN, 217, 100),
    button(unblockButton, 323, 70),
    box(KEEP_SIM_TIME_PAR, 652),
    edit(TIME_SHIFT_MINS, 748, 30),
    edit(AIRPORT_RANGE, 343, 34),
    edit(AIRPORT_HEIGHT, 586, 50),
    box(PARK_FAKE, 5),
    box(WEEK, 71),
    box(PARK_SOFT, 151),
    edit(parking_percentage, 217, 34),
    box(INITIAL_LOAD_ONLY, 323),
    edit(MAX_FIT_FL, 460, 24),
    box(RT_PARKTRAFFIC_ONLY, 536),
    button(flushStaticButton, 642, 90),
    button(reReadButton, 758, 90),
}};

// The hooks capture the setting object itself, not the table entry, and turn the untyped control
// back into the type its key handler needs. Boxes and buttons would get an empty hook.
ui::KeyHook lf_editHook(const ControlPlace &place) {
    switch (place.kind) {
    case Kind::intEdit: {
        auto &record = static_cast<ozk::IntEditParam &>(*place.control);
        return [&record](int, int key) { return lf_intEditProc(record, key); };
    }
    case Kind::floatEdit: {
        auto &record = static_cast<ozk::FloatEditParam &>(*place.control);
        return [&record](int, int key) { return lf_floatEditProc(record, key); };
    }
    case Kind::textEdit: {
        auto &record = static_cast<ozk::StrEditParam &>(*place.control);
        return [&record](int, int key) { return lf_textEditProc(record, key); };
    }
    default:
        return {};
    }
}

// A check box that tells the user what its new state means: the text when the box went to
// messageWhen, else the message is cleared.
void lf_tell(bool on, bool messageWhen, std::string_view text) {
    // SCAN_LIVERIES passes true and explains itself when switched on; COLLISION_USER_GND passes
    // false and warns when switched off. The opposite toggle clears the message, so no outdated
    // text stays in the status line.
    if (on == messageWhen)
        gf_showMessage(text, false);
    else
        gf_clearMessage();
}

// Main loop's thread: the parked aircraft in the simulator switch their navigation lights.
void lf_switchParkedNavLights(bool on) {
    // Only aircraft in the simulator are addressed, and live ones only while parked, so the lights
    // of moving aircraft are not touched.
    for (const ozk::AiAircraft &aircraft : staticAircraft)
        if (aircraft.state == ozk::LifecycleState::InSim) gf_queueNavLights(aircraft.objectId, on ? 1 : 0);
    for (const ozk::LiveAircraft &aircraft : liveAircraft)
        if (aircraft.state == ozk::LifecycleState::InSim && aircraft.phase == ozk::FlightPhase::Parked)
            gf_queueNavLights(aircraft.objectId, on ? 1 : 0);
}

// Switching on keeps the user's own range and locks its edit box; switching off brings both back.
// With 80 in the setting, on saves 80 and off passes 80 to gf_setLateralRange, whatever the
// automatic range was in between.
void lf_onAutoRange(bool on) {
    parkingParamsChanged = true;
    if (on) {
        // Must come before gf_autoRange, or the automatic range could be saved in place of the
        // user's.
        savedLateralRange = LATERAL_RANGE.get();
        gf_autoRange();
        LATERAL_RANGE.enable(false);
        return;
    }
    LATERAL_RANGE.enable();
    // The range the user had before, within the limits in the setting and in both derived values alike.
    gf_setLateralRange(savedLateralRange);
    LATERAL_RANGE.showValue();
    gf_clearMessage();
}

// The step of a check box after its toggle; on is the new state.
void lf_boxStep(ozk::BoolBoxParam &param, bool on, ui::Window window) {
    // Boxes are recognised by the address of their setting object. One without a branch here, such
    // as LOG or HELICOPTERS, has no step beyond the toggle itself.
    if (&param == &RT_PARKTRAFFIC_ONLY) {
        gf_enableParkingControls();
        parkingParamsChanged = true;
        // Takes the new state rather than just noting a toggle: switching the box off sets it back
        // to false.
        parkTrafficOnlyChanged = on;
        lf_respondNotice();
        gf_invalidateBand(bottomPanelRect);
    } else if (&param == &SIM_TIME) {
        lf_onSimTimeToggle();
    } else if (&param == &NAV_LIGHTS_WHILE_PARKED) {
        // The aircraft lists belong to the main loop, so the switch is posted there instead of
        // being done in the click. The state is captured by value because the work may run after
        // this call has returned.
        gf_postMainLoopWork([on] { lf_switchParkedNavLights(on); });
    } else if (&param == &AUTO_RANGE) {
        lf_onAutoRange(on);
    } else if (&param == &SCAN_LIVERIES) {
        lf_tell(on, true,
                fmt::format("Your liveries will be scanned at the next start of {}, recommended after you have "
                            "add/removed AI aircraft models/liveries",
                            appTitle));
    } else if (&param == &SCAN_AIRPORTS) {
        lf_tell(on, true,
                fmt::format("Your airports will be scanned at the next start of {}, recommended after you have "
                            "add/removed airports",
                            appTitle));
    } else if (&param == &LIG_AUTOMATIC) {
        lf_tell(on, false, "The liveries defined by your lfolder parameters will be scanned");
    } else if (&param == &LIG_PRIORITIZE) {
        lf_tell(on, true, "Liveries in lower lfolders that are already available will be skipped");
    } else if (&param == &AFG_AUTOMATIC) {
        lf_tell(on, false, "The airports defined by your afolder parameters will be scanned");
    } else if (&param == &PARK_SOFT || &param == &PARK_FAKE || &param == &WEEK) {
        lf_respondNotice();
    } else if (&param == &INITIAL_LOAD_ONLY) {
        lf_tell(on, true, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
        // The parking is flagged as changed only while static parking is active; LEARN_SOFT
        // follows the same rule.
        if (staticParkingActive) parkingParamsChanged = true;
    } else if (&param == &COLLISION_LIVE_PARKED_GND) {
        lf_tell(on, false, "Be aware, no collision avoidance with live aircraft vs parked static on the ground");
    } else if (&param == &COLLISION_USER_GND) {
        lf_tell(on, false, "Be aware, no collision avoidance with user aircraft on the ground");
    } else if (&param == &COLLISION_USER_AIR) {
        lf_tell(on, false, "Be aware, no collision avoidance with user aircraft in the air");
    } else if (&param == &SUPPRESS_STUB) {
        lf_tell(on, true, "Exclude FSLTL-liveries titles ending with _STUB from scan");
    } else if (&param == &ALWAYS_ON_TOP) {
        lf_tell(on, true, fmt::format("{}'s window will remain visible", appTitle));
        ui::setTopmost(window, on);
    } else if (&param == &LEARN_SOFT) {
        if (staticParkingActive) parkingParamsChanged = true;
    } else if (&param == &GUID_CHANGES) {
        lf_tell(on, false, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..");
    }
}

// The version check runs its downloads here, never on the UI thread; the button stays disabled. It
// is one of the run's threads: an exit ends its transfers and waits for it.
std::jthread versionCheckThread;
// Set by the click that starts a check and cleared by the check itself, so at most one check does
// its work at a time.
std::atomic<bool> versionCheckRunning{false};

// Body of the check thread. The outcome, good or bad, ends up in one text that is shown last.
void lf_checkVersion() {
    const ozk::LiveThread live("Check version", ozk::LiveThread::CountedAtStart{});
    std::string shown;
    // An exception leaving a thread's function would terminate the program, so a failed check
    // becomes a message instead.
    try {
        const std::string text = gf_newVersionsText();
        if (!text.empty()) DATA_CHECKED_AT_DATE.setAndSave("");
        shown = text.empty() ? fmt::format("{} is up to date", appTitle)
                             : fmt::format("{}  ( exit {} and restart )", text, appTitle);
    } catch (const std::exception &e) {
        shown = fmt::format("Check version failed: {}", e.what());
        gf_logMarked(shown);
    }
    // Cleared on the normal path and after a caught exception alike; otherwise later clicks would
    // be ignored.
    versionCheckRunning = false;
    gf_showMessage(shown, false);
}

void lf_onButton(const ozk::ButtonParam &button) {
    if (&button == &unblockButton) {
        if (BLOCK_CALLSIGN.get().empty())
            gf_showMessage("Nothing to block or unblock...", false);
        else
            gf_unblockCallsign();
    } else if (&button == &checkVersionButton) {
        // Disabled before the running test, so the button is also locked when the click turns out
        // to come during a check.
        checkVersionButton.enable(false);
        // exchange tests and sets in one step: the first click reads false and goes on, while one
        // during a check reads true and leaves.
        if (versionCheckRunning.exchange(true)) return;
        // A finished thread stays joinable until it is joined. The earlier check has already
        // cleared its flag by now and has at most its last message to show, so the wait is short.
        if (versionCheckThread.joinable()) versionCheckThread.join();
        versionCheckThread = gf_startCountedThread<std::jthread>(lf_checkVersion);
    } else if (&button == &reReadButton) {
        // The click only leaves a request and locks the button, so a second click cannot repeat
        // it; nothing in this function unlocks it again. The flush button works the same way.
        reReadRequested = true;
        reReadButton.enable(false);
    } else if (&button == &flushStaticButton) {
        gf_showMessage("All static parked aircraft will be removed ...", false);
        flushStaticRequested = true;
        flushStaticButton.enable(false);
    }
}

} // namespace

// Returns at once when no check was ever started or the last one was already joined. Without this
// call the wait would be left to the thread object's destructor, which runs only while the
// program's globals are being destroyed.
void gf_endVersionCheck() {
    if (versionCheckThread.joinable()) versionCheckThread.join();
}

// Creates the controls in table order, so moving an entry changes the order of creation.
void lf_createControls(ui::Window parent) {
    for (const ControlPlace &place : controlPlaces) {
        switch (place.kind) {
        case Kind::box:
            gf_createCheckBox(static_cast<ozk::BoolBoxParam &>(*place.control), parent, place.x);
            break;
        case Kind::button:
            gf_createButton(static_cast<ozk::ButtonParam &>(*place.control), parent, place.x, place.width);
            break;
        default:
            // Serves the three edit kinds together: the control goes in as its base type, and the
            // hook carries what is particular to its kind.
            gf_createEdit(*place.control, parent, place.x, place.width, lf_editHook(place));
        }
    }
    gf_invalidateBand(controlAreaRect);
}

// True when a button was pressed or gf_handleBoxClick accepted the click. A command from an edit
// box finds its entry but stays unhandled, as does an unknown id.
bool lf_onCommand(ui::Window window, int controlId) {
    bool handled = false;
    for (const ControlPlace &place : controlPlaces) {
        // The low 16 bits of a Windows command hold the control's id and the upper ones the
        // notification code: 0x00030005 belongs to control 5. The box handler below still gets the
        // full value.
        if (place.control->controlId != (controlId & 0xFFFF)) continue;
        if (place.kind == Kind::box) {
            auto &param = static_cast<ozk::BoolBoxParam &>(*place.control);
            handled = gf_handleBoxClick(param, controlId);
            // Reads the setting after gf_handleBoxClick, so the step sees the state the click led
            // to. It runs whatever that call returned.
            lf_boxStep(param, param.get(), window);
        } else if (place.kind == Kind::button) {
            lf_onButton(static_cast<ozk::ButtonParam &>(*place.control));
            handled = true;
        }
        break;
    }
    gf_invalidateBand(controlAreaRect);
    return handled;
}

// Brings the controls into their usable state and applies the saved time settings once. Simulator
// time has precedence: a saved manual shift is applied only when SIM_TIME is off.
void lf_enableByCredential() {
    RT_PARKTRAFFIC_ONLY.enable();
    gf_enableParkingControls();
    if (MAX_LIVE.get() == MAX_LIVE.defaultValue) gf_clearEdit(MAX_LIVE.controlId);
    for (const ozk::ParamControl *control : std::initializer_list<const ozk::ParamControl *>{
             &AUTO_RANGE, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND, &GUID_CHANGES, &BLOCK_CALLSIGN, &MAX_LIVE,
             &checkVersionButton})
        control->enable();
    // Starts locked; in this code lf_onAutoRange unlocks it when AUTO_RANGE is switched off.
    LATERAL_RANGE.enable(false);
    LEARN_SOFT.enable(false);
    // Without a stored callsign there is nothing to unblock.
    unblockButton.enable(!BLOCK_CALLSIGN.get().empty());
    KEEP_SIM_TIME_PAR.enable();
    if (SIM_TIME.get()) {
        lf_onSimTimeToggle();
        SIM_TIME.enable();
    } else if (TIME_SHIFT_DAYS.get() != TIME_SHIFT_DAYS.defaultValue ||
               TIME_SHIFT_HOURS.get() != TIME_SHIFT_HOURS.defaultValue ||
               TIME_SHIFT_MINS.get() != TIME_SHIFT_MINS.defaultValue) {
        // The shift is passed in minutes: 1 day, 2 hours and 30 minutes give 1440 + 120 + 30 =
        // 1590. One value away from its default is enough to get here.
        gf_applyTimeShift(TIME_SHIFT_DAYS.get() * 1440 + TIME_SHIFT_HOURS.get() * 60 + TIME_SHIFT_MINS.get(), true);
    } else {
        for (const ozk::IntEditParam *param : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
            gf_clearEdit(param->controlId);
    }
    lf_enableTimeShiftControls(true);
}

// The two directions are not mirror images: disabling also clears gui.timeShiftAvailable and
// repaints the area, while enabling leaves that flag as it is.
void lf_enableTimeShiftControls(bool enable) {
    for (const ozk::ParamControl *control : std::initializer_list<const ozk::ParamControl *>{
             &TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &SIM_TIME, &KEEP_SIM_TIME_PAR})
        control->enable(enable);
    if (enable) return;
    gui.timeShiftAvailable = false;
    gf_invalidateBand(controlAreaRect);
}

// Works from the current value of SIM_TIME and not from a change, so lf_enableByCredential can
// call it without a click.
void lf_onSimTimeToggle() {
    const bool simTime = SIM_TIME.get();
    if (simTime) {
        simEpochSeen = 0;
    } else {
        // Leaving simulator time ends the shift first, then takes the simulator's current epoch as
        // the one already seen.
        gf_applyTimeShift(0, false);
        simEpochSeen = simTimeEpoch.load();
    }
    // The manual shift can be typed only while simulator time is off, so the two sources do not
    // compete.
    for (const ozk::IntEditParam *param : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
        param->enable(!simTime);
}

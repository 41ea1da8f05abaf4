// A headless main window whose controls are driven as a user would: clicks, typing and Enter, with the
// settings, request flags and engine lists back at their start values for each test.
#pragma once

#include "download_fixture.h"

#include "airports/park_airports.h"
#include "airports/park_state.h"
#include "core/lateral_range.h"
#include "core/program_clock.h"
#include "engine/engine_state.h"
#include "engine/parking/park_airport.h"
#include "engine/round_requests.h"
#include "frame/controls.h"
#include "frame/exit.h"
#include "frame/main_loop.h"
#include "frame/main_loop_work.h"
#include "frame/time_shift.h"
#include "run_state/busy.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"
#include "simlink/sim_queues.h"
#include "traffic_service/range.h"

#include <initializer_list>
#include <string_view>

namespace frame_test {

class ControlsTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        resetControlsState();
        // An exit the controls ask for is recorded only: no exit sequence outlives the test.
        exitStarter = [](std::int32_t) {};
        openWindow();
    }
    void TearDown() override {
        resetControlsState();
        exitStarter = lf_startExitThread;
        DownloadTest::TearDown();
    }

    static void resetControlsState() {
        const ozk::ParamLists settings = gf_settingsTable();
        for (ozk::BoolBoxParam *box : settings.boolBoxes)
            box->set(box->defaultValue);
        for (ozk::IntEditParam *value : settings.intEdits)
            value->set(value->defaultValue);
        for (ozk::StrEditParam *text : settings.textEdits)
            text->set(text->defaultValue);
        parking_percentage.set(parking_percentage.defaultValue);
        MAX_FIT_FL.set(MAX_FIT_FL.defaultValue);
        DATA_CHECKED_AT_DATE.set("");
        for (std::atomic<bool> *flag :
             {&flushStaticRequested, &blockCallsignChanged, &adjustmentRequested, &adjustmentArmed,
              &parkTrafficOnlyChanged, &matchingChanged, &reReadRequested, &guiBusy, &staticParkingActive,
              &parkingParamsChanged, &timeShiftActive, &exitInProgress, &userOnGround})
            *flag = false;
        exitReason = ExitReason::NOT_YET_SET;
        gui.timeShiftAvailable = true;
        lateralRangeNm = 40.0;
        lateralRangeM = 40 * 1852 + 10000;
        savedLateralRange = 40;
        userMaxLive = 300;
        roundCount = 0;
        simEpochSeen = 0;
        simTimeEpoch = 0;
        gf_clearMainLoopWork();
        liveAircraft.clear();
        staticAircraft.clear();
        liveCreationQueue.clear();
        staticCreationQueue.clear();
        {
            std::lock_guard lock(simRequestMutex);
            simEventQueue.clear();
            aiRemoveQueue.clear();
        }
        {
            std::lock_guard lock(userAcMutex);
            userAcSnapshot = UserAcState{};
        }
        std::lock_guard lock(parkAirportsMutex);
        parkAirports.clear();
    }

    // The user clicks the control (enabled first, as the run would have it).
    static void click(const ozk::ParamControl &control) {
        control.enable();
        ui::headless::click(control.controlId);
        ui::headless::pump();
    }
    // The user empties the box, types the text and presses Enter.
    static void enter(const ozk::ParamControl &box, std::string_view text) {
        box.enable();
        ui::setControlText(box.controlId, "");
        ui::headless::type(box.controlId, text);
        ui::headless::pressEnter(box.controlId);
        ui::headless::pump();
    }
    static std::string boxText(const ozk::ParamControl &box) { return ui::controlText(box.controlId); }
    static bool enabled(const ozk::ParamControl &control) { return ui::isControlEnabled(control.controlId); }
    // A message that a step either leaves, replaces or clears.
    static void showSentinel() { gf_showMessage("sentinel", false); }
    static bool logged(std::string_view line) { return contains(logFileText(), line); }
};

} // namespace frame_test

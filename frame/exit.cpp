#include "frame/exit.h"

#include "airports/park_data.h"
#include "core/errors.h"
#include "core/lateral_range.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "engine/engine_round.h"
#include "engine/engine_state.h"
#include "engine/round_requests.h"
#include "frame/main_loop.h"
#include "frame/main_loop_work.h"
#include "frame/time_shift.h"
#include "frame/window.h"
#include "liveries/matcher.h"
#include "platform/clock.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "run_state/status_line.h"
#include "simlink/flight_plan.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/user_aircraft.h"
#include "traffic_service/credential.h"
#include "traffic_service/rt_client.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <mutex>

std::mutex runThreadsMutex;
std::jthread simConnectThread;

namespace {

using namespace std::chrono_literals;

constexpr auto exitStartPause = 300ms;
constexpr auto readerStopPause = 3s;
constexpr auto systemErrorPause = 5s;
constexpr auto threadWaitStep = 100ms;
// The wait for the run's threads leaves the last second of the exit's limit to the saves and the end.
constexpr auto endReserve = 1s;

bool lf_isRestart(ExitReason reason) {
    return reason == ExitReason::RESTART || reason == ExitReason::RESTART_IPP;
}

void lf_postToWindow(unsigned message) {
    if (const ui::Window window = gui.mainWindow) ui::postMessage(window, message);
}

// A pause that ends by the time point at the latest.
void lf_pause(std::chrono::milliseconds length, ozk::SteadyTime until) {
    gf_sleepUntil(std::min(gf_steadyNow() + length, until));
}

// Waits until the exit thread is the last thread of the run, until the time point at most; the threads
// still running then are named in the log.
void lf_waitForRunThreads(ozk::SteadyTime until) {
    if (!gf_pollUntil([] { return liveThreadCount < 2; }, until, threadWaitStep))
        gf_logMarked(fmt::format("Threads still running after the exit wait: {}", gf_liveThreadNames()));
}

// The main loop or the simulator connection thread of the run still runs: the state a restart resets is
// theirs (the other threads of a run leave it once their run's number has changed).
bool lf_stateOwnersRunning() {
    std::lock_guard lock(runThreadsMutex);
    return gf_countedThreadRunning(mainLoopThread.get_id()) || gf_countedThreadRunning(simConnectThread.get_id());
}

void lf_noteUserClosed() {
    gf_logText(fmt::format("User closed {}", appTitle));
    userClosed = true;
}

// A restart resets nothing while a thread that owns the run's state still runs: it waits for it, however
// long a stuck one takes. A close during the sequence ends the program in its place, at once, without
// waiting for a stuck thread any longer. The reason the sequence goes on with.
ExitReason lf_restartOrClose(ExitReason reason) {
    if (!closePending && lf_stateOwnersRunning()) {
        gf_logMarked("The restart waits until the main loop and the simulator thread have ended");
        gf_pollUntil([] { return closePending || !lf_stateOwnersRunning(); }, ozk::SteadyTime::max(), threadWaitStep);
    }
    if (!closePending) return reason;
    closePending = false;
    exitReason = ExitReason::USER_CLOSED_SIM;
    gf_logText(fmt::format("Exiting: {}", gf_exitReasonText(ExitReason::USER_CLOSED_SIM)));
    lf_noteUserClosed();
    return ExitReason::USER_CLOSED_SIM;
}

// Both readers are asked to stop, with a session or without one (they poll after a failed sign-in too);
// a sign-in already posted is waited out, so that the session it brings is known; a session is given the
// readers' last requests and then signed out. The sign-out has a limit of its own: what comes before it
// ends in time for it to end by the deadline.
void lf_stopReadersAndSignOut(ozk::SteadyTime deadline) {
    weatherReader.stopRequested = true;
    trafficReader.stopRequested = true;
    const ozk::SteadyTime signOutStart = deadline - std::chrono::seconds(rtSignOutLimitSeconds);
    if (!gf_awaitSignIn(signOutStart)) gf_logMarked("The exit does not wait any longer for a sign-in under way");
    if (!hasRtCredential || weatherReader.sessionId().empty()) return;
    lf_pause(readerStopPause, signOutStart);
    gf_rtDeauthenticate();
    // The service cannot be visited again within 2 seconds: the next start measures its hold from here.
    LAST_EPOCH_TIME.setClamped(static_cast<std::int32_t>(std::min<std::int64_t>(gf_systemSeconds(), INT32_MAX)));
    LAST_EPOCH_TIME.save();
}

void lf_requestRunThreadsStop() {
    std::lock_guard lock(runThreadsMutex);
    for (std::jthread *thread : {&mainLoopThread, &simConnectThread})
        if (thread->joinable()) thread->request_stop();
}

void lf_saveSettings(ExitReason reason) {
    if (lf_isRestart(reason)) {
        if (SIM_TIME.get()) lf_resetTimeShiftParameters();
        return;
    }
    BLOCK_CALLSIGN.setAndSave("");
    timeShiftActive = false;
    if (!KEEP_SIM_TIME_PAR.get()) {
        SIM_TIME.set(false);
        SIM_TIME.save();
        lf_resetTimeShiftParameters();
    } else if (SIM_TIME.get()) {
        lf_resetTimeShiftParameters();
    }
    gf_logMatchingSummary();
    gf_logNoMatches();
}

void lf_resetGuiState() {
    {
        std::lock_guard lock(gui.statusMutex);
        gui.message.clear();
        gui.error.clear();
        gui.messageClock = 0;
        gui.messageShownAt = 0;
    }
    for (ozk::PanelText *text : {&gui.qualityText, &gui.userStand, &gui.parkAirportName, &gui.parkPublisher,
                                 &gui.simText, &gui.rtStatusText, &gui.userAircraftTitle})
        text->set("");
    gui.rtBoxHidden = true;
    for (std::atomic<bool> *flag : {&rtAuthenticated, &gui.parkFileOk, &gui.simConnected, &gui.simRunningShown,
                                    &gui.parkHandmade, &gui.staticMark})
        *flag = false;
    for (std::atomic<bool> *flag : {&gui.wingspanKnown, &gui.timeShiftAvailable, &gui.parkAirportsOk})
        *flag = true;
    for (std::atomic<std::int32_t> *count : {&gui.maxPark, &gui.parkedLiveCount, &gui.parkedStaticCount, &panelQnh,
                                             &gui.standUpdates, &gui.liveCount, &gui.standCount})
        *count = 0;
    gui.avgParkHoursStatic = -1.0f;
    gui.avgParkHoursLive = -1.0f;
    trafficLight = 3;
    weatherLight = 3;
    gf_invalidateBand({0, 0, mainWindowWidth, mainWindowHeight});
}

} // namespace

void lf_startExitThread(std::int32_t delaySeconds) {
    gf_startCountedThread<std::thread>(lf_exitThread, delaySeconds).detach();
}

void lf_exitThread(std::int32_t delaySeconds) {
    ozk::LiveThread live("lf_exitThread", ozk::LiveThread::CountedAtStart{});
    ExitReason reason = exitReason;
    const ozk::SteadyTime deadline = exitDeadline;
    try {
        gf_logText(fmt::format("Exiting: {}", gf_exitReasonText(reason)));
        if (reason == ExitReason::RESTART) gf_showMessage("Prepare for a restart ...", true);
        gf_sleepFor(exitStartPause);
        lf_stopReadersAndSignOut(deadline);
        if (reason == ExitReason::SYSTEM_ERROR) lf_pause(systemErrorPause, deadline - endReserve);
        if (reason == ExitReason::USER_CLOSED_SIM) lf_noteUserClosed();
        lf_requestRunThreadsStop();
        // What follows touches state that the main loop and the simulator thread own.
        lf_waitForRunThreads(deadline - endReserve);
        if (lf_isRestart(reason)) reason = lf_restartOrClose(reason);
        liveryCache.clear();
        gf_removeFlightPlanFolder();
        lf_saveSettings(reason);
        gf_closeApf();
        if (!lf_isRestart(reason)) {
            ghostCallsigns.clear();
            exitInProgress = false;
            lf_postToWindow(WM_APP_QUIT);
            return;
        }
        lf_resetRunState();
        // A close that came during the saves and the reset ends the program in place of the restart; one
        // during the countdown belongs to the newer exit sequence, which ends the program.
        if (closePending) {
            gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
            return;
        }
        if (!lf_restartCountdown(delaySeconds) || exitInProgress) return;
        lf_postToWindow(WM_APP_START);
    } catch (...) {
        gf_handleException("FinalExit");
        // The program can always still be closed: a final exit still quits, a failed restart leaves the
        // window idle with the error shown.
        exitInProgress = false;
        if (!lf_isRestart(reason)) lf_postToWindow(WM_APP_QUIT);
    }
}

bool lf_restartCountdown(std::int32_t seconds) {
    if (seconds < 1) return true;
    gf_logText(fmt::format("\nRestarting after {} seconds\n", seconds));
    ozk::SteadyTime next = gf_steadyNow();
    for (std::int32_t left = seconds; left >= 1; --left) {
        if (exitInProgress || userClosed) return false;
        gf_showMessage(fmt::format("Restarting after {} second{}", left, left == 1 ? "" : "s"), false);
        next += 1s;
        gf_sleepUntil(next);
    }
    return !exitInProgress && !userClosed;
}

void lf_resetRunState() {
    ++runGeneration;
    gf_clearStatusLine();
    gf_resetTrafficReader();
    gf_resetWeatherReader();
    if (exitReason != ExitReason::RESTART_IPP) {
        for (ozk::BoolBoxParam *scan : {&SCAN_LIVERIES, &SCAN_AIRPORTS}) {
            scan->setChecked(false);
            scan->save();
        }
    }
    dialogParent = nullptr;
    for (std::atomic<bool> *flag : {&userDataTick, &readerError, &userClosed, &flightPaused})
        *flag = false;
    hasRtCredential = true;
    adjustmentRequested = false;
    adjustmentArmed = false;
    blockCallsignChanged = false;
    roundCount = 0;
    gf_clearMainLoopWork();
    gf_setLateralRange(LATERAL_RANGE.get());
    p3dVersionAtStart = P3D_VERSION.get();
    userOnGroundKnown = false;
    flightRunning = false;
    gf_resetSimQueues();
    userStandName.clear();
    userAcTitle.clear();
    {
        std::lock_guard lock(userAcMutex);
        userAcSnapshot = {};
        userAcState = {};
        userAcPreviousLat = 0;
        userAcPreviousLon = 0;
    }
    gf_resetEngine();
    lf_resetGuiState();
    exitReason = ExitReason::NOT_YET_SET;
    exitDeadline = ozk::SteadyTime::max();
    // Last: a request accepted from here on keeps the reason and the deadline it sets.
    exitInProgress = false;
}

void gf_handleException(std::string_view siteTag) {
    try {
        throw;
    } catch (const ozk::UserErrorException &error) {
        gf_showError(error.what());
    } catch (const fmt::format_error &error) {
        gf_showError(fmt::format("std::format error: {}", error.what()));
    } catch (const std::exception &error) {
        gf_showError(fmt::format("{}: {}", siteTag, error.what()));
        gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
    } catch (...) {
        gf_showError("Unknown exception");
    }
}

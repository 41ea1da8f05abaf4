#include "frame/main_loop.h"

#include "core/geodesy.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_round.h"
#include "engine/engine_state.h"
#include "engine/engine_tick.h"
#include "engine/parking/park_airport.h"
#include "engine/parking/parking_limits.h"
#include "frame/exit.h"
#include "frame/main_loop_work.h"
#include "frame/time_shift.h"
#include "platform/clock.h"
#include "platform/timer/timer.h"
#include "run_state/busy.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "run_state/status_line.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"
#include "simlink/sim_client.h"
#include "traffic_service/credential.h"
#include "traffic_service/range.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

std::atomic<bool> reReadRequested{false};
std::atomic<std::int64_t> simEpochSeen{0};
std::jthread mainLoopThread;

namespace {

using namespace std::chrono_literals;

constexpr auto passPeriod = 10ms;
// Passes between two no-flight duties: one second.
constexpr std::int32_t noFlightPasses = 100;
// A simulator clock that jumped this far (seconds) sets the time shift anew.
constexpr std::int64_t simClockJumpSeconds = 30;
constexpr std::int32_t renewalMinutes = 20;

// Passes left until the next no-flight duty. Main-loop thread only.
std::int32_t noFlightCountdown = noFlightPasses;

// The system timer at 1 ms for the life of the loop, also when it ends through an exception.
class TimerPeriod {
public:
    TimerPeriod() { timer::timeBeginPeriod(1); }
    ~TimerPeriod() { timer::timeEndPeriod(1); }
    TimerPeriod(const TimerPeriod &) = delete;
    TimerPeriod &operator=(const TimerPeriod &) = delete;
};

void lf_noFlightPass() {
    if (!flightPaused) noFlightCountdown = noFlightPasses;
    gf_engineIdlePass();
    --noFlightCountdown;
    if (noFlightCountdown % noFlightPasses == 0) {
        lf_serveReRead();
        gf_updateTrafficBox();
    }
    if (noFlightCountdown <= 0) {
        noFlightCountdown = noFlightPasses;
        lf_updatePanelCounts();
        gf_refreshSlotNow();
    }
}

// While signed in with SIM_TIME on, a jump of the simulator's clock sets the time shift to the simulator's
// distance behind the service's time; the check waits until a traffic reply has given that time, since a
// PC clock that is off would shift the traffic by its error.
void lf_checkSimClock() {
    if (!rtAuthenticated || !SIM_TIME.get()) return;
    const std::optional<std::int64_t> serviceSeconds = gf_serviceSecondsAt(gf_steadyNow());
    if (!serviceSeconds) return;
    const std::int64_t simEpoch = simTimeEpoch;
    if (std::abs(simEpoch - simEpochSeen) >= simClockJumpSeconds) {
        const std::int64_t minutes = (*serviceSeconds - simEpoch) / 60;
        gf_applyTimeShift(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(minutes, 0, std::numeric_limits<std::int32_t>::max())),
            false);
    }
    simEpochSeen = simEpoch;
}

void lf_everyFiveRounds() {
    gf_updateReaderLights();
    ozk::LatLon user;
    {
        std::lock_guard lock(userAcMutex);
        user = {userAcSnapshot.latitude, userAcSnapshot.longitude};
    }
    {
        std::lock_guard lock(trafficReader.mutex);
        trafficReader.referencePosition = user;
    }
    gf_updateTrafficBox();
    lf_serveReRead();
}

void lf_everyThirtyRounds(std::int32_t round) {
    if (AUTO_RANGE.get()) gf_autoRange();
    if (readerError) {
        gf_showError("1001: RT error");
        gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
    }
    if (round % 60 == 0) {
        gui.minutesToRenewal = renewalMinutes - ((round / 60) % renewalMinutes);
        gf_invalidateBand(controlAreaRect);
    }
}

// The slower duties, once per simulator second: the frame's own around the engine's round.
void lf_round() {
    gf_ageStatusMessage();
    lf_updatePanelCounts();
    gf_refreshSlotNow();
    lf_checkSimClock();
    ++roundCount;
    // Also the engine's return from a pause ("Flight resumed").
    gf_engineRound();
    // The engine restarts the count every 86400 rounds; that round counts as round 0 here too.
    const std::int32_t round = roundCount;
    if (round % 5 == 0) lf_everyFiveRounds();
    if (round % 30 == 0) lf_everyThirtyRounds(round);
}

} // namespace

void mainLoop(std::stop_token stop) {
    const ozk::LiveThread live("mainLoop");
    gf_updateReaderLights();
    roundCount = 0;
    try {
        ozk::SteadyTime next = gf_steadyNow() + passPeriod;
        gf_refreshSlotNow();
        if (hasRtCredential) {
            std::lock_guard lock(trafficBufferMutex);
            readerFlightRunning = true;
        }
        const TimerPeriod period;
        while (!stop.stop_requested()) {
            lf_mainLoopPass();
            if (std::chrono::duration_cast<std::chrono::milliseconds>(next - gf_steadyNow()).count() > 0)
                gf_sleepUntil(next);
            // A simulator second that came during the pass anchors the grid anew.
            if (userDataTick)
                next = gf_steadyNow() + passPeriod;
            else
                next += passPeriod;
        }
    } catch (...) {
        gf_handleException("mainLoop");
    }
}

void lf_mainLoopPass() {
    gf_runMainLoopWork();
    if (!flightRunning) {
        lf_noFlightPass();
        return;
    }
    gf_engineTick();
    bool tick = true;
    if (!userDataTick.compare_exchange_strong(tick, false)) return;
    lf_round();
}

void lf_serveReRead() {
    if (!reReadRequested || guiBusy) return;
    std::string text;
    if (gf_rereadParkAirports(true, text)) gf_showMessage(text, true);
    reReadButton.enable();
    reReadRequested = false;
}

void lf_updatePanelCounts() {
    const std::int32_t parkedLive = gf_countLiveParked(true);
    const auto live = static_cast<std::int32_t>(
        std::count_if(liveAircraft.begin(), liveAircraft.end(), [](const ozk::LiveAircraft &aircraft) {
            return aircraft.state == ozk::LifecycleState::InSim && aircraft.phase != ozk::FlightPhase::Parked;
        }));
    if (live != gui.liveCount) {
        gui.liveCount = live;
        gf_invalidateBand(topPanelRect);
    }
    const std::int32_t parkedStatic = gf_countStatics(true);
    if (parkedStatic != gui.parkedStaticCount || parkedLive != gui.parkedLiveCount) {
        gui.parkedStaticCount = parkedStatic;
        gui.parkedLiveCount = parkedLive;
        gf_invalidateBand(bottomPanelRect);
    }
}

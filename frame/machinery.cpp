#include "frame/machinery.h"

#include "airports/park_airports.h"
#include "airports/parking_file.h"
#include "airports/stands_lock.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_state.h"
#include "engine/parking/park_airport.h"
#include "engine/parking/static_lists.h"
#include "frame/controls.h"
#include "frame/exit.h"
#include "frame/main_loop.h"
#include "platform/clock.h"
#include "platform/ui/ui.h"
#include "run_state/engine_events.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/traffic_handover.h"
#include "simlink/flight_plan.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/user_aircraft.h"
#include "traffic_service/credential.h"
#include "traffic_service/range.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int sessionWaitTries = 10;
constexpr int qnhWaitTries = 10;
constexpr int trafficWaitTries = 150;

// An exit is asked, the window closed, or a newer run has begun: this start goes no further.
bool lf_abandoned(std::uint32_t generation) {
    return exitInProgress || userClosed || runGeneration != generation;
}

void lf_sleepStep(std::chrono::milliseconds step) {
    gf_sleepUntil(gf_steadyNow() + step);
}

// Polls until done holds, sleeping step between tries, at most tries times; gives up early when the
// start is abandoned. A wait that runs out goes on with the start.
template <class Done, class Between>
void lf_boundedWait(std::uint32_t generation, std::chrono::milliseconds step, int tries, Done done, Between between) {
    for (int i = 0; i < tries && !done() && !lf_abandoned(generation); ++i) {
        lf_sleepStep(step);
        between();
    }
}

bool lf_snapshotValid() {
    std::lock_guard lock(userAcMutex);
    return gf_isNotNullIsland({userAcSnapshot.latitude, userAcSnapshot.longitude});
}

void lf_pollUserPosition() {
    const UserAcState state = gf_requestUserAcPosition();
    std::lock_guard lock(userAcMutex);
    userAcSnapshot = state;
}

// The user aircraft's ground state once every simulator second; its replies drive the main loop.
void lf_requestUserOnGround() {
    std::lock_guard lock(simRequestMutex);
    if (!simConnectHandle) return;
    if (gf_simRequestData(simConnectHandle, RequestUserOnGround, DefineOnGround, SIMCONNECT_OBJECT_ID_USER,
                          SIMCONNECT_PERIOD_SECOND) != S_OK) {
        gf_logMarked("SimConnect request ac gnd/air fails");
        gf_simConnectRequestError();
    }
}

// Starts body as the run's thread in slot unless the start is abandoned by now: tested under the lock with
// which the exit asks the run's threads to stop, so that none starts after that request. The thread an
// earlier run left in the slot has ended before its restart reset; it is joined outside the lock. False
// when abandoned.
bool lf_startRunThread(std::jthread &slot, void (*body)(std::stop_token), std::uint32_t generation) {
    std::jthread ended;
    const std::lock_guard lock(runThreadsMutex);
    if (lf_abandoned(generation)) return false;
    ended = std::move(slot);
    slot = std::jthread(body);
    return true;
}

template <class T> void lf_reserve(std::vector<T> &list, std::size_t room) {
    if (list.capacity() < room) list.reserve(room);
}

// Signs in and starts both readers, each once the state it needs has arrived or its wait ran out.
void lf_startReaders(std::uint32_t generation) {
    {
        std::lock_guard lock(trafficBufferMutex);
        readerFlightRunning = false;
    }
    gf_updateTrafficBox();
    gf_rtAuthenticate([generation] { return lf_abandoned(generation); });
    trafficLight = 2;
    gf_invalidateBand(topPanelRect);
    weatherLight = 2;
    gf_invalidateBand(topPanelRect);
    lf_enableTimeShiftControls(true);

    lf_boundedWait(
        generation, 300ms, sessionWaitTries, [] { return !weatherReader.sessionId().empty(); }, [] {});
    if (lf_abandoned(generation)) return;
    // Counted from before they run and given this run's number: a restart reset that comes first leaves
    // them out of the next run, and the exit's wait never misses them.
    gf_startCountedThread<std::thread>(gf_weatherReaderThread, generation).detach();

    lf_boundedWait(
        generation, 300ms, qnhWaitTries, [] { return panelQnh != 0; }, [] { lf_serveReRead(); });
    if (lf_abandoned(generation)) return;
    gf_startCountedThread<std::thread>(gf_trafficReaderThread, generation).detach();

    ozk::LatLon user;
    {
        std::lock_guard lock(userAcMutex);
        user = {userAcSnapshot.latitude, userAcSnapshot.longitude};
    }
    std::lock_guard lock(trafficReader.mutex);
    trafficReader.referencePosition = user;
}

// The first traffic did not come: the service sent none, or every record it sent was refused as spoiled.
// Logs why; returns the text for the status line in the second case.
std::string lf_logNoTraffic() {
    const std::int64_t refused = trafficReader.refusedRecords;
    if (refused == 0) {
        gf_logText("No traffic in this region?");
        return {};
    }
    std::string text = fmt::format("No traffic taken: {} records were refused, their time stamps are spoiled", refused);
    gf_logText(text);
    return text;
}

void lf_machinerySteps(std::uint32_t generation) {
    lf_reserveRunCapacities();
    gf_createFlightPlanFolder();
    rtAuthenticated = false;
    gf_invalidateBand(topPanelRect);
    gui.simConnected = false;
    gf_invalidateBand(topPanelRect);

    if (!lf_startRunThread(simConnectThread, SimClient, generation) || !lf_waitForFlight(generation)) return;

    gf_readParkAirports(false);
    reReadButton.enable();
    if (AUTO_RANGE.get()) {
        gf_autoRange();
        LATERAL_RANGE.enable(false);
    }
    if (exitInProgress || userClosed) return;
    gui.rtBoxHidden = false;
    gf_invalidateBand(topPanelRect);
    if (lf_abandoned(generation)) return;

    if (hasRtCredential) {
        lf_startReaders(generation);
        if (lf_abandoned(generation)) return;
    }
    if (readerError) {
        gf_showError("Reader error");
        gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
        return;
    }
    std::string noTrafficText;
    if (hasRtCredential) {
        const auto noTraffic = [] { return std::trunc(latestTrafficEpoch.load()) == 0; };
        lf_boundedWait(
            generation, 100ms, trafficWaitTries, [&] { return !noTraffic(); }, [] {});
        if (noTraffic()) noTrafficText = lf_logNoTraffic();
    }
    gf_refreshSlotNow();
    if (lf_abandoned(generation)) return;
    gf_manageParkAirport(true);
    // Shown once the park airport's start, whose busy state clears the status line, is over.
    if (!noTrafficText.empty()) gf_showMessage(noTrafficText, false);
    lf_startRunThread(mainLoopThread, mainLoop, generation);
}

} // namespace

void lf_reserveRunCapacities() {
    gf_reserveSimQueues();
    {
        std::lock_guard lock(engineEventMutex);
        lf_reserve(engineEvents, 256);
        lf_reserve(pendingCreatedObjects, 128);
    }
    {
        std::lock_guard lock(standsMutex);
        lf_reserve(stands, 512);
    }
    lf_reserve(liveAircraft, 512);
    lf_reserve(staticAircraft, 256);
    lf_reserve(staticCandidates, 256);
    lf_reserve(staticRemovals, 256);
    lf_reserve(creationKeys, 64);
    lf_reserve(ghostCallsigns, 64);
}

bool lf_waitForFlight(std::uint32_t generation) {
    while (!flightRunning) {
        lf_sleepStep(100ms);
        if (lf_abandoned(generation)) return false;
    }
    lf_requestUserOnGround();
    while (!userOnGroundKnown || !lf_snapshotValid()) {
        lf_pollUserPosition();
        lf_sleepStep(500ms);
        if (lf_abandoned(generation)) return false;
    }
    gf_requestUserAcTitleAndModel();
    return !lf_abandoned(generation);
}

void lf_startMachinery(std::uint32_t generation) {
    ui::setTopmost(gui.mainWindow, ALWAYS_ON_TOP.get());
    p3dVersionAtStart = P3D_VERSION.get();
    try {
        lf_machinerySteps(generation);
    } catch (const std::exception &e) {
        gf_showMessage(e.what(), true);
        rtAuthenticated = false;
        gf_invalidateBand(topPanelRect);
        gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
    }
}

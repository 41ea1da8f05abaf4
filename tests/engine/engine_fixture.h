// The stands fixture with the engine's lists, queues and events emptied before and after each test, and
// small builders of engine records.
#pragma once

#include "airports/park_state.h"
#include "engine/engine_state.h"
#include "engine/live/admission.h"
#include "engine/live/categories.h"
#include "engine/parking/parking_limits.h"
#include "engine/parking/static_lists.h"
#include "run_state/engine_events.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_stand.h"
#include "simlink/sim_queues.h"
#include "tests/engine/stands/stands_fixture.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ozk::test {

// A creation request of the callsign and key.
inline AiCreateRequest requestOf(const std::string &callsign, std::int32_t key) {
    AiCreateRequest request{};
    request.callsign = callsign;
    request.hexId = key;
    return request;
}

// A live aircraft of the callsign and key in the state, with the object id.
inline LiveAircraft liveOf(const std::string &callsign, std::int32_t key, LifecycleState state,
                           std::uint32_t objectId = 0) {
    LiveAircraft aircraft = aircraftOf(callsign, "", 20);
    aircraft.key = key;
    aircraft.state = state;
    aircraft.objectId = objectId;
    return aircraft;
}

// A reported point `northM` metres north and `eastM` metres east of 50 N, 8 E.
inline TrackPoint pointAt(double northM, double eastM, double speedKt, std::int32_t dueTick, double altitudeFt = 0) {
    TrackPoint p;
    p.lat = 50.0 + northM / 111132.95;
    p.lon = 8.0 + eastM / (111132.95 * 0.6427876096865394); // cos 50 degrees
    p.groundSpeedKt = speedKt;
    p.trueAirspeedKt = speedKt;
    p.dueTick = dueTick;
    p.altitudeFt = altitudeFt;
    p.airborne = altitudeFt > 0;
    return p;
}

// A live aircraft of the category in the simulator, on the first point of the track given as its creation
// puts it there, the values of its category set as the intake sets them.
inline LiveAircraft inSimAircraft(AircraftCategory category, std::deque<TrackPoint> points,
                                  const std::string &callsign = "BAW12") {
    LiveAircraft a = aircraftOf(callsign, "", 18, category);
    a.key = 40001;
    a.state = LifecycleState::InSim;
    a.objectId = 301;
    a.turnRateBase = turnRateByCategory.at(category);
    a.climbLimit = climbLimitByCategory.at(category);
    a.pushSpeedKt = pushSpeedByCategory.at(category);
    a.track = std::move(points);
    gf_takeFrontPosition(a);
    a.groundMode = !a.track.front().airborne;
    a.phase = a.groundMode ? FlightPhase::Taxi : FlightPhase::Airborne;
    a.previousPhase = a.phase;
    a.heightAboveGroundFt = a.groundMode ? 0 : a.altitudeFt;
    return a;
}

// The motion pass for one aircraft over n ticks: a segment step whenever the front point is due, then
// one tick of motion unless the aircraft stands.
inline void runTicks(LiveAircraft &a, int n) {
    for (int i = 0; i < n && a.state == LifecycleState::InSim; ++i) {
        if (engineTickCount.load() >= a.track.front().dueTick) a.nextSegment();
        if (a.state == LifecycleState::InSim && a.rollsOn()) a.integrateTick();
        engineTickCount.store(engineTickCount.load() + 1);
    }
}

// The aircraft arrived at the slot, the last time it was that slot (at slotNow or up to a week before).
inline void arriveAt(AiAircraft &aircraft, SlotTime arrival) {
    constexpr std::int32_t halfHoursPerWeek = 336;
    std::int32_t age = 0;
    while (age < halfHoursPerWeek && gf_slotBefore(slotNow.load(), age) != arrival)
        ++age;
    if (age == halfHoursPerWeek) ADD_FAILURE() << "no slot " << arrival.text();
    gf_setArrival(aircraft, age);
}

class EngineTest : public StandsTest {
protected:
    EngineTest() { resetEngine(); }
    ~EngineTest() override { resetEngine(); }

    static void resetEngine() {
        liveAircraft.clear();
        staticAircraft.clear();
        creationKeys.clear();
        liveCreationQueue.clear();
        staticCreationQueue.clear();
        removalQueue.clear();
        flareInProgress = false;
        recentLiveKeys.clear();
        ghostCallsigns.clear();
        noMatchKeys.clear();
        staticCandidates.clear();
        engineEvents.clear();
        pendingCreatedObjects.clear();
        keptOutAircraft.clear();
        gf_keepParkedTimes(); // none, with no live aircraft
        gf_resetSimQueues();
        engineTickCount = 0;
        lateralRangeNm = 50;
        staticParkingActive = false;
        userReservedStand.set("");
        {
            const std::lock_guard lock(userAcMutex);
            userAcSnapshot = UserAcState{};
            userAcState = UserAcState{};
        }
        for (BoolParam *p : {static_cast<BoolParam *>(&LOG), static_cast<BoolParam *>(&LIGHT_AIRCRAFT),
                             static_cast<BoolParam *>(&HELICOPTERS), static_cast<BoolParam *>(&HIGH_PERF_AIRCRAFT),
                             static_cast<BoolParam *>(&COLLISION_USER_GND),
                             static_cast<BoolParam *>(&COLLISION_USER_AIR), static_cast<BoolParam *>(&GUID_CHANGES)})
            p->set(p->defaultValue);
        MAX_LIVE.set(MAX_LIVE.defaultValue);
        BLOCK_CALLSIGN.set("");
    }
};

// An event sent to an AI object: its id and its data.
using Event = std::pair<std::int32_t, std::int32_t>;

// The events queued for the simulator since the last call, in order; the queue is emptied.
inline std::vector<Event> takeEvents() {
    const std::lock_guard lock(simRequestMutex);
    std::vector<Event> events;
    for (const SimEventRequest &r : simEventQueue)
        events.emplace_back(r.eventId, r.data);
    simEventQueue.clear();
    return events;
}

} // namespace ozk::test

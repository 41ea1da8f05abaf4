/*
 * Turns the simulator's reports into changes of the live and static aircraft lists. A created
 * object first waits in pendingCreatedObjects, where each pass raises its timer; at settleTicks
 * its aircraft becomes InSim, gets its first settings and is removed again if its creation was
 * cancelled meanwhile. Creation reports are matched by key, but height, CG and removal reports by
 * object id, so the id must be stored before a removal is queued. In a pass the events run before
 * the timers, all under engineEventMutex.
 */
#include "engine/engine_tick.h"

#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/controls.h"
#include "engine/engine_state.h"
#include "engine/parking/static_lists.h"
#include "engine/removal.h"
#include "engine/stands/stand_text.h"
#include "liveries/matcher.h"
#include "run_state/status_line.h"
#include "simlink/flight_plan.h"
#include "simlink/sim_calls.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

using ozk::EngineEvent;
using ozk::EngineEventKind;
using ozk::FlightPhase;
using ozk::LifecycleState;
using ozk::LiveAircraft;

namespace {

// Counted in passes of gf_processEngineEvents, not in time; the passes made while the flight is
// paused count too.
constexpr std::int32_t settleTicks = 200;
constexpr double minStaticCgFt = 1;
constexpr double maxStaticCgFt = 35;
constexpr double lowestStaticPitch = -0.017453292519943295; // -1 degree
constexpr double highestStaticPitch = 0.04363323129985824;  // 2.5 degrees
constexpr double defaultStaticPitch = 0.012217304763960306; // 0.7 degrees

// Gives the first match as an index because the erase functions take one. Once an element has been
// erased, the index may name another aircraft.
template <class List> std::optional<std::size_t> lf_indexOf(const List &list, auto matches) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (matches(list[i])) return i;
    return std::nullopt;
}

// An object the simulator no longer has leaves the list of new objects.
void lf_dropPending(auto matches) {
    std::erase_if(pendingCreatedObjects, matches);
}

void lf_requestStaticCg(std::uint32_t objectId) {
    const std::lock_guard lock(simRequestMutex);
    if (simConnectHandle == nullptr) return;
    if (gf_simRequestData(simConnectHandle, RequestStaticCg, DefineStaticCg, objectId, SIMCONNECT_PERIOD_ONCE) !=
        S_OK) {
        gf_logMarked("SimConnect request StaticCG fails");
        gf_simConnectRequestError();
    }
}

// The event flips the lights instead of setting them, so a second call undoes the first.
void lf_toggleAllLights(std::uint32_t objectId) {
    const std::lock_guard lock(simRequestMutex);
    if (simConnectHandle == nullptr) return;
    if (gf_simTransmitEvent(simConnectHandle, objectId, EventAllLightsToggle, 0) != S_OK)
        gf_logMarked("SimConnect gf_allLightsToggle fails");
}

void lf_deleteFlightPlan(std::uint32_t objectId) {
    const std::filesystem::path path = flightPlanFolder / gf_flightPlanFileName(static_cast<std::int32_t>(objectId));
    std::error_code error;
    // With the error code a failure is reported without an exception, and a file that is already
    // missing is not an error.
    std::filesystem::remove(path, error);
    if (error) gf_logMarked(fmt::format("flight plan {} could not be deleted: {}", path.string(), error.message()));
}

// Reads the front of the track, so the track must hold at least one point.
void lf_firstLiveSettings(LiveAircraft &a) {
    const ozk::TrackPoint &front = a.track.front();
    gf_setSpoilers(a, false);
    if (front.airborne) {
        gf_queueEngineStart(a.objectId);
        // At 8000 ft and 1500 ft above ground the list becomes {1, 1, 1, 0, 1, 1, 0}; at 12000 ft
        // and high above ground it is {1, 1, 0, 0, 1, 0, 1}.
        const std::int32_t low = a.altitudeFt <= 10000 ? 1 : 0;
        gf_queueLights(a.objectId, {1, 1, low, 0, 1, low, a.heightAboveGroundFt >= 2000 ? 1 : 0});
        return;
    }
    const bool parked = a.phase == FlightPhase::Parked;
    std::int32_t nav = 1;
    if (parked) {
        gf_queueEngineShutdown(a.objectId);
        nav = NAV_LIGHTS_WHILE_PARKED.get() ? 1 : 0;
    } else {
        gf_queueEngineStart(a.objectId);
    }
    gf_queueLights(a.objectId, {nav, parked ? 0 : 1, 0, a.phase == FlightPhase::Taxi ? 1 : 0, 0, 1, 1});
    // Engine start and throttle are separate steps: a rotorcraft on the ground gets step 4 even
    // when parked, other aircraft get 0.
    gf_setThrottle(a, a.category == ozk::AircraftCategory::Rotorcraft ? 4 : 0);
    gf_setFlaps(a, a.phase == FlightPhase::Taxi ? 1 : 0);
}

void lf_handleHeightData(const EngineEvent &event) {
    const auto index = lf_indexOf(liveAircraft, [&](const LiveAircraft &a) { return a.objectId == event.objectId; });
    if (!index) return;
    LiveAircraft &a = liveAircraft[*index];
    // Runs before the new heights are stored, so the aircraft still holds the previous ones. A
    // counter of 2 or more keeps a ground contact from counting as a landing.
    if (event.key == 1 && !a.groundMode && a.takeOffCounter <= 1) a.touchDown();
    a.heightAboveGroundFt = event.value2;
    a.groundAltitudeFt = event.value1;
    // On the ground the altitude follows the terrain: ground at 500 ft and a static CG of 8 ft
    // give 508 ft. groundMode is read after touchDown(), so a change made there already counts.
    if (a.groundMode || a.takeOffCounter >= 2) a.altitudeFt = a.staticCgFt + event.value1;
}

void lf_handleStaticCg(const EngineEvent &event) {
    const auto index = lf_indexOf(liveAircraft, [&](const LiveAircraft &a) { return a.objectId == event.objectId; });
    if (!index) return;
    LiveAircraft &a = liveAircraft[*index];
    const double cg = event.value1;
    // Both limits are accepted. A value outside them is logged and the previous staticCgFt stays
    // in use.
    if (cg >= minStaticCgFt && cg <= maxStaticCgFt) {
        a.staticCgFt = cg;
    } else {
        gf_logMarked(fmt::format("{}: static CG {:.1F}ft wrong?", a.identity.label(), cg));
    }
    const double pitch = event.value2;
    // In radians. Exactly -1 degree is already replaced by the default, while exactly 2.5 degrees
    // is kept.
    a.staticPitch = pitch <= lowestStaticPitch || pitch > highestStaticPitch ? defaultStaticPitch : pitch;
}

// Works by key, since the object may never have received an id. Keys above 10000 are looked up
// among the live aircraft, all others among the statics. The livery report needs the aircraft and
// so comes before the erase.
void lf_handleObjectGone(const EngineEvent &event) {
    const std::int32_t key = event.key;
    lf_dropPending([key](const EngineEvent &entry) { return entry.key == key; });
    if (key > 10000) {
        const auto index = lf_indexOf(liveAircraft, [key](const LiveAircraft &a) { return a.key == key; });
        if (!index) return;
        gf_reportLiveryNotCreated(liveAircraft[*index]);
        gf_eraseLiveAircraft(*index);
        return;
    }
    const auto index = lf_indexOf(staticAircraft, [key](const ozk::AiAircraft &a) { return a.key == key; });
    if (!index) return;
    gf_reportLiveryNotCreated(staticAircraft[*index]);
    gf_eraseStaticAircraft(*index);
}

// The creation of the static aircraft of the key was cancelled.
bool lf_creationCancelled(std::int32_t key) {
    return std::any_of(staticAircraft.begin(), staticAircraft.end(),
                       [key](const ozk::AiAircraft &a) { return a.key == key && a.cancelCreation; });
}

// A static object reported for an aircraft whose removal was asked before its object existed goes at once.
bool lf_staticCreated(const EngineEvent &event) {
    const auto index = lf_indexOf(staticAircraft, [&](const ozk::AiAircraft &a) { return a.key == event.key; });
    if (!index) return true;
    ozk::AiAircraft &s = staticAircraft[*index];
    if (s.state != LifecycleState::Removing || s.objectId != 0) return true;
    // The later ObjectRemoved report finds the static by this id; without it the entry could not
    // be matched and erased.
    s.objectId = event.objectId;
    removalQueue.push_back(s.objectId);
    return false;
}

} // namespace

// The mutex is held through all handlers, and some of them take simRequestMutex inside it. Code
// that holds simRequestMutex must therefore not wait for engineEventMutex.
void gf_processEngineEvents() {
    const std::lock_guard lock(engineEventMutex);
    for (const EngineEvent &event : engineEvents)
        lf_handleEngineEvent(event);
    engineEvents.clear();
    bool anyDone = false;
    for (EngineEvent &entry : pendingCreatedObjects)
        gf_allLightsToggle(anyDone, entry);
    // Finished entries carry timer -1 and are erased after the loop, because erasing inside it
    // would invalidate the iteration.
    if (anyDone) std::erase_if(pendingCreatedObjects, [](const EngineEvent &entry) { return entry.timer < 0; });
}

void lf_handleEngineEvent(const EngineEvent &event) {
    switch (event.kind) {
    case EngineEventKind::LiveCreated: {
        const auto index = lf_indexOf(liveAircraft, [&](const LiveAircraft &a) { return a.key == event.key; });
        // The event is copied, as engineEvents is emptied at the end of the pass.
        if (index && liveAIAdded(liveAircraft[*index], event)) pendingCreatedObjects.push_back(event);
        return;
    }
    case EngineEventKind::StaticCreated:
        if (lf_staticCreated(event)) pendingCreatedObjects.push_back(event);
        return;
    case EngineEventKind::ObjectRemoved:
        // Aircraft without an object carry id 0, so a report with 0 would match one of them and
        // erase it.
        if (event.objectId == 0) return;
        lf_dropPending([&](const EngineEvent &entry) { return entry.objectId == event.objectId; });
        lf_handleObjectRemoved(event.objectId);
        return;
    case EngineEventKind::HeightData:
        lf_handleHeightData(event);
        return;
    case EngineEventKind::StaticCg:
        lf_handleStaticCg(event);
        return;
    case EngineEventKind::Blocked:
        for (LiveAircraft &a : liveAircraft)
            if (lf_blockAircraft(event.key, a)) return;
        return;
    case EngineEventKind::ObjectGone:
        lf_handleObjectGone(event);
        return;
    }
}

// True when the aircraft goes on to settle. On false it was erased, which leaves the reference a
// unusable, or its object was queued for removal.
bool liveAIAdded(LiveAircraft &a, const EngineEvent &event) {
    if (event.objectId <= 2) {
        // No object of the program: the creation failed, and the aircraft goes.
        gf_logMarked(fmt::format("{} objectId in liveAIAdded {}", a.identity.callsign, event.objectId));
        // The index comes from the address, so a must be an element of liveAircraft itself and not
        // a copy.
        gf_eraseLiveAircraft(static_cast<std::size_t>(&a - liveAircraft.data()));
        return false;
    }
    if (a.state == LifecycleState::Removing && a.objectId == 0) {
        // Its removal was asked before the simulator had the object.
        a.objectId = event.objectId;
        removalQueue.push_back(a.objectId);
        return false;
    }
    a.objectId = event.objectId;
    a.heightAboveGroundFt = event.value2;
    if (!a.track.front().airborne) {
        a.groundMode = true;
        a.altitudeStep = 0;
        if (a.phase == FlightPhase::Parked) {
            gf_setArrival(a, 0);
            // An aircraft created again after Recreate has been readmitted and is not logged as
            // parking a second time; the flag is cleared below, after this test.
            if (LOG.get() && !a.readmitted)
                gf_logText(
                    fmt::format("{:8}: {:8} parks {}", gf_standText(a.standId), a.identity.callsign, gf_clockStamp()));
            // The stand is now taken by a live aircraft, so no static may be placed there from the
            // candidates.
            std::erase_if(staticCandidates,
                          [&](const ozk::StaticCandidate &candidate) { return candidate.sid == a.standId; });
        }
    }
    a.readmitted = false;
    a.takeOffCounter = 1;
    // Needs the object id set above, because the plan's file name is built from it.
    if (!a.identity.departure.empty() && !a.identity.destination.empty()) lf_writeAndSetFlightPlan(a);
    lf_requestStaticCg(a.objectId);
    return true;
}

void lf_writeAndSetFlightPlan(LiveAircraft &a) {
    const std::filesystem::path path = flightPlanFolder / gf_flightPlanFileName(static_cast<std::int32_t>(a.objectId));
    // The plan is sent only if its file was written. The flag later decides whether the file is
    // deleted with the aircraft; a failure is shown, but the aircraft stays.
    a.flightPlanSet = gf_writeFlightPlan(path, a) && gf_setAiFlightPlan(a.objectId, path);
    if (!a.flightPlanSet) gf_showMessage(a.identity.shortLabel() + " creating a flight plan failed !", true);
}

// One settling step for one entry. anyDone is only ever set here, so one flag can collect the
// result of the whole loop.
void gf_allLightsToggle(bool &anyDone, EngineEvent &entry) {
    if (entry.timer < 0) return;
    if (entry.timer < settleTicks) ++entry.timer;
    if (entry.kind == EngineEventKind::StaticCreated) {
        // A static whose creation was cancelled meanwhile goes without settling.
        if (entry.timer < settleTicks && !lf_creationCancelled(entry.key)) return;
        for (ozk::AiAircraft &s : staticAircraft) {
            if (lf_finishStaticCreation(entry, s)) {
                anyDone = true;
                return;
            }
        }
        return;
    }
    // The two toggles cancel out, leaving the lights as they were. The timer has just been raised,
    // so each value is met in a single pass.
    if (entry.timer == 50 || entry.timer == 100) lf_toggleAllLights(entry.objectId);
    if (entry.timer < settleTicks) return;
    const auto index = lf_indexOf(liveAircraft, [&](const LiveAircraft &a) { return a.key == entry.key; });
    if (!index) return;
    LiveAircraft &a = liveAircraft[*index];
    // Marked as done before the state is tested, so an entry whose aircraft has moved on is
    // dropped too, without any settings.
    entry.timer = -1;
    anyDone = true;
    // Only an aircraft still waiting for this object is taken into the simulator.
    if (a.state != LifecycleState::CreationQueued || a.objectId != entry.objectId) return;
    // From here on lf_moveLiveAircraft moves the aircraft. A cancelled creation is completed first
    // and then removed like any other aircraft in the simulator.
    a.state = LifecycleState::InSim;
    lf_firstLiveSettings(a);
    if (a.cancelCreation) gf_removeAct(a);
}

// True means that the key belongs to this static, even if its state no longer allows the creation
// to finish; the caller then stops searching.
bool lf_finishStaticCreation(EngineEvent &entry, ozk::AiAircraft &s) {
    if (s.key != entry.key) return false;
    entry.timer = -1;
    if (s.state != LifecycleState::CreationQueued) return true;
    s.state = LifecycleState::InSim;
    s.objectId = entry.objectId;
    gf_shutDownParked(s);
    if (LOG.get())
        gf_logText(fmt::format("{:8}: {:8} parked {}", gf_standText(s.standId), s.identity.callsign, gf_clockStamp()));
    if (s.cancelCreation) gf_removeAct(s);
    return true;
}

// Returns 0 when an aircraft was found and the id itself when none has it.
std::int32_t lf_handleObjectRemoved(std::uint32_t objectId) {
    if (const auto index =
            lf_indexOf(liveAircraft, [objectId](const LiveAircraft &a) { return a.objectId == objectId; })) {
        LiveAircraft &a = liveAircraft[*index];
        if (a.state == LifecycleState::Recreate) {
            // Created again under its changed identity, with its kept heading.
            a.state = LifecycleState::NotCreated;
            a.readmitted = true;
            a.throttleIndex = 5;
            a.flapsIndex = 4;
            a.objectId = 0;
            return 0;
        }
        if (a.flightPlanSet) lf_deleteFlightPlan(objectId);
        gf_eraseLiveAircraft(*index);
        return 0;
    }
    if (const auto index =
            lf_indexOf(staticAircraft, [objectId](const ozk::AiAircraft &a) { return a.objectId == objectId; })) {
        gf_eraseStaticAircraft(*index);
        return 0;
    }
    return static_cast<std::int32_t>(objectId);
}

// A waiting aircraft is only flagged and leaves the list at the end of lf_moveLiveAircraft; one in
// the simulator needs a removal request. The result is true for the matching key in any state,
// which ends the caller's loop.
bool lf_blockAircraft(std::int32_t key, LiveAircraft &a) {
    if (a.key != key) return false;
    if (a.state == LifecycleState::NotCreated) {
        gf_logText(fmt::format("{} will be removed from buffer while blocked", a.identity.label()));
        a.removeFlag = true;
    } else if (a.state == LifecycleState::InSim) {
        gf_logText(fmt::format("{} removed from simulator immediately while blocked", a.identity.label()));
        gf_removeAct(a);
    }
    return true;
}

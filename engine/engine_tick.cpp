/*
 * Advances the engine by one tick: the simulator's events first, then the movement of the live
 * aircraft, then the queues that are due. A live creation passes from a key to a request, one per
 * tick, and from there to the simulator link, one per 50 ticks, with its position renewed as it
 * leaves. Positions are collected in a write buffer that is swapped once all aircraft have moved.
 * The tick count rises at the very end, so the whole tick works with one value.
 */
#include "engine/engine_tick.h"

#include "core/log.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/live/admission.h"
#include "engine/live/intake.h"
#include "engine/live/motion.h"
#include "engine/parking/static_fill.h"
#include "engine/parking/static_lists.h"
#include "engine/removal.h"
#include "run_state/traffic_handover.h"
#include "simlink/sim_calls.h"
#include "simlink/user_aircraft.h"

#include <algorithm>
#include <deque>

using ozk::LifecycleState;
using ozk::LiveAircraft;
using ozk::TrackPoint;

namespace {

constexpr double radiansToDegrees = 57.29577951308232;

// The caller has checked that the queue is not empty. The lock covers just the link's queue, as
// removalQueue belongs to this thread.
void lf_sendRemoval() {
    {
        const std::lock_guard lock(simRequestMutex);
        aiRemoveQueue.push_back(removalQueue.front());
    }
    removalQueue.pop_front();
}

// The track's points whose time has passed go, and the front point moves to where the aircraft has got
// to by now on its way to the next one, due now; a take-off or a landing on the way is not passed, nor
// the last point. The result is the part of the way to the next point that lies behind.
double lf_moveFrontToNow(LiveAircraft &a) {
    std::deque<TrackPoint> &track = a.track;
    const std::int32_t now = gf_tickNow();
    // False when a single point is left, which is what keeps the loop below from removing the last
    // one.
    const auto nextOfSameKind = [&] { return track.size() >= 2 && track[1].airborne == track[0].airborne; };
    while (nextOfSameKind() && track[1].dueTick <= now)
        track.pop_front();
    TrackPoint &front = track.front();
    if (front.dueTick >= now) return 0;
    // Stays 0 at the last point or before a take-off or landing: the place is then kept and only
    // the due time moves.
    double f = 0;
    if (nextOfSameKind()) {
        const TrackPoint &next = track[1];
        // The loop above leaves the next point due after now and the front due before it, so the
        // divisor is positive. Points due at 1000 and 1400 with now at 1100 give 0.25; heights of
        // 3000 and 2000 ft then mix to 2750 ft.
        f = static_cast<double>(now - front.dueTick) / static_cast<double>(next.dueTick - front.dueTick);
        const auto mix = [f](double from, double to) { return from + (to - from) * f; };
        front.lat = mix(front.lat, next.lat);
        front.lon = mix(front.lon, next.lon);
        front.altitudeFt = mix(front.altitudeFt, next.altitudeFt);
        front.groundSpeedKt = mix(front.groundSpeedKt, next.groundSpeedKt);
    }
    front.dueTick = now;
    return f;
}

// The aircraft holds its angles in radians, while the simulator's structure takes degrees. An
// empty track counts as not on the ground.
SIMCONNECT_DATA_INITPOSITION lf_initPosition(const LiveAircraft &a) {
    SIMCONNECT_DATA_INITPOSITION position{};
    position.Latitude = a.lat;
    position.Longitude = a.lon;
    position.Altitude = a.altitudeFt;
    position.Pitch = a.pitch * radiansToDegrees;
    position.Bank = a.bank * radiansToDegrees;
    position.Heading = a.heading * radiansToDegrees;
    position.OnGround = !a.track.empty() && !a.track.front().airborne ? 1 : 0;
    position.Airspeed = 0;
    return position;
}

// A live creation leaves with the position the aircraft's track has reached, however long it waited.
void lf_sendLiveCreation() {
    // Moved out before the pop, which destroys the queue's element.
    AiCreateRequest request = std::move(liveCreationQueue.front());
    liveCreationQueue.pop_front();
    const auto it = std::find_if(liveAircraft.begin(), liveAircraft.end(), [&](const LiveAircraft &a) {
        return a.key == request.hexId && a.state == LifecycleState::CreationQueued;
    });
    // If the aircraft has gone or has no track, the request leaves with the position it was built
    // with.
    if (it != liveAircraft.end() && !it->track.empty()) {
        const double wayBehind = lf_moveFrontToNow(*it);
        gf_takeFrontPosition(*it);
        // In the air the heading turns from one leg's course to the next over the way between two points.
        if (wayBehind > 0 && it->track.front().airborne && !it->keptHeading && it->track.size() >= 3)
            it->heading = gf_wrapHeading(it->heading + wayBehind * it->estimateTurn());
        request.initPos = lf_initPosition(*it);
    }
    gf_queueAiCreation(request);
}

void lf_sendCreation() {
    if (!liveCreationQueue.empty()) {
        lf_sendLiveCreation();
        return;
    }
    if (!staticCreationQueue.empty()) {
        gf_queueAiCreation(staticCreationQueue.front());
        staticCreationQueue.pop_front();
    }
    // Candidates turn into requests at the rate at which requests leave.
    if (!staticCandidates.empty()) lf_placeNextStatic();
}

void lf_buildCreationRequest() {
    // Takes the newest key first. A key whose aircraft has gone is dropped without a request.
    const std::int32_t key = static_cast<std::int32_t>(creationKeys.back());
    creationKeys.pop_back();
    const auto it =
        std::find_if(liveAircraft.begin(), liveAircraft.end(), [key](const LiveAircraft &a) { return a.key == key; });
    if (it != liveAircraft.end()) liveCreationQueue.push_back(gf_liveCreationRequest(*it));
}

void lf_requestHeights() {
    const std::lock_guard lock(simRequestMutex);
    if (simConnectHandle == nullptr) return;
    if (gf_simRequestAircraftInRange(simConnectHandle, static_cast<DWORD>(lateralRangeM.load())) != S_OK) {
        gf_logMarked("SimConnect request ac within range fails");
        gf_simConnectRequestError();
    }
}

AiPositionSet lf_positionOf(const LiveAircraft &a) {
    // The values are given by position, so their order must match the members of AiPositionSet.
    return {a.lat, a.lon, a.pitch, a.bank, a.heading, a.altitudeFt, a.verticalSpeedFps, a.trueAirspeedKt, a.objectId};
}

} // namespace

AiCreateRequest gf_liveCreationRequest(const LiveAircraft &a) {
    AiCreateRequest request{};
    request.initPos = lf_initPosition(a);
    request.callsign = a.identity.callsign;
    request.liveryTitle = a.liveryTitle;
    // The key travels in hexId; lf_sendLiveCreation uses it to find the aircraft again.
    request.hexId = a.key;
    return request;
}

void gf_engineTick() {
    const std::int32_t t = engineTickCount.load();
    // Before the movement, so an aircraft that finishes settling is already moved in this tick.
    gf_processEngineEvents();
    lf_moveLiveAircraft();
    if (t % 10 == 0 && !removalQueue.empty()) lf_sendRemoval();
    // Live creations go first; the static placement waits while they are queued.
    if (t % 50 == 0) lf_sendCreation();
    {
        const std::lock_guard lock(trafficBufferMutex);
        gf_feedTrafficBuffer();
    }
    // Comes after the sending, so a request built in tick 50 leaves in tick 100 at the earliest.
    if (!creationKeys.empty()) lf_buildCreationRequest();
    if (t % (flareInProgress ? 20 : 100) == 0 && !simRequestsStopped.load()) lf_requestHeights();
    if (t % 100 == 0) {
        // Asked for before userAcMutex is taken, so readers of the snapshot wait just for the
        // copy.
        const UserAcState user = gf_requestUserAcPosition();
        const std::lock_guard lock(userAcMutex);
        userAcSnapshot = user;
    }
    engineTickCount.store(t + 1);
}

void lf_moveLiveAircraft() {
    bool anyRemoved = false;
    for (LiveAircraft &a : liveAircraft) {
        if (a.state == LifecycleState::InSim) {
            if (!a.track.empty() && engineTickCount.load() >= a.track.front().dueTick) {
                a.nextSegment();
                // Feet per minute to feet per second: 1800 becomes 30.
                a.verticalSpeedFps = a.segmentVerticalSpeedFpm / 60;
                a.trueAirspeedKt = !a.track.empty() && a.track.front().stationary ? 0 : a.segmentAirspeedKt;
            }
            // State and track are tested again because nextSegment() has run since the first test.
            if (a.state == LifecycleState::InSim && !a.track.empty()) {
                if (a.rollsOn()) {
                    a.integrateTick();
                } else {
                    a.lineUpWhileStanding();
                }
                // A standing aircraft is sent every tick as well, not just a rolling or flying
                // one.
                aiPositionWrite->push_back(lf_positionOf(a));
            }
        } else if (a.state == LifecycleState::NotCreated) {
            lf_admitLiveAircraft(a);
        }
        // Collected here and erased after the loop, since erasing now would invalidate the loop's
        // references.
        anyRemoved = anyRemoved || a.removeFlag;
    }
    if (anyRemoved) {
        for (std::size_t i = liveAircraft.size(); i-- > 0;)
            if (liveAircraft[i].removeFlag) gf_freeLiveStand(liveAircraft[i]);
        std::erase_if(liveAircraft, [](const LiveAircraft &a) { return a.removeFlag; });
    }
    gf_swapAiPositionBuffers();
}

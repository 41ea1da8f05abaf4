#include "engine/engine_tick.h"

#include "core/log.h"
#include "core/settings.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/intake.h"
#include "engine/removal.h"
#include "engine/static_fill.h"
#include "engine/static_lists.h"
#include "engine/traffic_intake.h"
#include "simlink/sim_calls.h"
#include "simlink/user_aircraft.h"

#include <algorithm>

using ozk::LifecycleState;
using ozk::LiveAircraft;

namespace {

constexpr double radiansToDegrees = 57.29577951308232;

void lf_sendRemoval() {
    {
        const std::lock_guard lock(simRequestMutex);
        aiRemoveQueue.push_back(removalQueue.front());
    }
    removalQueue.pop_front();
}

void lf_sendCreation() {
    if (!liveCreationQueue.empty()) {
        gf_queueAiCreation(liveCreationQueue.front());
        liveCreationQueue.pop_front();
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
    return {a.lat, a.lon, a.pitch, a.bank, a.heading, a.altitudeFt, a.verticalSpeedFps, a.trueAirspeedKt, a.objectId};
}

} // namespace

AiCreateRequest gf_liveCreationRequest(const LiveAircraft &a) {
    AiCreateRequest request{};
    request.initPos.Latitude = a.lat;
    request.initPos.Longitude = a.lon;
    request.initPos.Altitude = a.altitudeFt;
    request.initPos.Pitch = a.pitch * radiansToDegrees;
    request.initPos.Bank = a.bank * radiansToDegrees;
    request.initPos.Heading = a.heading * radiansToDegrees;
    request.initPos.OnGround = !a.track.empty() && !a.track.front().airborne ? 1 : 0;
    request.initPos.Airspeed = 0;
    request.callsign = a.identity.callsign;
    request.liveryTitle = a.liveryTitle;
    request.hexId = a.key;
    return request;
}

void gf_engineTick() {
    const std::int32_t t = engineTickCount.load();
    gf_processEngineEvents();
    lf_moveLiveAircraft();
    if (t % 10 == 0 && !removalQueue.empty()) lf_sendRemoval();
    // Live creations go first; the static placement waits while they are queued.
    if (t % 50 == 0) lf_sendCreation();
    {
        const std::lock_guard lock(trafficBufferMutex);
        gf_feedTrafficBuffer();
    }
    if (!creationKeys.empty()) lf_buildCreationRequest();
    if (t % (flareInProgress ? 20 : 100) == 0 && !simRequestsStopped.load()) lf_requestHeights();
    if (t % 100 == 0) {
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
                a.verticalSpeedFps = a.segmentVerticalSpeedFpm / 60;
                a.trueAirspeedKt = !a.track.empty() && a.track.front().stationary ? 0 : a.segmentAirspeedKt;
            }
            if (a.state == LifecycleState::InSim && !a.track.empty()) {
                if (!a.track.front().stationary) a.integrateTick();
                aiPositionWrite->push_back(lf_positionOf(a));
            }
        } else if (a.state == LifecycleState::NotCreated) {
            lf_admitLiveAircraft(a);
        }
        anyRemoved = anyRemoved || a.removeFlag;
    }
    if (anyRemoved) {
        for (std::size_t i = liveAircraft.size(); i-- > 0;)
            if (liveAircraft[i].removeFlag) gf_freeLiveStand(liveAircraft[i]);
        std::erase_if(liveAircraft, [](const LiveAircraft &a) { return a.removeFlag; });
    }
    gf_swapAiPositionBuffers();
}

// The stands fixture with the engine's lists, queues and events emptied before and after each test, and
// small builders of engine records.
#pragma once

#include "engine/engine_events.h"
#include "engine/engine_state.h"
#include "engine/static_lists.h"
#include "tests/engine/stands_fixture.h"

#include <cstdint>
#include <string>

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
    }
};

} // namespace ozk::test

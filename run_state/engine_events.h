// What the simulator link and the traffic reader tell the engine: events posted from any thread and
// handled on the main-loop thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace ozk {

enum class EngineEventKind : std::int32_t {
    LiveCreated = 0,   // objectId, key, value2 = height above ground (ft)
    StaticCreated = 1, // objectId, key
    ObjectRemoved = 2, // objectId
    HeightData = 3,    // objectId, key = on-ground flag, value1 = ground altitude (ft), value2 = height (ft)
    StaticCg = 4,      // objectId, value1 = static CG height (ft), value2 = static pitch (rad)
    Blocked = 5,       // key
    ObjectGone = 6,    // key: the simulator refused the creation
};

struct EngineEvent {
    std::uint32_t objectId = 0;
    std::int32_t key = 0;   // for HeightData the simulator's on-ground flag
    std::int32_t timer = 0; // 0 when posted; counts ticks in pendingCreatedObjects; negative = done
    EngineEventKind kind = EngineEventKind::LiveCreated;
    double value1 = 0;
    double value2 = 0;
};

} // namespace ozk

// Guards engineEvents and pendingCreatedObjects.
extern std::mutex engineEventMutex;
// Events posted to the engine (room for 256).
extern std::vector<ozk::EngineEvent> engineEvents;
// Newly created objects waiting for their first settings (room for 128).
extern std::vector<ozk::EngineEvent> pendingCreatedObjects;

// Appends a copy to engineEvents under engineEventMutex; any thread.
void gf_postEngineEvent(const ozk::EngineEvent &event);

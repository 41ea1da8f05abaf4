/*
 * Holds the event lists and their shared mutex; posting appends, so events keep their order.
 */
#include "run_state/engine_events.h"

std::mutex engineEventMutex;
std::vector<ozk::EngineEvent> engineEvents;
std::vector<ozk::EngineEvent> pendingCreatedObjects;

void gf_postEngineEvent(const ozk::EngineEvent &event) {
    const std::lock_guard lock(engineEventMutex);
    engineEvents.push_back(event);
}

/*
 * Defines the lists and queues shared by the engine's passes; they start empty and carry no lock
 * of their own.
 */
#include "engine/engine_state.h"

std::vector<ozk::LiveAircraft> liveAircraft;
std::vector<ozk::AiAircraft> staticAircraft;
std::vector<std::uint32_t> creationKeys;
std::deque<AiCreateRequest> liveCreationQueue;
std::deque<AiCreateRequest> staticCreationQueue;
std::deque<std::uint32_t> removalQueue;
bool flareInProgress = false;
std::list<std::int32_t> recentLiveKeys;
std::vector<std::string> ghostCallsigns;
std::set<std::string> noMatchKeys;

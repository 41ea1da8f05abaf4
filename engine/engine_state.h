// The engine's aircraft lists and work queues. Everything here belongs to the main-loop thread; other
// threads hand their work over through the engine events, the traffic hand-over and the round's request
// flags.
#pragma once

#include "engine/live/aircraft.h"
#include "simlink/sim_queues.h"

#include <cstdint>
#include <deque>
#include <list>
#include <set>
#include <string>
#include <vector>

// The live aircraft (room for 512 at the start of a run) and the static parked aircraft (256).
extern std::vector<ozk::LiveAircraft> liveAircraft;
extern std::vector<ozk::AiAircraft> staticAircraft;

// Keys of live aircraft admitted for creation whose request is still to be built (room for 64).
extern std::vector<std::uint32_t> creationKeys;
// Creation requests waiting for their turn: one goes to the simulator link every 50 ticks, live first.
extern std::deque<AiCreateRequest> liveCreationQueue;
extern std::deque<AiCreateRequest> staticCreationQueue;
// Simulator object ids waiting for their removal: one every 10 ticks.
extern std::deque<std::uint32_t> removalQueue;

// A live aircraft flares: the heights of the aircraft around the user are asked for five times as often.
extern bool flareInProgress;

// Keys of live aircraft that were admitted, parked or landed; the round takes one per round.
extern std::list<std::int32_t> recentLiveKeys;
// Callsigns found to be ghosts (room for 64 at the start of a run).
extern std::vector<std::string> ghostCallsigns;
// No-match keys ("{:3} {:4}" of airline and type, a blank and the registration when there is one) of
// aircraft for which no livery was found.
extern std::set<std::string> noMatchKeys;

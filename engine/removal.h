// How the engine takes aircraft out of the simulator and out of its lists. Main-loop thread only.
#pragma once

#include "engine/live/aircraft.h"

#include <cstddef>
#include <functional>
#include <string>

// Frees the aircraft's stand, sets it Removing and queues the removal of its object. The record leaves
// its list when the simulator reports the removal. An aircraft whose removal is already queued (Removing,
// or Recreate) is not queued again; one without an object id stays Removing with a marked log line.
void gf_removeAct(ozk::AiAircraft &aircraft);

// A static aircraft leaves: removed when in the simulator; when queued, its creation request is dropped
// (which erases it) or, once sent, the object is removed as soon as the simulator reports it.
void gf_letStaticGo(ozk::AiAircraft &parked);

// Takes the queued creation requests of the callsign out of the live (static) creation queue, keeping
// the order of the others, and erases the aircraft of their keys. True when a request was found.
bool gf_cancelQueuedLiveCreation(const std::string &callsign);
bool gf_cancelQueuedStaticCreation(const std::string &callsign);

// The stand of the aircraft is no longer held by a live aircraft.
void gf_freeLiveStand(const ozk::AiAircraft &aircraft);
// Erases the aircraft at the index from its list; the last one moves into its place. A live aircraft's
// stand is no longer marked as held by a live aircraft.
void gf_eraseLiveAircraft(std::size_t index);
void gf_eraseStaticAircraft(std::size_t index);

// Every static aircraft of the list as it stands now, once, in its order, though a visit may erase one
// (a withdrawn creation moves the last aircraft into its place).
void gf_forEachStatic(const std::function<void(ozk::AiAircraft &)> &visit);

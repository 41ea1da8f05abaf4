// The engine's 10 ms tick on the main-loop thread: the events posted to the engine, the motion of the
// live aircraft, and the paced hand-over of removals, creations, positions and requests to the
// simulator link.
#pragma once

#include "engine/live/aircraft.h"
#include "run_state/engine_events.h"
#include "simlink/sim_queues.h"

#include <cstdint>

// One tick.
void gf_engineTick();
// Every posted event handled in order, and one step of each newly created object; under engineEventMutex.
void gf_processEngineEvents();

// The motion pass: each live aircraft in the simulator one tick on, each new one through its admission;
// then the positions handed over.
void lf_moveLiveAircraft();
void lf_handleEngineEvent(const ozk::EngineEvent &event);
// A new live object: its object id, ground state, flight plan and static CG request. False when the
// event does not enter the list of new objects.
bool liveAIAdded(ozk::LiveAircraft &aircraft, const ozk::EngineEvent &event);
void lf_writeAndSetFlightPlan(ozk::LiveAircraft &aircraft);
// One step of a new object: two all-lights toggles and the first settings for a live one, the parked
// set for a static one, 200 ticks after the object was reported.
void gf_allLightsToggle(bool &anyDone, ozk::EngineEvent &entry);
bool lf_finishStaticCreation(ozk::EngineEvent &entry, ozk::AiAircraft &aircraft);
// 0 when an aircraft had the object, else the object id.
std::int32_t lf_handleObjectRemoved(std::uint32_t objectId);
bool lf_blockAircraft(std::int32_t key, ozk::LiveAircraft &aircraft);
// The creation request of a live aircraft from its position and attitude.
AiCreateRequest gf_liveCreationRequest(const ozk::LiveAircraft &aircraft);

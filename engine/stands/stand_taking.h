// Room for live aircraft and for the user: the static aircraft on a stand a live aircraft takes, or on
// the stands beside it, static aircraft that are the same physical aircraft as a live one, and AI
// aircraft in the user's way. Main-loop thread; every removal goes through gf_removeAct.
#pragma once

#include "airports/parking_file.h"
#include "core/geodesy.h"
#include "engine/live/aircraft.h"

// The user's position at the last ground check against the static aircraft; kept for the process.
extern ozk::LatLon userLastStaticCheck;

// Before a live aircraft stands on the stand: the static aircraft on it makes place (removed when in the
// simulator, its queued creation dropped or cancelled when queued), and on each adjacent stand the first
// static aircraft in the simulator whose wings would touch the live aircraft's is removed.
void gf_takeStand(ozk::LiveAircraft &aircraft, Stand &stand);

// The static aircraft (in the simulator, or queued for creation and not cancelled) is the live aircraft:
// the same parked-traffic hex id, the same registration, or a couple callsign of the static that the live
// aircraft flies under. Logs the reason.
bool gf_isStaticReplacedByLive(const ozk::LiveAircraft &live, const ozk::AiAircraft &parked);
// The first static aircraft that gf_isStaticReplacedByLive names goes (removed from the simulator, or its
// queued creation withdrawn or cancelled); true when one did.
bool gf_removeStaticReplacedByLive(const ozk::LiveAircraft &live);
// At the admission of the live aircraft every static aircraft that gf_isStaticReplacedByLive names goes
// the same way, so no object of the same aircraft is created after the live one.
void gf_replaceStaticsByLive(const ozk::LiveAircraft &live);

// The user is airborne: the live aircraft (in the simulator) is removed when it is near the user's
// heading line, in the air within 4 nm and 1000 ft, or on the ground within 1 nm while the user is below
// 500 ft above ground. True when it was removed.
bool gf_avoidUserCollisionAir(ozk::LiveAircraft &aircraft);
// The user is on the ground: the first live aircraft on the ground that the user's wings would touch is
// removed; when none is and the user has moved since the last static check, the first static aircraft
// that they would touch. Nothing while the user's half span is not known.
void gf_avoidUserCollisionGround();

// The user aircraft stands on the ground where an aircraft of the half span at the position would touch it
// (the margin of the ground check; the user's own half span taken as 0 while it is not known).
bool gf_userWouldTouch(ozk::LatLon position, double halfSpanNm);

// The round's duty for the user aircraft: on the ground (with COLLISION_USER_GND) the ground check, in the
// air (with COLLISION_USER_AIR) the live aircraft in list order until one is removed. The user's state is
// read once, as one copy.
void gf_avoidUserCollisions();
// The round's duty for taxiing live aircraft (with COLLISION_LIVE_PARKED_GND): each live aircraft in the
// simulator that taxis on the ground (not on its take-off roll or roll-out) and has moved since its last
// check removes at most one static aircraft in its way.
void gf_avoidTaxiCollisions();

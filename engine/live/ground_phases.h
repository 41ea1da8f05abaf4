// The conflicts between live aircraft over a stand: at the placement of a new live aircraft the newcomer
// gives way to a parked neighbour whose span overlaps; on taxi-in the parked ones give way to the arriving
// aircraft. Each predicate looks at one live aircraft o and is applied over the list in order.
#pragma once

#include "airports/parking_file.h"
#include "engine/live/aircraft.h"

#include <cstdint>
#include <string>

// The live aircraft holds its stand: parked on it, pushing back from it, taxiing to it, or taxiing within
// 85 m of it (pulling out). No static aircraft is placed there.
bool gf_holdsStand(const ozk::LiveAircraft &o);
// o is parked in the simulator on the stand: the rule of the two callsigns decides (o removed, or ok
// cleared for the newcomer of the callsign); true then, else false.
bool lf_standConflictAtPlacement(bool &ok, std::int32_t sid, const std::string &callsign, ozk::LiveAircraft &o);
// o is parked in the simulator on the adjacent stand with another callsign and the two half spans exceed
// the distance of the stands: ok cleared and true.
bool lf_adjacentBlocksPlacement(std::int32_t adjacentSid, const ozk::LiveAircraft &newcomer, const Stand &stand,
                                bool &ok, const ozk::LiveAircraft &o);
// o is parked in the simulator on the stand: removed, true.
bool lf_removeLiveOnStand(const Stand &stand, ozk::LiveAircraft &o);
// o is parked in the simulator on the adjacent stand and its span overlaps the arriving aircraft's: removed.
void lf_removeAdjacentOverlap(std::int32_t adjacentSid, const ozk::LiveAircraft &arriving, const Stand &stand,
                              ozk::LiveAircraft &o);

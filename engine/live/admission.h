// Admission of new live aircraft: when a new aircraft may be created in the simulator, its livery, first
// phase, stand and first position; ghosts (one aircraft reported under a second callsign ending in "_")
// and the limit MAX_LIVE. Main-loop thread.
#pragma once

#include "engine/live/aircraft.h"

#include <string>

// Every tick while the aircraft is NotCreated: it waits (its oldest point dropped), is erased (remove
// flag) or is prepared for creation.
void lf_admitLiveAircraft(ozk::LiveAircraft &aircraft);
// Livery, phase, stand, first position and attitude; the aircraft's key goes to creationKeys.
void lf_prepareCreation(ozk::LiveAircraft &aircraft);
// Position and attitude from the front point: the position and altitude as reported, the pitch of the
// ground or of the point's vertical speed, and the heading (kept, the stand's, toward the next point, or
// as it was without one).
void gf_takeFrontPosition(ozk::LiveAircraft &aircraft);
// A livery title from the cache of the key, else from the matcher; true when the aircraft has one.
bool lf_lookUpLiveryCache(ozk::LiveAircraft &aircraft);

// The callsign without its last character is a live aircraft's that is not being removed.
bool gf_isGhost(const std::string &callsign);
// The live aircraft of the callsign followed by "_" is a ghost and goes.
void gf_removeGhostOf(const std::string &callsign);
// Removes the aircraft in the simulator farthest from the user when it lies more than 0.1 nm farther than
// the distance; true when none does (the caller's aircraft is the one to drop).
bool gf_dropFarthestLive(double distanceNm);
// Removes the farthest live aircraft until at most MAX_LIVE are in the simulator; at the maximum only
// the edit box is refreshed.
void gf_reduceLiveToMax();
// "{:3} {:4}" of airline and type, a blank and the registration when there is one.
std::string gf_noMatchKey(const ozk::AircraftIdentity &identity);

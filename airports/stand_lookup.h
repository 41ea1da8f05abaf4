// Stands of the park airport looked up by name: the name of the stand nearest to a position, and a stand
// by its name.
#pragma once

#include "airports/parking_file.h"
#include "core/geodesy.h"

#include <string>
#include <vector>

using StandIterator = std::vector<Stand>::iterator;

// Farther than any stand: where a search for the nearest one starts.
inline constexpr double noDistanceNm = 900.0;

// The name of the stand within 55 m of the position; empty while the user aircraft is not on the
// ground. Any thread: takes standsMutex (never call it while holding parkAirportsMutex).
std::string gf_nearestStandName(ozk::LatLon position);
// The first stand of that name, byte for byte. Main loop.
StandIterator gf_findStandByName(const std::string &name);

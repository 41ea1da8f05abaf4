// Stands of the park airport looked up for an aircraft: a stand chosen from its kind, size and history, and
// the free stand it stands on. The lookups by position and by name lie with the stands
// (airports/stand_lookup.h).
#pragma once

#include "airports/stand_lookup.h"
#include "core/geodesy.h"
#include "core/slots.h"
#include "engine/live/aircraft.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ozk {

// One candidate of the stand choice.
struct StandScore {
    std::string parkposId;
    std::int32_t score = 0;
    std::int32_t match = 0; // 1: the stand's history knows the aircraft
};

} // namespace ozk

// A stand for the aircraft at t, free at t, by the aircraft's kind; among equals a random one. With
// retry, an airport of at most 10 stands is searched once more for the next half-hour. Main loop.
StandIterator lf_findStand(ozk::SlotTime t, ozk::AiAircraft &aircraft, bool retry);
// The passes over gate stands (gate) or ramp stands (not gate), and over helipads then ramps.
void lf_findGateOrRampStand(ozk::SlotTime t, bool gate, const ozk::AiAircraft &aircraft,
                            std::vector<ozk::StandScore> &list);
void lf_findHelicopterStand(ozk::SlotTime t, const ozk::AiAircraft &aircraft, std::vector<ozk::StandScore> &list);
// The nearest stand within the distance that is not held by a live aircraft and that the aircraft fits
// (a too-small stand within 20 m is enlarged to the aircraft); with the history fallback, else the
// nearest stand within 85 m whose history knows the aircraft. Helipads for rotorcraft only, and
// rotorcraft on helipads only. Main loop.
StandIterator gf_findFreeStand(ozk::LatLon position, ozk::AiAircraft &aircraft, double maxDistanceNm,
                               bool historyFallback);

// The searches over the park airport's stand history that serve the static parking: one step of the
// search for static aircraft, the couple search of a new live aircraft, and the test whether an aircraft
// of an airline and type still belongs on a stand. Main-loop thread (and the start-up worker before the
// main loop starts), which owns stands and the aircraft lists.
#pragma once

#include "core/slots.h"
#include "engine/live/aircraft.h"
#include "engine/parking/static_lists.h"

#include <cstdint>
#include <string>
#include <vector>

// For each free stand, one enabled history entry of the kind (soft or real) whose aircraft stands there
// at now's weekday and half-hour moved back by offset half-hours, appended to hits as a StandHit. A
// filled stand is marked taken and its neighbours adjacentTaken; an entry refused because its aircraft is
// already placed, flies live or parks live is marked refused (passed over until the next adjustment).
void lf_searchStands(ozk::SlotTime now, bool soft, std::int32_t offset, std::vector<ozk::StandHit> &hits,
                     const std::vector<ozk::StandHit> &found);
// The aircraft, static or live, is the one of the couple callsigns and registration: it bears either
// callsign, its couple shares one (trailing "_" and "*" aside), or it has the registration. Empty texts
// match nothing.
bool gf_isAircraftOf(const ozk::AiAircraft &aircraft, const std::string &callsignA, const std::string &callsignB,
                     const std::string &registration);
// The couple of callsigns of the stands' history that the live aircraft flies under, within 10
// half-hours (14 for a Heavy) of now on now's weekday, into its couple callsigns.
void lf_searchForCoupledCsAroundThisTime(ozk::SlotTime now, ozk::LiveAircraft &aircraft);
// The stand's history holds the airline and type at t within the fit of the last fill, reaching into
// the previous weekday when the window does.
bool gf_isExpectedAtStand(ozk::SlotTime t, std::int32_t sid, const ozk::AircraftIdentity &identity);

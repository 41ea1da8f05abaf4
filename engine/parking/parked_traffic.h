// The static parking pass: the stand marks freed, the user's stands reserved, the service's parked
// traffic given stands, the rest filled from the history, and the candidates ordered for placement.
// Main-loop thread (the first pass of a run may run on the start-up worker before the main loop starts).
#pragma once

#include "airports/parking_file.h"
#include "core/slots.h"
#include "engine/live/aircraft.h"
#include "run_state/traffic_records.h"

// RT_PARKTRAFFIC_ONLY while the user has a service key: without the key there is no parked traffic, and the
// setting (which a learned file can switch on) counts as off.
bool gf_parkedTrafficOnly();
// The pass at the park airport's load.
void lf_fillStaticParking();
// seenLiveCallsigns and seenLiveKeys := what the traffic reader saw since it started recording.
void lf_takeSeenLiveTraffic();
// The reserved stand and the stand under the user aircraft get reservedForUser.
void lf_markUserStands();
// A candidate on a stand within 110 m for each usable record of the last parked-traffic answer.
void lf_addParkedTraffic();

// The live aircraft is the parked record's aircraft: the same hex id, callsign (also with "_") or
// registration.
bool lf_isLiveTwinOfParked(const ozk::ParkedTrafficRecord &record, const ozk::LiveAircraft &live);

// What a static aircraft on the record's stand means for the record.
enum class ParkedStandOutcome {
    NoConflict, // the static does not count, or it is the record's own aircraft
    Replaced,   // the record is younger: the static goes and the record gets its candidate
    StaticStays // the static arrived later: it goes back on the candidates and the record is left out
};
ParkedStandOutcome lf_resolveParkedStand(Stand &stand, const ozk::ParkedTrafficRecord &record, ozk::AiAircraft &t);

// The engine's side of the live traffic: records fed from the traffic hand-over into the live aircraft,
// each record a new track point of a known aircraft or a new aircraft waiting for admission.
// Main-loop thread.
#pragma once

#include "engine/live/aircraft.h"
#include "run_state/traffic_records.h"

// The buffer feed of one tick; the caller holds trafficBufferMutex. Every record handed over with a
// positive delay, and one record (two for a batch of more than 150) of the batch of delay 0, taken from
// its end; a new batch of delay 0 starts 210 ticks after the last one at the earliest.
void gf_feedTrafficBuffer();

// One record: a track point of the aircraft of its key, or a new aircraft.
void lf_intakeTrafficRecord(ozk::TrafficRecord &record);
// True when the record is the aircraft's (same key), taken or not.
bool lf_applyUpdateRules(const ozk::TrafficRecord &record, ozk::LiveAircraft &aircraft);
// An altitude of 10000 ft or more, of 0 or less, or more than 120 ft from the park airport's elevation.
bool lf_isPlausibleAltitude(const ozk::TrafficRecord &record);
// Completes the type from the registration, then adds the aircraft; a record of unknown type is dropped.
void lf_completeIdentity(ozk::TrafficRecord &record);
// A new live aircraft of a shown category with a plausible altitude; it waits for admission.
void lf_addLiveAircraft(ozk::TrafficRecord &record);
// The identity of a known aircraft updated from a record; false when its point is not to be taken.
bool lf_updateIdentity(ozk::LiveAircraft &aircraft, const ozk::TrafficRecord &record);

// Buzjets, Large and Heavy always; Light, Rotorcraft and HighPerf when their setting is on.
bool gf_categoryShown(ozk::AircraftCategory category);

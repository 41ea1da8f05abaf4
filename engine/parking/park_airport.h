// The park airport's cycle: its choice on the ground or in flight, the load of its stand data and the
// start of static parking there, the watch in flight whether it is still the right airport, and its end.
// Main-loop thread (and the start-up worker before the loop starts).
#pragma once

#include "airports/parking_file.h"
#include "core/geodesy.h"

#include <atomic>
#include <cstdint>
#include <string>

// MAX_LIVE as the user set it (start-up and the MAX_LIVE box while static parking does not run); the
// engine restores it when the park airport is left.
extern std::atomic<std::int32_t> userMaxLive;
// The park airport is chosen and its data is to be loaded at the next run of the manager.
extern bool parkAirportLoadPending;
// What the load of the park airport's data returned.
extern QualityFactor parkQualityFactor;

// One run of the manager: the end of a static parking pass, a pending load, then the choice of a park
// airport or, with one set, the check that it is still in sight. The start-up worker passes true.
void gf_manageParkAirport(bool atStartup);
// The Re-read button: the park airports list read again; the reserved stand of the park airport follows
// the list while the user stands on no stand. False when the list could not be read; text tells what
// changed.
bool gf_rereadParkAirports(bool reread, std::string &text);

// On the ground the nearest known airport within 5 nm with a parking file; in flight the nearest airport
// of the park airports list once it is in range and height. now: load it in this call.
void lf_chooseParkAirport(ozk::LatLon user, bool now);
// In flight: the park airport is left when it is out of range or height, or another list airport in
// range is at least as near.
void lf_checkParkAirportInSight(ozk::LatLon user);
// parkAirport := the known airport of the code; false (nothing changed) when the list has no such code.
bool lf_setParkAirport(const std::string &code);
// Loads the data and runs the static parking pass now, or (with the traffic service) at the next run.
void lf_startParkAirport(bool now);
// With the traffic service: the busy state, and the reader records the live traffic it sees.
void lf_requestStaticCalculation();
// The park airport's stands from its parking file, the range a learned file switched to automatic, the
// soft-learning rule, its place at the front of the park airports list and its reserved stand; empty, or a
// message for the user.
std::string lf_loadParkAirport();
// Every static and live parked aircraft leaves, the others forget their stands, the airport is reset
// and MAX_LIVE goes back to the user's value.
void lf_leaveParkAirport();
// The data closed (the learned part saved) and the park airport, its stands and panel values emptied.
void lf_resetParkAirport();

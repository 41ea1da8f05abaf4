// The removals of static aircraft that the static parking pass and the parking adjustments decide on:
// listed in staticRemovals, then carried out together. Main-loop thread; every removal goes through
// gf_letStaticGo.
#pragma once

#include "engine/live/aircraft.h"

// Lists the static aircraft (its callsign and stand) in staticRemovals.
void lf_listRemoval(const ozk::AiAircraft &t);
// A static aircraft whose place another takes leaves now: in the simulator it is removed and listed in
// staticRemovals; a queued creation is withdrawn (or cancelled when it has gone to the simulator).
void gf_removeReplacedStatic(ozk::AiAircraft &t);
// Carries out staticRemovals, from its end; a static still queued for creation is withdrawn.
void lf_executeStaticRemovals();

// The state of the park airport's cycle: a chosen airport whose data waits to be loaded, and the
// quality factor of its history. Main-loop thread (and the start-up worker before the loop starts).
#pragma once

#include "airports/parking_file.h"

// The park airport is chosen and its data is to be loaded at the next run of the manager.
extern bool parkAirportLoadPending;
// What the load of the park airport's data returned.
extern QualityFactor parkQualityFactor;

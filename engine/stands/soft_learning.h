// Soft learning: the stand that a live aircraft which vanished or took off near the park airport most
// likely stood on learns it as a soft option. Main-loop thread.
#pragma once

#include "engine/live/aircraft.h"

// Soft learning of a live aircraft that vanished or took off within 5 nm of the park airport.
void gf_learnSoftOption(ozk::LiveAircraft &aircraft);

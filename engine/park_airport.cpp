/*
 * Holds the pending-load flag and the quality factor, initially unset.
 */
#include "engine/park_airport.h"

bool parkAirportLoadPending = false;
QualityFactor parkQualityFactor;

// Requests that the window's handlers (any thread) leave for the engine's round on the main-loop thread;
// each is read and cleared there with an atomic exchange.
#pragma once

#include <atomic>

// The user pressed "Flush static".
extern std::atomic<bool> flushStaticRequested;
// BLOCK_CALLSIGN was set or cleared.
extern std::atomic<bool> blockCallsignChanged;
// A parking adjustment is wanted; with the traffic service its first visit arms it.
extern std::atomic<bool> adjustmentRequested;
extern std::atomic<bool> adjustmentArmed;
// RT_PARKTRAFFIC_ONLY was switched on since the last adjustment: the next one removes the history statics.
extern std::atomic<bool> parkTrafficOnlyChanged;
// A setting of the livery matching was changed: aircraft without a livery may be tried again.
extern std::atomic<bool> matchingChanged;

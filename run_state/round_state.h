// The round state of the run that the main loop, the engine's round duties and the window's handlers share.
#pragma once

#include <atomic>
#include <cstdint>

// Rounds since the main loop started (one per simulator second of a running flight); the engine sets it
// back to 0 every 86400 rounds. Written by the main loop only.
extern std::atomic<std::int32_t> roundCount;
// The main loop has seen the flight stop and not yet seen it run again.
extern std::atomic<bool> flightPaused;

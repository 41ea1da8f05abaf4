// The simulator connection thread and the state it keeps for the other threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string_view>

// The simulator reports a running flight.
extern std::atomic<bool> flightRunning;
// The simulator's frame rate, refreshed every 30th frame; the engine reads it for its position swap.
extern std::atomic<float> simFrameRate;
// P3D_VERSION as the run machinery found it at its start; the simulator's version must match it
// unless the install path names the version.
extern std::atomic<std::int32_t> p3dVersionAtStart;

// A simulator of this application name is not Prepar3D.
inline constexpr std::string_view refusedSimName = "KittyHawk";

// The thread that owns the one SimConnect connection: opens it (again every second until the
// simulator answers), sets up the program's ids, pumps the dispatch every millisecond and runs every
// message handler. It ends when a stop is requested (the connection is then left open, and no
// request goes out on it any more, until the restart reset closes it), when a handler raises a user
// error (shown; the connection is left open in the same way), or when the connection fails or the
// simulator quits (closed, and the program asked to end with SIM_WAS_CLOSED).
void SimClient(std::stop_token stop);

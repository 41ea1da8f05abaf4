// The machinery start of a run, on the start-up worker's thread: the simulator connection thread, the
// wait for a running flight and a valid user position, the sign-in and the two reader threads, the
// first choice of the park airport, and last the main loop.
#pragma once

#include <cstdint>

// Runs until the main loop has been started, or returns early when the start is abandoned: an exit is
// asked or the window closed during a wait, the run of generation is no longer the current one, a
// reader has already failed, or an operation throws a standard exception (shown as a message, then an
// exit with SYSTEM_ERROR). First waits for a connection thread or main loop of an earlier run that
// outlived its exit's wait.
void lf_startMachinery(std::uint32_t generation);
// True once the flight runs and the user position is valid; false when an exit is asked, the window
// is closed or the run of generation ends during a wait.
bool lf_waitForFlight(std::uint32_t generation);
// Room in the simulator link's queues and the engine's lists, so that they do not grow during the
// first minutes of a run. Called before any thread of the run starts.
void lf_reserveRunCapacities();

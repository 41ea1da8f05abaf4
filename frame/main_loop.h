// The main loop: the run's heartbeat on its own thread. Every 10 ms a pass drives the engine; once per
// user-aircraft data message of the simulator (a simulator second) a round runs the slower duties. Also the
// state the loop shares with the window's handlers (the Re-read request, the simulator time last seen); the
// round count and the pause that the engine reads too are in run_state/round_state.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <thread>

// The "Re-read" button was pressed; the main loop's re-read duty serves it and enables the button again.
extern std::atomic<bool> reReadRequested;
// The simulator time (seconds since 1970) seen at the main loop's last clock check; 0 makes the next
// check apply the simulator's time. Set by the SIM_TIME box too.
extern std::atomic<std::int64_t> simEpochSeen;

// The run's main loop thread, started last by the machinery start once the thread an earlier run left there
// has ended (stored under runThreadsMutex, frame/exit.h). The exit sequence asks it to stop.
extern std::jthread mainLoopThread;

// The thread body: passes on a 10 ms grid until a stop is requested; an exception ends it through the
// central handler (tag "mainLoop").
void mainLoop(std::stop_token stop);
// One pass: the work other threads handed over, then the engine tick and, when a data message of the
// simulator is unconsumed, one round; without a running flight only the engine's events and, once a
// second, the panels and the traffic box.
void lf_mainLoopPass();
// The "Re-read" request: served while the parking controls are not busy, else it waits.
void lf_serveReRead();
// The panel counts of live, live parked and static aircraft; the bands whose counts changed repainted.
void lf_updatePanelCounts();

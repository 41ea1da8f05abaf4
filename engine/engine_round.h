// The engine's slower duties, once per round of the main loop (about once a second while the flight
// runs), the pass while the flight does not run, and the reset of the engine at the end of a run.
#pragma once

// One round: the recent live aircraft's couple search and static replacement, the window's requests,
// collision avoidance, the user's reserved stand, the parking adjustment, the no-match report, the day's
// restart of the round count, the park airport manager and the static twins of live aircraft, each at
// its period of rounds. Main-loop thread, after roundCount was advanced and slotNow refreshed.
void gf_engineRound();
// Every pass while the flight does not run: the engine's events only. The first such pass stops the
// reader's delay-0 batches and empties the position buffers.
void gf_engineIdlePass();
// Each live aircraft on the ground in the simulator removes at most one static aircraft in the simulator
// that is the same aircraft: its callsign followed by "*", or its registration.
void gf_removeStaticTwinsOfLive();
// The no-match keys to the log, one a line (the set is kept).
void gf_logNoMatches();
// Empties the engine for the next run: the park airport, the panel counts, every aircraft list, queue
// and the stands; the QNH back to 1013. Exit thread, after the main loop has ended.
void gf_resetEngine();

// The start-up worker: each run (the first and every restart) begins with it. It prepares everything
// that does not need the simulator (folders, settings, the service key, the daily checks, the data base,
// the install path, the airports list, the scans, the hold for the traffic service) and then starts the
// run's machinery on its own thread.
#pragma once

#include <cstdint>

// WM_APP_START: starts a fresh worker for the run now current and detaches it.
void gf_startRun();

// The worker's body; generation is the run it was started for (runGeneration then).
void lf_startUpVLMR(std::uint32_t generation);
// The initialisation of a run, up to the airports list. Throws on the errors of the operations it calls.
void lf_initialise();
// output, output\info, output\errors, airports, airports\learned and its stock, ORBX and thirdparty
// folders, each made when missing. Throws the file-system error of a status or creation failure.
void lf_createDataFolders();

// The since-last-run log line for the seconds since LAST_EPOCH_TIME, and the wait before the traffic
// service may be visited again: 2 - since seconds, at most 2, none from 2 seconds on.
void lf_logSinceLastRun(std::int64_t since);
std::int64_t lf_holdSeconds(std::int64_t since);

// The simulator link's side of the user aircraft: its requests, and what only the connection thread keeps
// of its replies. The state other threads read lies in run_state/user_aircraft_state.h.
#pragma once

#include "run_state/user_aircraft_state.h"

#include <cstdint>
#include <string>

// Connection thread only: the user aircraft's title (at most 48 characters) and the stand under it.
extern std::string userAcTitle;
extern std::string userStandName;

// Asks the simulator for the user aircraft's state (once) under simRequestMutex, unless requests are
// stopped or no connection is open; a failure is logged and counted. Returns a copy of the latest
// state received so far, not the reply to this request, which arrives later on the connection thread.
UserAcState gf_requestUserAcPosition();
// Asks once for the user aircraft's title and ATC model, under simRequestMutex; each failure is logged
// and counted.
void gf_requestUserAcTitleAndModel();

// Seconds since 1970-01-01 00:00 UTC of the simulator's zulu year, day of year (1 = 1 January) and
// second of the day.
std::int64_t gf_simEpochSeconds(std::int64_t zuluYear, std::int64_t zuluDayOfYear, std::int64_t zuluTime);

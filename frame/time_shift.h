// The time shift of the traffic into the past: the program clock and the traffic service's requests
// run the given number of minutes behind real time.
#pragma once

#include "core/program_clock.h"

#include <cstdint>

// Time shifting is limited to 4 weeks.
inline constexpr std::int32_t maxTimeShiftMinutes = 40320;

// Sets the shift (cut to 4 weeks) in the three time-shift settings and the readers' offsets and tells
// the user. A shift of 0 empties the three boxes. Unless quiet, the traffic is rebuilt for the new time
// on the main loop's thread (live aircraft removed or withdrawn, all statics removed) and a parking
// adjustment is requested. Any thread.
void gf_applyTimeShift(std::int32_t minutes, bool quiet);
// Days, hours and minutes of the shift into TIME_SHIFT_DAYS, TIME_SHIFT_HOURS and TIME_SHIFT_MINS, each
// clamped, saved and shown in its box.
void lf_splitTimeShift(std::int32_t minutes);
// The three time-shift settings back to 0, saved (the exit and restart sequence).
void lf_resetTimeShiftParameters();

// Timer resolution requests of the multimedia timer. Linux sleeps at fine resolution already, so
// both calls only report success.
#pragma once

namespace timer {

inline constexpr unsigned TIMERR_NOERROR = 0;

unsigned timeBeginPeriod(unsigned periodMs);
unsigned timeEndPeriod(unsigned periodMs);

} // namespace timer

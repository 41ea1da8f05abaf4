/*
 * Accepts both requests, ignores the period and reports success.
 */
#include "platform/timer/timer.h"

namespace timer {

unsigned timeBeginPeriod(unsigned) {
    return TIMERR_NOERROR;
}
unsigned timeEndPeriod(unsigned) {
    return TIMERR_NOERROR;
}

} // namespace timer

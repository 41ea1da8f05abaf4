// The traffic service's own time. Its traffic replies carry it as "dataepoch"; the program keeps it as an
// offset from the machine's clock, so that a PC clock seconds, minutes or hours off judges no time stamp
// wrongly, and so that a reply without it is judged on the service's time too. The program clock
// (core/program_clock.h) keeps the offset; this judges the replies that move it.
#pragma once

#include "traffic_service/rt_client.h"

#include <cstdint>

// The service's time, less the time offset the request asked for, that the stamps of a traffic reply are
// judged against: the reply's own "dataepoch" when it carries one that agrees with the offset kept from the
// recent replies (this one included); else the machine's clock moved by that offset; the machine's clock
// alone until a reply has given one. A spoiled "dataepoch" of one reply moves the kept offset by no more than
// the recent replies differ among themselves; a real step of the machine's clock is followed once most of the
// recent replies have seen it. Logs once per run that the machine's clock is more than a minute off.
double gf_replyServiceTime(const ozk::Json &reply, std::int32_t timeOffsetMin);
// Forgets the offset learned in this run.
void gf_resetServiceClock();

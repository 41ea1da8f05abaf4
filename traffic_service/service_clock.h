// The traffic service's own time. Its traffic replies carry it as "dataepoch"; the program keeps it as an
// offset from the machine's steady clock, so that a PC clock seconds, minutes or hours off, or stepped by
// a time sync, judges no time stamp wrongly, and so that a reply without it is judged on the service's
// time too. Until a reply has given it, a reply's records are judged on their own stamps, and the newest
// of a live reply's sound stamps measures it. The program clock (core/program_clock.h) keeps the offset;
// this judges the replies that move it.
#pragma once

#include "run_state/traffic_records.h"
#include "traffic_service/rt_client.h"

#include <cstdint>
#include <optional>
#include <vector>

// The service's time, less the time offset the request asked for, that the stamps of a traffic reply are
// judged against: the reply's own "dataepoch" when it carries one that agrees with the offset kept from the
// recent replies (this one included); else the machine's steady clock moved by that offset. None until a
// reply has given one: its records are then judged on their own stamps (gf_ownStampsTime). A spoiled
// "dataepoch" of one reply moves the kept offset by no more than the recent replies differ among
// themselves. Logs once per run that the machine's clock is more than a minute off.
std::optional<double> gf_replyServiceTime(const ozk::Json &reply, std::int32_t timeOffsetMin);
// The time the stamps of a batch whose reply gave no service's time are judged against: the median of its
// stamps above 0, moved by the allowance for the service's lag; NaN, on which no stamp is sound, when none
// is above 0.
double gf_ownStampsTime(const std::vector<ozk::TrafficRecord> &batch);
// The same for the batch of a live reply, whose newest sound stamp also measures the service's time for the
// kept offset (the program clock, the key's days left, the log line of a clock far off) until a reply gives
// it by "dataepoch".
double gf_liveStampsTime(const std::vector<ozk::TrafficRecord> &batch, std::int32_t timeOffsetMin);
// Forgets the offset learned in this run.
void gf_resetServiceClock();

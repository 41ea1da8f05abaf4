// The program clock: the UTC time as the traffic service keeps it (the system's clock until a traffic reply
// gave the service's time), or the traffic's latest live time while a time shift is active, and the
// half-hour slot it stands in.
#pragma once

#include "core/slots.h"
#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// Set while a time shift of more than 0 minutes is applied; the program clock then follows the
// traffic time. Not saved.
extern std::atomic<bool> timeShiftActive;
// Time stamp of the last live record the engine took (seconds since 1970); 0 after an empty batch.
extern std::atomic<double> latestTrafficEpoch;

// The service's time less the machine's steady clock, in seconds, as the traffic service's clock keeps it
// from the recent replies; none until a reply gave one. A step of the machine's wall clock (a time sync)
// leaves it as it is.
std::optional<double> gf_keptServiceOffset();
void gf_keepServiceOffset(std::optional<double> offset);
// A time of the machine's wall clock in seconds since 1970, with their fraction.
double gf_epochSeconds(ozk::SystemTime time);
// A time of the machine's steady clock in seconds since its own start, with their fraction.
double gf_steadySeconds(ozk::SteadyTime time);
// The service's own time at a time of the machine's steady clock, in whole seconds since 1970; none until
// a reply gave the offset.
std::optional<std::int64_t> gf_serviceSecondsAt(ozk::SteadyTime time);
// The service's own time now; the machine's wall clock until a reply gave the offset.
std::int64_t gf_serviceSeconds();

// The program clock in whole seconds since 1970.
std::int64_t gf_programClock();
// hh:mm:ss of the program clock; "<<< " in front while it runs on the traffic time.
std::string gf_clockStamp();
// The half-hour slot of the program clock.
int gf_halfHourSlot();
ozk::SlotTime gf_slotTimeNow();
// slotNow and halfHoursNow from one reading of the program clock.
void gf_refreshSlotNow();

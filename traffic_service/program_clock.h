// The program clock: the UTC time as the traffic service keeps it (the system's clock until a traffic reply
// gave the service's time), or the traffic's latest live time while a time shift is active, and the
// half-hour slot it stands in.
#pragma once

#include "core/slots.h"

#include <atomic>
#include <cstdint>
#include <string>

// Set while a time shift of more than 0 minutes is applied; the program clock then follows the
// traffic time. Not saved.
extern std::atomic<bool> timeShiftActive;

// The program clock in whole seconds since 1970.
std::int64_t gf_programClock();
// hh:mm:ss of the program clock; "<<< " in front while it runs on the traffic time.
std::string gf_clockStamp();
// The half-hour slot of the program clock.
int gf_halfHourSlot();
ozk::SlotTime gf_slotTimeNow();
// slotNow and halfHoursNow from one reading of the program clock.
void gf_refreshSlotNow();

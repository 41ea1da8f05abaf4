// The parking adjustments: every 20 minutes (and on request) the parked aircraft of the park airport
// are brought up to date with the history, the parked traffic and the live traffic. Main-loop thread.
#pragma once

#include "airports/parking_file.h"
#include "core/slots.h"
#include "engine/live/aircraft.h"
#include "engine/parking/static_lists.h"

#include <cstdint>
#include <string>

// One adjustment pass; removeHistoryStatics: RT_PARKTRAFFIC_ONLY was switched on since the last one. False
// when only parked traffic is shown and the service gave no parked traffic: the pass changed nothing, and
// the switch is still to be carried out.
bool gf_adjustParking(bool removeHistoryStatics);
// One static aircraft against the parked-traffic candidates, after a successful parked-traffic query.
void lf_checkParkedStatic(bool removeHistoryStatics, ozk::AiAircraft &t);
// Every history static against the candidates and its stand's history; orders the staying statics and
// marks their couple changes.
void lf_checkHistoryStatics(ozk::SlotTime slot);
// The entry decides whether the staying static changes to its couple's callsign B at the next half-hour.
bool lf_checkCoupleSwitch(const StandOption &entry, const Stand &stand, ozk::StayingStatic &u, const std::string &name,
                          ozk::SlotTime slot);

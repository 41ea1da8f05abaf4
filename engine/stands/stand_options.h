// The history of the park airport's stands as the engine reads and learns it: the window test of a
// set of half-hours, the matches of an option, the learned real and soft options with their tracking
// maps and gap fills, the learning gate per aircraft and the counter of learned changes. Everything here
// runs on the main-loop thread, which owns stands.
#pragma once

#include "airports/parking_file.h"
#include "core/slots.h"
#include "engine/live/aircraft.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ozk {

// The half-hour last learned (or tried) for one live aircraft.
struct LearnedSlot {
    std::int32_t key = 0;
    std::int32_t halfHour = 0;
};

} // namespace ozk

// One entry per live aircraft key; lives for the whole process.
extern std::vector<ozk::LearnedSlot> lastLearnedSlots;
// Soft learning is allowed at the current park airport (set by the park airport's choice).
extern bool softLearningAllowed;

// The bit of a half-hour; outside 0..47 throws std::out_of_range "invalid bitset position".
std::uint64_t gf_halfHourBit(std::int32_t halfHour);
// Some enabled option of the stand holds t's weekday and half-hour.
bool gf_standInUseAt(const Stand &stand, ozk::SlotTime t);
// The first stand whose sid equals the given one; null when none.
Stand *gf_standBySid(std::int32_t sid);

// Adds 1 to learnedChangeCount; the bottom panel shows the new value.
void gf_countLearnedChange();
// The entry of lastLearnedSlots for the key := the half-hour, appended when missing.
void gf_setLastLearnedSlot(std::int32_t key, std::int32_t halfHour);

// A bit set in the offset + 1 half-hours ending at start. When none is and the window reaches into the
// previous day, reach := how far (at most 46), else -1. A start above 47 is logged and gives false.
bool testRange(const StandOption &option, std::int32_t start, std::int32_t offset, std::int32_t &reach);
// An enabled real option of the callsign (A or B) or of the aircraft's airline and type.
bool lf_optionMatches(const StandOption &option, const std::string &callsign, const ozk::AiAircraft &aircraft);
bool lf_anyOptionMatches(const Stand &stand, const std::string &callsign, const ozk::AiAircraft &aircraft);
// Appends a learned option holding t's half-hour; the id after the last option's. Airline and type
// come from the data base when it knows the registration. A half-hour outside 0..47 throws.
std::int32_t lf_addLearnedOption(Stand &stand, const ozk::AircraftIdentity &identity, bool soft, ozk::SlotTime t,
                                 const std::string &callsign, const std::string &registration);
// Sets t's half-hour in the option with the id and records the callsign as A, or else as B.
bool lf_updateOption(Stand &stand, ozk::SlotTime t, std::int32_t id, const std::string &callsign);
// Fills the n - 1 half-hours before t, and t, into the option.
void lf_extendOption(ozk::SlotTime t, const ozk::AiAircraft &aircraft, std::int32_t n, std::int32_t sid,
                     std::int32_t id);
// Fills the n - 1 half-hours before t into the option up to midnight, and the ones after it into newId.
void lf_extendOptionOverMidnight(ozk::SlotTime t, const ozk::AiAircraft &aircraft, bool switchAtMidnight,
                                 std::int32_t newId, std::int32_t n, std::int32_t sid, std::int32_t id);
// Learns that the aircraft stands on the stand at t; true when the history changed. Never throws.
bool gf_addRealOption(std::int32_t sid, ozk::AiAircraft &aircraft, bool fillGap, ozk::SlotTime t, bool leaving);
// The same for the guessed stand of an aircraft that vanished or took off near the airport.
bool gf_addSoftOption(std::int32_t sid, ozk::AiAircraft &aircraft, bool fillGap, ozk::SlotTime t);
// Learning for the key may go on: not within 3 half-hours of its last learning (unless forced).
bool lf_learnGate(ozk::SlotTime t, std::int32_t key, bool force);
// Some stand has a real option of the registration on t's weekday around t, refused ones included.
bool lf_seenAroundOnAnyStand(const std::string &registration, ozk::SlotTime t);

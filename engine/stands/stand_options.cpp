/*
 * Keeps the stands' history: each option holds one weekday, the aircraft it belongs to and a set
 * of half-hours as bits 0 to 47. gf_addRealOption and gf_addSoftOption find the stand and hand
 * over to lf_learnOption, which starts an option or adds a half-hour to it. The stand's tracking
 * map remembers, per aircraft key, the slot and option last learned, so that a short gap since
 * then can be filled. The learning gate keeps its own list, lastLearnedSlots, and the queries only
 * read the options.
 */
#include "engine/stands/stand_options.h"

#include "airports/park_state.h"
#include "core/log.h"
#include "run_state/gui_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

std::vector<ozk::LearnedSlot> lastLearnedSlots;
bool softLearningAllowed = false;

namespace {

std::string lf_withoutTrailingUnderscore(const std::string &callsign) {
    // Only one underscore is dropped, so stored callsigns can be compared with the plain form.
    if (!callsign.empty() && callsign.back() == '_') return callsign.substr(0, callsign.size() - 1);
    return callsign;
}

// The half-hour before t, Monday's first going back to Sunday's last.
ozk::SlotTime lf_previousSlot(ozk::SlotTime t) {
    if (t.halfHour() > 0) return {t.weekday(), t.halfHour() - 1};
    return {t.weekday() == 1 ? 7 : t.weekday() - 1, 47};
}

// The n - 1 half-hours before t, earliest first.
std::vector<ozk::SlotTime> lf_slotsBefore(ozk::SlotTime t, std::int32_t n) {
    std::vector<ozk::SlotTime> slots;
    // For n = 3 and weekday 1, half-hour 0 this collects weekday 7, half-hours 47 and 46, then
    // turns them round. With n of 1 or less the list is empty.
    for (std::int32_t i = 1; i < n; ++i) {
        t = lf_previousSlot(t);
        slots.push_back(t);
    }
    std::reverse(slots.begin(), slots.end());
    return slots;
}

bool lf_hasHalfHour(const StandOption &option, std::int32_t halfHour) {
    // The range test comes first because shifting a 64-bit value by a negative count or by 64 and
    // more is undefined.
    return halfHour >= 0 && halfHour <= 47 && (option.halfHours >> halfHour & 1u) != 0;
}

// The first option of the kind, of t's weekday and of the registration. A refusal keeps an entry out of
// the fills only: the learning extends a refused entry as any other, or a second entry of the aircraft
// would begin beside it.
StandOption *lf_findOwnOption(Stand &stand, bool soft, ozk::SlotTime t, const std::string &registration) {
    for (StandOption &option : stand.options)
        if (option.soft == soft && option.weekday == t.weekday() && option.registration == registration) return &option;
    return nullptr;
}

// The number of half-hours from the tracked slot to t: 1..5 on the same day or over midnight.
struct Gap {
    std::int32_t steps = 0; // 0: no gap to fill
    bool overMidnight = false;
};

Gap lf_findGap(ozk::SlotTime tracked, ozk::SlotTime t) {
    const std::int32_t nextDay = tracked.weekday() == 7 ? 1 : tracked.weekday() + 1;
    for (std::int32_t i = 1; i <= 5; ++i) {
        if (tracked.weekday() == t.weekday() && (tracked.halfHour() + i) % 48 == t.halfHour()) return {i, false};
        // Tracked half-hour 46 and t at half-hour 1 of the next day give 1 - 46 + 48 = 3 steps.
        if (t.weekday() == nextDay && t.halfHour() - tracked.halfHour() + 48 == i) return {i, true};
    }
    // Too far apart to fill: from half-hour 10 to 16 on one day is six steps, and the loop ends at
    // five.
    return {};
}

// Steps 2 to 9 of both learnings; the caller has checked the stand and catches every error.
bool lf_learnOption(Stand &stand, ozk::AiAircraft &aircraft, bool soft, bool fillGap, ozk::SlotTime t, bool leaving) {
    const ozk::AircraftIdentity &identity = aircraft.identity;
    auto &tracking = soft ? stand.softOptionsInProgress : stand.realOptionsInProgress;
    const std::int32_t key = aircraft.key;
    StandOption *own = lf_findOwnOption(stand, soft, t, identity.registration);
    if (own == nullptr) {
        const std::int32_t id = lf_addLearnedOption(stand, identity, soft, t, identity.callsign, identity.registration);
        // try_emplace leaves an entry that the key already has unchanged.
        tracking.try_emplace(key, OptionInProgress{key, t, id});
        gf_countLearnedChange();
        return true;
    }
    const std::uint64_t bit = gf_halfHourBit(t.halfHour());
    // The half-hour is known already, so the history does not change and the result is false. A
    // leaving aircraft still has to lose its tracking entry.
    if ((own->halfHours & bit) != 0) {
        if (leaving) tracking.erase(key);
        return false;
    }
    // Options that were not learned are not extended here.
    if (!own->learned) return false;
    own->halfHours |= bit;
    // Copied now because adding an option below can move the vector's elements, after which own
    // must not be used.
    const std::int32_t ownId = own->id;
    if (fillGap) {
        const auto entry = tracking.find(key);
        if (entry == tracking.end()) {
            // A leaving aircraft gets no new entry, as its tracking ends with this call.
            if (!leaving) tracking.emplace(key, OptionInProgress{key, t, ownId});
        } else if (!(entry->second.slot == t)) {
            const Gap gap = lf_findGap(entry->second.slot, t);
            if (gap.steps != 0 && !gap.overMidnight) {
                // Tracked at half-hour 20 with t at 23, steps is 3 and half-hours 21, 22 and 23
                // are set. The entry then moves to t, so the next gap is counted from here.
                lf_extendOption(t, aircraft, gap.steps, stand.sid, ownId);
                entry->second.slot = t;
            } else if (gap.steps != 0) {
                const std::int32_t newId =
                    lf_addLearnedOption(stand, identity, soft, t, identity.callsign, identity.registration);
                lf_extendOptionOverMidnight(t, aircraft, true, newId, gap.steps, stand.sid, ownId);
                entry->second.optionId = newId;
                entry->second.slot = t;
            }
        }
    }
    if (leaving) tracking.erase(key);
    gf_countLearnedChange();
    return true;
}

// Half-hours h - 1, h and h + 1 within one day.
bool lf_knownAround(const StandOption &option, std::int32_t halfHour) {
    // Adding 47 modulo 48 steps back by one without going negative: half-hour 20 gives 67 % 48 =
    // 19.
    return lf_hasHalfHour(option, halfHour) || lf_hasHalfHour(option, (halfHour + 47) % 48) ||
           lf_hasHalfHour(option, (halfHour + 1) % 48);
}

} // namespace

bool lf_seenAroundOnAnyStand(const std::string &registration, ozk::SlotTime t) {
    for (const Stand &stand : stands)
        for (const StandOption &option : stand.options)
            if (!option.soft && option.registration == registration && option.weekday == t.weekday() &&
                lf_knownAround(option, t.halfHour()))
                return true;
    return false;
}

std::uint64_t gf_halfHourBit(std::int32_t halfHour) {
    // Throws before any shift takes place; lf_updateOption and the two gf_add functions catch it
    // and return false.
    if (halfHour < 0 || halfHour > 47) throw std::out_of_range("invalid bitset position");
    return std::uint64_t{1} << halfHour;
}

bool gf_standInUseAt(const Stand &stand, ozk::SlotTime t) {
    return std::any_of(stand.options.begin(), stand.options.end(), [t](const StandOption &option) {
        // Real and soft options both make the stand count as in use; refused ones do not.
        return !option.refused && option.weekday == t.weekday() && lf_hasHalfHour(option, t.halfHour());
    });
}

Stand *gf_standBySid(std::int32_t sid) {
    const auto it = std::find_if(stands.begin(), stands.end(), [sid](const Stand &s) { return s.sid == sid; });
    return it == stands.end() ? nullptr : &*it;
}

void gf_countLearnedChange() {
    ++learnedChangeCount;
    if (learnedChangeCount != gui.standUpdates.load()) {
        // Stored before the band is invalidated, so that the repaint finds the new number.
        gui.standUpdates = learnedChangeCount;
        gf_invalidateBand(bottomPanelRect);
    }
}

void gf_setLastLearnedSlot(std::int32_t key, std::int32_t halfHour) {
    for (ozk::LearnedSlot &slot : lastLearnedSlots)
        if (slot.key == key) {
            slot.halfHour = halfHour;
            return;
        }
    lastLearnedSlots.push_back({key, halfHour});
}

// Walks back from start and stops at half-hour 0, leaving the previous day to the caller through
// reach. With start 2 and offset 5 it tests 2, 1 and 0; if none is set, reach is 5 - 2 = 3, the
// half-hours still to be looked at before midnight.
bool testRange(const StandOption &option, std::int32_t start, std::int32_t offset, std::int32_t &reach) {
    reach = -1;
    for (std::int32_t i = start; i >= std::max(0, start - offset); --i) {
        // lf_hasHalfHour would quietly answer false above 47; the test here gets the bad start
        // into the log.
        if (i > 47) {
            const std::out_of_range error("invalid bitset position");
            gf_logText(fmt::format("{}exception {} in testRange, start: {}, offset: {}", logMarker, error.what(), start,
                                   offset));
            return false;
        }
        if (lf_hasHalfHour(option, i)) return true;
    }
    if (start - offset < 0) reach = std::min(offset - start, 46);
    return false;
}

bool lf_optionMatches(const StandOption &option, const std::string &callsign, const ozk::AiAircraft &aircraft) {
    return !option.refused && !option.soft &&
           (option.callsignA == callsign || option.callsignB == callsign ||
            gf_sameAirlineAndType(option, aircraft.identity));
}

bool lf_anyOptionMatches(const Stand &stand, const std::string &callsign, const ozk::AiAircraft &aircraft) {
    // An empty callsign matches nothing. Without this test it would equal the empty callsignB of
    // an option that has recorded only one callsign.
    return !callsign.empty() && std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption &o) {
        return lf_optionMatches(o, callsign, aircraft);
    });
}

std::int32_t lf_addLearnedOption(Stand &stand, const ozk::AircraftIdentity &identity, bool soft, ozk::SlotTime t,
                                 const std::string &callsign, const std::string &registration) {
    std::string cs = lf_withoutTrailingUnderscore(callsign);
    // Taken before the option is built, so a half-hour out of range throws while the stand is
    // still unchanged.
    const std::uint64_t bit = gf_halfHourBit(t.halfHour());
    // Numbering starts at 1, which leaves 0 free to mean no option in lf_updateOption. It relies
    // on the last option having the highest id: after 7 comes 8.
    const std::int32_t id = stand.options.empty() ? 1 : stand.options.back().id + 1;
    StandOption option;
    std::tie(option.airline, option.type) = gf_registrationAirlineType(registration, identity.airline, identity.type);
    option.registration = registration;
    option.callsignA = std::move(cs);
    option.halfHours = bit;
    option.id = id;
    option.weekday = t.weekday();
    option.learned = true;
    option.soft = soft;
    stand.options.push_back(std::move(option));
    return id;
}

bool lf_updateOption(Stand &stand, ozk::SlotTime t, std::int32_t id, const std::string &callsign) {
    const std::string cs = lf_withoutTrailingUnderscore(callsign);
    if (id == 0) return false;
    const auto option =
        std::find_if(stand.options.begin(), stand.options.end(), [id](const StandOption &o) { return o.id == id; });
    if (option == stand.options.end()) return false;
    try {
        // The half-hour is set before the callsign is looked at, so a bad half-hour leaves the
        // callsigns as they were.
        option->halfHours |= gf_halfHourBit(t.halfHour());
    } catch (const std::out_of_range &e) {
        gf_logMarked(fmt::format("Update Option exception {} {}", t.text(), e.what()));
        return false;
    }
    // An empty callsign sets the half-hour only. Otherwise the first callsign fills A and a
    // different one goes to B, replacing what B held: with A and B filled, a third callsign takes
    // B's place and A stays.
    if (!cs.empty()) {
        if (option->callsignA.empty())
            option->callsignA = cs;
        else if (cs != option->callsignA && cs != option->callsignB)
            option->callsignB = cs;
    }
    return true;
}

void lf_extendOption(ozk::SlotTime t, const ozk::AiAircraft &aircraft, std::int32_t n, std::int32_t sid,
                     std::int32_t id) {
    Stand *stand = gf_standBySid(sid);
    if (stand == nullptr) return;
    std::vector<ozk::SlotTime> slots = lf_slotsBefore(t, n);
    slots.push_back(t);
    // Runs from the earliest slot to t and stops at the first one that fails, so the slots before
    // it stay filled.
    for (const ozk::SlotTime slot : slots)
        if (!lf_updateOption(*stand, slot, id, aircraft.identity.callsign)) return;
}

void lf_extendOptionOverMidnight(ozk::SlotTime t, const ozk::AiAircraft &aircraft, bool switchAtMidnight,
                                 std::int32_t newId, std::int32_t n, std::int32_t sid, std::int32_t id) {
    Stand *stand = gf_standBySid(sid);
    if (stand == nullptr) return;
    bool pastMidnight = false;
    for (const ozk::SlotTime slot : lf_slotsBefore(t, n)) {
        if (!pastMidnight) {
            // The empty callsign means that only the half-hour is added to this option.
            if (!lf_updateOption(*stand, slot, id, "")) return;
            // Half-hour 47 itself still goes into id; the slots after it go into newId. With t at
            // weekday 2, half-hour 1 and n = 3, weekday 1's half-hour 47 goes into id and weekday
            // 2's half-hour 0 into newId.
            pastMidnight = slot.halfHour() == 47;
        } else if (switchAtMidnight) {
            if (!lf_updateOption(*stand, slot, newId, aircraft.identity.callsign)) return;
        }
    }
}

bool gf_addRealOption(std::int32_t sid, ozk::AiAircraft &aircraft, bool fillGap, ozk::SlotTime t, bool leaving) {
    try {
        // Real options are found again by registration and matched by callsign, so both must be
        // known before anything is stored.
        if (stands.empty() || aircraft.identity.registration.empty() || aircraft.identity.callsign.empty())
            return false;
        Stand *stand = gf_standBySid(sid);
        if (stand == nullptr) return false;
        return lf_learnOption(*stand, aircraft, false, fillGap, t, leaving);
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("Add real option exception, hh_now: {}, {}", t.halfHour(), e.what()));
        return false;
    }
}

bool gf_addSoftOption(std::int32_t sid, ozk::AiAircraft &aircraft, bool fillGap, ozk::SlotTime t) {
    try {
        if (stands.empty()) return false;
        Stand *stand = gf_standBySid(sid);
        if (stand == nullptr) return false;
        // The last argument is false, so soft tracking entries are not erased by this learning.
        return lf_learnOption(*stand, aircraft, true, fillGap, t, false);
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("Add soft option exception, hh_now: {}, {}", t.halfHour(), e.what()));
        return false;
    }
}

bool lf_learnGate(ozk::SlotTime t, std::int32_t key, bool force) {
    for (ozk::LearnedSlot &slot : lastLearnedSlots) {
        if (slot.key != key) continue;
        // Adding 48 makes the distance work over midnight: last at 46, t at 0 gives 2 and is
        // refused, t at 1 gives 3 and passes. The weekday is not stored and plays no part.
        if (!force && (t.halfHour() - slot.halfHour + 48) % 48 < 3) return false;
        // Stored when the gate opens, before anything is learned; a caller whose learning then
        // fails must take the entry out again if it wants an early retry.
        slot.halfHour = t.halfHour();
        return true;
    }
    lastLearnedSlots.push_back({key, t.halfHour()});
    return true;
}

/*
 * Guesses the stand of an aircraft that has no stand id and stores it in that stand's soft
 * history. A stand that already tracks the key is extended first; otherwise the learning gate, the
 * real history and the stand choice decide, in that order.
 */
#include "engine/stands/soft_learning.h"

#include "airports/airports_list.h"
#include "airports/parking_file.h"
#include "core/geodesy.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "engine/stands/stand_finder.h"
#include "engine/stands/stand_options.h"

#include <algorithm>

namespace {

constexpr double softLearningRangeNm = 5.0;

} // namespace

void gf_learnSoftOption(ozk::LiveAircraft &aircraft) {
    if (!LEARN_SOFT.get() || !softLearningAllowed || parkAirport.code.empty()) return;
    if (gf_distanceNm({aircraft.lat, aircraft.lon}, {parkAirport.lat, parkAirport.lon}) > softLearningRangeNm ||
        aircraft.standId != 0)
        return;
    const ozk::SlotTime t = gf_slotTimeNow();

    const auto tracked = std::find_if(stands.begin(), stands.end(),
                                      [&](const Stand &s) { return s.softOptionsInProgress.contains(aircraft.key); });
    if (tracked != stands.end() && !(tracked->softOptionsInProgress.at(aircraft.key).slot == t) &&
        gf_addSoftOption(tracked->sid, aircraft, true, t)) {
        // This path skips lf_learnGate, so the half-hour is stored here for the gate to count
        // from.
        gf_setLastLearnedSlot(aircraft.key, t.halfHour());
        return;
    }

    if (!lf_learnGate(t, aircraft.key, false)) return;
    if (lf_seenAroundOnAnyStand(aircraft.identity.registration, t)) return;
    const auto stand = lf_findStand(t, aircraft, true);
    if (stand == stands.end()) return;
    if (gf_addSoftOption(stand->sid, aircraft, false, t)) return;
    const auto own = std::find_if(lastLearnedSlots.begin(), lastLearnedSlots.end(),
                                  [&](const ozk::LearnedSlot &s) { return s.key == aircraft.key; });
    // Nothing was learned, yet lf_learnGate has already stored t for this key. Without taking the
    // entry out, the next try would be refused for three half-hours.
    if (own != lastLearnedSlots.end()) {
        *own = lastLearnedSlots.back();
        lastLearnedSlots.pop_back();
    }
}

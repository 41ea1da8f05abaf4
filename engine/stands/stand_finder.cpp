/*
 * Chooses stands in two ways: by kind, size and history for an aircraft without a known position
 * on a stand, and by distance for one that has a position. The first way runs passes of falling
 * strictness that fill one candidate list, stops at the first pass that finds something, then
 * shuffles and sorts. The second walks the stands once and may enlarge the stand it returns. Both
 * give stands.end() when nothing suits, so callers must test for it.
 */
#include "engine/stands/stand_finder.h"

#include "airports/airports_list.h"
#include "airports/stand_fit.h"
#include "core/random.h"
#include "engine/stands/stand_options.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace {

constexpr double ownStandDistanceNm = 0.010799136069114472;      // 20 m
constexpr double historyFallbackDistanceNm = 0.0458963282937365; // 85 m
constexpr std::size_t candidateRoom = 256;
constexpr std::size_t retryStandLimit = 10;

// What one pass asks of a stand and how it scores it.
struct PassRule {
    bool mustFit;
    bool freeAtT;        // no enabled option holds t
    bool sizeScored;     // else every row scores 0
    bool raiseBestMatch; // else bestMatch stays 0 and every candidate is appended
};
constexpr PassRule fittingFree{true, true, true, true};
constexpr PassRule anySizeFree{false, true, false, true};
constexpr PassRule fittingAnyTime{true, false, false, false};

using StandFilter = std::function<bool(const Stand &)>;

struct Pass {
    StandFilter filter;
    PassRule rule;
};

// One pass over the stands: a stand that the filter and the rule take is appended when it is at least
// as good as every row appended before it.
void lf_pass(ozk::SlotTime t, const ozk::AiAircraft &aircraft, std::vector<ozk::StandScore> &list, const Pass &pass) {
    // A lower score is the better one. Scores 5, 3, 4 with equal matches append the first two rows
    // and skip the third, as 4 is above the best score of 3.
    std::int32_t bestScore = 100;
    std::int32_t bestMatch = 0;
    for (const Stand &stand : stands) {
        if (!pass.filter(stand)) continue;
        if (pass.rule.mustFit && !gf_fitsStand(aircraft.radiusNm, stand.radius)) continue;
        if (pass.rule.freeAtT && gf_standInUseAt(stand, t)) continue;
        const std::int32_t score = pass.rule.sizeScored ? gf_sizeScore(aircraft.radiusNm, stand.radius) : 0;
        const std::int32_t match = lf_anyOptionMatches(stand, aircraft.identity.callsign, aircraft) ? 1 : 0;
        // Both limits hold at once: a stand with a matching history but a worse score than the
        // last row is skipped too.
        if (score > bestScore || match < bestMatch) continue;
        list.push_back({stand.parkposId, score, match});
        bestScore = score;
        // With raiseBestMatch off, a match does not shut out later stands without one; the sort in
        // lf_findStand still puts the matches first.
        if (pass.rule.raiseBestMatch) bestMatch = match;
    }
}

// Each pass runs only while the list is still empty.
void lf_passes(ozk::SlotTime t, const ozk::AiAircraft &aircraft, std::vector<ozk::StandScore> &list,
               std::initializer_list<Pass> passes) {
    for (const Pass &pass : passes) {
        // Tested before each pass, so a list that arrives filled is left as it is.
        if (!list.empty()) return;
        lf_pass(t, aircraft, list, pass);
    }
}

void lf_findCargoStand(ozk::SlotTime t, const ozk::AiAircraft &aircraft, std::vector<ozk::StandScore> &list) {
    const auto cargo = [](const Stand &s) { return s.cargo && !s.heli; };
    const auto anyButHeli = [](const Stand &s) { return !s.heli; };
    // Size gives way before kind: a cargo stand that is too small is preferred to a fitting stand
    // of another kind.
    lf_passes(t, aircraft, list,
              {{cargo, fittingFree}, {cargo, anySizeFree}, {anyButHeli, fittingFree}, {anyButHeli, anySizeFree}});
}

ozk::SlotTime lf_nextSlot(ozk::SlotTime t) {
    // Weekdays run 1 to 7 and half-hours 0 to 47, so weekday 7, half-hour 47 is followed by
    // weekday 1, half-hour 0.
    if (t.halfHour() < 47) return {t.weekday(), t.halfHour() + 1};
    return {t.weekday() == 7 ? 1 : t.weekday() + 1, 0};
}

} // namespace

void lf_findGateOrRampStand(ozk::SlotTime t, bool gate, const ozk::AiAircraft &aircraft,
                            std::vector<ozk::StandScore> &list) {
    // With gate true this takes the stands that are not ramps, with gate false the ramps; cargo
    // stands and helipads are left out either way.
    const auto asked = [gate](const Stand &s) { return !s.cargo && !s.heli && s.ramp != gate; };
    lf_passes(t, aircraft, list, {{asked, fittingFree}, {asked, anySizeFree}});
}

void lf_findHelicopterStand(ozk::SlotTime t, const ozk::AiAircraft &aircraft, std::vector<ozk::StandScore> &list) {
    const auto helipad = [](const Stand &s) { return s.heli; };
    const auto ramp = [](const Stand &s) { return s.ramp; };
    // The last two passes ignore whether the stand is free at t, so a helicopter can get a stand
    // whose history already holds that half-hour.
    lf_passes(t, aircraft, list,
              {{helipad, fittingFree}, {ramp, fittingFree}, {helipad, fittingAnyTime}, {ramp, fittingAnyTime}});
}

StandIterator lf_findStand(ozk::SlotTime t, ozk::AiAircraft &aircraft, bool retry) {
    std::vector<ozk::StandScore> list;
    list.reserve(candidateRoom);
    const ozk::AircraftCategory category = aircraft.category;
    if (category == ozk::AircraftCategory::Rotorcraft) {
        lf_findHelicopterStand(t, aircraft, list);
    } else if (aircraft.cargoOperator) {
        lf_findCargoStand(t, aircraft, list);
    } else if (category == ozk::AircraftCategory::Light || category == ozk::AircraftCategory::Buzjets ||
               aircraft.identity.airline == "PVT") {
        lf_findGateOrRampStand(t, false, aircraft, list);
    } else {
        // Airport codes that begin with K always try gates first; elsewhere about one aircraft in
        // ten tries the ramps first. The other kind is searched when the first gives nothing.
        const bool gate = parkAirport.code.starts_with('K') || gf_randomEngine()() % 100 >= 10;
        lf_findGateOrRampStand(t, gate, aircraft, list);
        if (list.empty()) lf_findGateOrRampStand(t, !gate, aircraft, list);
    }

    if (list.empty()) {
        // The inner call passes false for retry, so the search moves on by one half-hour at most.
        if (retry && stands.size() <= retryStandLimit) return lf_findStand(lf_nextSlot(t), aircraft, false);
        return stands.end();
    }
    if (list.size() > 1) {
        gf_shuffle(list);
        // Stable, so that equal rows keep the random order of the shuffle.
        std::stable_sort(list.begin(), list.end(), [](const ozk::StandScore &a, const ozk::StandScore &b) {
            // History matches come first, then the lower score.
            return a.match != b.match ? a.match > b.match : a.score < b.score;
        });
    }
    return gf_findStandByName(list.front().parkposId);
}

StandIterator gf_findFreeStand(ozk::LatLon position, ozk::AiAircraft &aircraft, double maxDistanceNm,
                               bool historyFallback) {
    StandIterator result = stands.end();
    StandIterator small = stands.end();
    StandIterator fallback = stands.end();
    double best = noDistanceNm;
    double fallbackBest = noDistanceNm;
    for (auto stand = stands.begin(); stand != stands.end(); ++stand) {
        // Only live aircraft block a stand here; a static one on it does not.
        if (stand->occupiedByLive) continue;
        const double d = gf_distanceNm(position, {stand->lat, stand->lon});
        const bool fits = gf_fitsStand(aircraft.radiusNm, stand->radius);
        if (d <= maxDistanceNm && d < best) {
            if (fits) {
                result = stand;
                best = d;
                // A direct hit ends the search for a fallback. One found earlier does no harm,
                // since it is used only when result is still empty.
                historyFallback = false;
            } else if (d <= ownStandDistanceNm) {
                result = stand;
                // Remembered apart from result, because a nearer fitting stand may still replace
                // it; only a small stand that wins in the end is enlarged.
                small = stand;
                best = d;
                historyFallback = false;
            }
        } else if (historyFallback && d <= historyFallbackDistanceNm && d < fallbackBest && fits &&
                   lf_anyOptionMatches(*stand, aircraft.identity.callsign, aircraft)) {
            fallback = stand;
            fallbackBest = d;
        }
    }
    if (result == stands.end()) result = fallback;
    if (result == stands.end()) return result;
    // The kind is tested after the choice, so a nearest stand of the wrong kind gives no stand at
    // all, not the next nearest. It also comes before the enlarging, so a rejected stand keeps its
    // radius.
    if (result->heli != (aircraft.category == ozk::AircraftCategory::Rotorcraft)) return stands.end();
    if (result == small) {
        // The new radius is one metre less than the aircraft's.
        result->radius = aircraft.radiusNm - ozk::oneMetreNm;
        result->radiusChange = true;
        gf_countLearnedChange();
    }
    return result;
}

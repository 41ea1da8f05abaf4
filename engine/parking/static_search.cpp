/*
 * Picks plausible static aircraft for free stands by matching their weekly history against the
 * aircraft present or planned. lf_searchStands moves the slot back and passes each free stand to
 * lf_fillStand, which gathers the fitting entries, brings one to the front and tests that one
 * alone with lf_isRefused. A success goes to hits and is marked on the stand and its neighbours at
 * once, so later stands see the choices of earlier ones. The couple search and the
 * expected-at-stand test read the same entries without marking them.
 */
#include "engine/parking/static_search.h"

#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/stands/stand_options.h"
#include "engine/stands/stand_text.h"
#include "liveries/dbase.h"
#include "run_state/traffic_handover.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

namespace {

bool lf_hasHalfHour(const StandOption &option, std::int32_t halfHour) {
    return (option.halfHours & gf_halfHourBit(halfHour)) != 0;
}

// The live set is asked for the callsign as given and with one "_" appended, so a live aircraft
// listed under either form blocks the entry.
bool lf_seenLive(const std::string &callsign) {
    return !callsign.empty() && (seenLiveCallsigns.contains(callsign) || seenLiveCallsigns.contains(callsign + "_"));
}

// Equal texts, an empty one matching nothing.
bool lf_sameNonEmpty(const std::string &a, const std::string &b) {
    return !a.empty() && a == b;
}

// An entry of the stand that the search may consider at t.
bool lf_entryFits(const Stand &stand, const StandOption &option, bool soft, ozk::SlotTime t) {
    // With WEEK set the weekday is ignored and the half-hour alone decides. A stand beside a taken
    // one yields no entry at all.
    return !option.refused && option.soft == soft && (WEEK.get() || option.weekday == t.weekday()) &&
           lf_hasHalfHour(option, t.halfHour()) && (!stand.heli || HELICOPTERS.get()) && !stand.adjacentTaken;
}

// A static aircraft in the simulator on an adjacent stand whose wings would touch the entry's aircraft.
bool lf_touchesAdjacentStatic(const Stand &stand, const StandOption &option) {
    for (const std::int32_t id : stand.adjacent) {
        const auto it = std::find_if(staticAircraft.begin(), staticAircraft.end(), [id](const ozk::AiAircraft &a) {
            return a.standId == id && a.state == ozk::LifecycleState::InSim;
        });
        if (it == staticAircraft.end()) continue;
        // Wings touch when the stands lie closer than the two half spans together: at 0.020 nm,
        // half spans of 0.010 and 0.012 nm sum to 0.022, so the entry is left out.
        const double distance = gf_distanceNm({it->standLat, it->standLon}, {stand.lat, stand.lon});
        if (distance < gf_halfSpanNm(it->identity.type) + gf_halfSpanNm(option.type)) return true;
    }
    return false;
}

// An entry of the stand that belongs to a static aircraft from the history already standing on it.
const StandOption *lf_standingEntry(const Stand &stand) {
    for (const ozk::AiAircraft &resident : staticAircraft) {
        // Statics made from parked traffic are skipped, since they do not stem from an entry of
        // this history.
        if (resident.fromParkedTraffic || resident.standId != stand.sid) continue;
        for (const StandOption &q : stand.options)
            if (!q.refused && gf_sameAirlineAndType(q, resident.identity) &&
                (gf_equalsWithStar(q.callsignA, resident.identity.callsign) ||
                 gf_equalsWithStar(q.callsignB, resident.identity.callsign)))
                return &q;
    }
    return nullptr;
}

// The callsign a static aircraft made of this one bears, without its "*": trailing "_" dropped.
std::string_view lf_staticName(std::string_view callsign) {
    // The order matters: "_" is stripped first so that a "*" before it is found. "ABC12__" and
    // "ABC12*_" both give "ABC12". The result is a view into the caller's text, which must outlive
    // it.
    while (!callsign.empty() && callsign.back() == '_')
        callsign.remove_suffix(1);
    if (!callsign.empty() && callsign.back() == '*') callsign.remove_suffix(1);
    return callsign;
}

// The names of an aircraft by which its static would be known; an empty name matches nothing.
struct Names {
    // Both are views into the strings given to lf_namesOf, so a Names must not outlive them or be
    // kept across a change of the lists.
    std::string_view a;
    std::string_view b;
    bool has(std::string_view name) const { return !name.empty() && (name == a || name == b); }
    bool shares(const Names &other) const { return has(other.a) || has(other.b); }
};

Names lf_namesOf(const std::string &callsignA, const std::string &callsignB) {
    return {lf_staticName(callsignA), lf_staticName(callsignB)};
}

bool lf_isPresent(ozk::LifecycleState state) {
    return state == ozk::LifecycleState::InSim || state == ozk::LifecycleState::CreationQueued;
}

// The entry's aircraft is placed already (a hit of this fill or a candidate), flies or parks live, stands
// as a parked-traffic static, or is in the simulator, static or live, on another stand: one aircraft
// never stands on two stands, and no two statics share a callsign.
bool lf_isRefused(const Stand &stand, const StandOption &option, const std::vector<ozk::StandHit> &hits,
                  const std::vector<ozk::StandHit> &found) {
    const Names names = lf_namesOf(option.callsignA, option.callsignB);
    const std::string &registration = option.registration;
    const auto sameAircraft = [&](const Names &other, const std::string &otherRegistration) {
        return names.shares(other) || lf_sameNonEmpty(registration, otherRegistration);
    };
    // Works for hits and candidates alike, as both carry the two callsigns and the registration.
    const auto placedAs = [&](const auto &row) {
        return sameAircraft(lf_namesOf(row.callsignA, row.callsignB), row.registration);
    };
    if (std::any_of(found.begin(), found.end(), placedAs) || std::any_of(hits.begin(), hits.end(), placedAs) ||
        std::any_of(staticCandidates.begin(), staticCandidates.end(), placedAs))
        return true;
    if (lf_seenLive(option.callsignA) || lf_seenLive(option.callsignB)) return true;
    if (std::any_of(liveParkedList.begin(), liveParkedList.end(),
                    [&](const ozk::LiveParkedEntry &entry) { return names.has(lf_staticName(entry.callsign)); }))
        return true;
    const auto isAircraft = [&](const ozk::AiAircraft &a) {
        return gf_isAircraftOf(a, option.callsignA, option.callsignB, registration);
    };
    if (std::any_of(staticAircraft.begin(), staticAircraft.end(), [&](const ozk::AiAircraft &s) {
            // A static from the history refuses the entry only from another stand; on this stand
            // it may be chosen again and so keeps its place. A parked-traffic static in the
            // simulator refuses it on any stand, this one included.
            const bool parkedTraffic = s.fromParkedTraffic && s.state == ozk::LifecycleState::InSim;
            const bool elsewhere = lf_isPresent(s.state) && s.standId != stand.sid;
            return (parkedTraffic || elsewhere) && isAircraft(s);
        }))
        return true;
    return std::any_of(liveAircraft.begin(), liveAircraft.end(), [&](const ozk::LiveAircraft &l) {
        return lf_isPresent(l.state) && l.standId != stand.sid && isAircraft(l);
    });
}

// The aircraft of the entry still stands on the stand in the half-hour after now, so it shows callsign A.
bool lf_staysNextHalfHour(const Stand &stand, const StandOption &option, ozk::SlotTime now) {
    if (option.callsignB.empty()) return true;
    // Moving back by -1 gives the slot after now. An entry covers one weekday only, so past
    // midnight the stay must continue in another entry: from half-hour 47 of weekday 3, an entry
    // of weekday 4 with the same airline and type must hold half-hour 0.
    const ozk::SlotTime next = gf_slotBefore(now, -1);
    if (next.weekday() == now.weekday()) return lf_hasHalfHour(option, next.halfHour());
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption &q) {
        return !q.refused && q.weekday == next.weekday() && gf_sameAirlineAndType(q, option) && lf_hasHalfHour(q, 0);
    });
}

void lf_fillStand(Stand &stand, ozk::SlotTime now, bool soft, ozk::SlotTime t, std::int32_t offset,
                  std::vector<std::int32_t> &ids, std::vector<ozk::StandHit> &hits,
                  const std::vector<ozk::StandHit> &found) {
    ids.clear();
    for (const StandOption &option : stand.options)
        if (lf_entryFits(stand, option, soft, t) && !lf_touchesAdjacentStatic(stand, option)) ids.push_back(option.id);
    if (ids.empty()) return;
    if (ids.size() > 1) {
        // An aircraft already standing here keeps its place across fills.
        if (const StandOption *standing = lf_standingEntry(stand)) {
            // Only the front id is tried below, so moving the standing entry there is what selects
            // it; otherwise the shuffle makes the choice random.
            std::erase(ids, standing->id);
            ids.insert(ids.begin(), standing->id);
        } else {
            gf_shuffle(ids);
        }
    }
    const auto chosen = std::find_if(stand.options.begin(), stand.options.end(),
                                     [&](const StandOption &o) { return !o.refused && o.id == ids.front(); });
    if (chosen == stand.options.end()) return;
    // A stand gets one try per step. After a refusal it stays free, and the mark keeps the same
    // entry from coming up at the next offset, where another one can be chosen.
    if (lf_isRefused(stand, *chosen, hits, found)) {
        chosen->refused = true;
        return;
    }
    hits.push_back({chosen->airline, chosen->type, stand.sid, offset, chosen->registration, chosen->callsignA,
                    chosen->callsignB, lf_staysNextHalfHour(stand, *chosen, now)});
    // Marked before the next stand is looked at, so a neighbour is not filled in the same step.
    stand.markTaken();
}

} // namespace

bool gf_isAircraftOf(const ozk::AiAircraft &aircraft, const std::string &callsignA, const std::string &callsignB,
                     const std::string &registration) {
    const Names names = lf_namesOf(callsignA, callsignB);
    const ozk::AircraftIdentity &id = aircraft.identity;
    // Markers are stripped on both sides, so a static "ABC12*" and a live "ABC12_" are both
    // recognised by callsign "ABC12". One matching name or the registration is enough.
    return names.has(lf_staticName(id.callsign)) || names.shares(lf_namesOf(id.coupleCallsignA, id.coupleCallsignB)) ||
           lf_sameNonEmpty(registration, id.registration);
}

void Stand::markTaken() {
    taken = true;
    // Neighbours get adjacentTaken, not taken: they stay free, but lf_entryFits turns their
    // entries down. Ids without a stand are passed over.
    for (const std::int32_t id : adjacent)
        if (Stand *neighbour = gf_standBySid(id)) neighbour->adjacentTaken = true;
}

void lf_searchStands(ozk::SlotTime now, bool soft, std::int32_t offset, std::vector<ozk::StandHit> &hits,
                     const std::vector<ozk::StandHit> &found) {
    try {
        const ozk::SlotTime t = gf_slotBefore(now, offset);
        std::vector<std::int32_t> ids;
        ids.reserve(256);
        // The order of stands decides who gets an aircraft listed at several: the first stand
        // takes it, and the others then find it in hits and refuse their entry. After an exception
        // the hits and marks made so far remain.
        for (Stand &stand : stands)
            if (!stand.reservedForUser && !stand.taken) lf_fillStand(stand, now, soft, t, offset, ids, hits, found);
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("exception in lf_searchStands, day: {}, offset {}: {}", now.text(), offset, e.what()));
    }
}

void lf_searchForCoupledCsAroundThisTime(ozk::SlotTime now, ozk::LiveAircraft &aircraft) {
    try {
        const std::int32_t w = aircraft.category == ozk::AircraftCategory::Heavy ? 14 : 10;
        const std::int32_t h = now.halfHour();
        std::uint64_t window = 0;
        // The window is cut at the ends of the day and does not wrap into a neighbouring weekday:
        // with w = 10, half-hour 5 gives 0 to 15 and half-hour 40 gives 30 to 47.
        for (std::int32_t i = std::max(0, h - w); i <= std::min(h + w, 47); ++i)
            window |= gf_halfHourBit(i);
        std::string cs = aircraft.identity.callsign;
        if (!cs.empty() && cs.back() == '_') cs.pop_back();
        for (const Stand &stand : stands)
            for (const StandOption &o : stand.options) {
                // The first entry that passes wins. One without callsign B is no couple and is
                // skipped; the aircraft type is not compared. Without a match the couple callsigns
                // of the aircraft stay as they were.
                if (o.refused || o.weekday != now.weekday() || (o.halfHours & window) == 0 ||
                    o.airline != aircraft.identity.airline || o.callsignB.empty() ||
                    (o.callsignA != cs && o.callsignB != cs))
                    continue;
                aircraft.identity.coupleCallsignA = o.callsignA;
                aircraft.identity.coupleCallsignB = o.callsignB;
                if (LOG.get())
                    gf_logText(fmt::format("          [{} from couple \"{}:{}\" at stand {}]",
                                           aircraft.identity.callsign, o.callsignA, o.callsignB,
                                           gf_standText(stand.sid)));
                return;
            }
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("lf_searchForCoupledCsAroundThisTime {}", e.what()));
    }
}

bool gf_isExpectedAtStand(ozk::SlotTime t, std::int32_t sid, const ozk::AircraftIdentity &identity) {
    const Stand *stand = gf_standBySid(sid);
    if (stand == nullptr) return false;
    // The wider of the two fits counts, so a softFit of -1 has no effect. The cap of 47 keeps the
    // window below a full day, so it can touch one earlier weekday at most.
    const std::int32_t fit = std::min(std::max(realFit, softFit), 47);
    std::int32_t reach = -1;
    for (const StandOption &o : stand->options)
        if (!o.refused && gf_sameAirlineAndType(o, identity) && o.weekday == t.weekday() &&
            testRange(o, t.halfHour(), fit, reach))
            return true;
    if (reach == -1) return false;
    // The window reaches back into the previous weekday by reach half-hours.
    const std::int32_t previousDay = t.weekday() == 1 ? 7 : t.weekday() - 1;
    const std::int32_t previousReach = reach;
    std::int32_t unused = -1;
    // The earlier day is tested from its last half-hour, 47, backwards. What testRange reports
    // into unused is not followed any further.
    for (const StandOption &o : stand->options)
        if (!o.refused && gf_sameAirlineAndType(o, identity) && o.weekday == previousDay &&
            testRange(o, 47, previousReach, unused))
            return true;
    return false;
}

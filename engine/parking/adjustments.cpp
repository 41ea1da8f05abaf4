/*
 * Brings the aircraft parked at the park airport to the wanted number in one pass. Live parked
 * aircraft are counted first, then parked-traffic candidates are matched with the statics present,
 * a shortfall is filled from the history and a surplus is cut. The steps work through shared
 * lists: staticCandidates holds what is to be added, stayingStatics what remains and
 * staticRemovals what goes. Their order matters, because each step counts, sorts or trims what the
 * steps before it left in these lists. The listed removals are carried out last.
 */
#include "engine/parking/adjustments.h"

#include "core/log.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/parking/parked_traffic.h"
#include "engine/parking/parking_limits.h"
#include "engine/parking/static_fill.h"
#include "engine/parking/static_lists.h"
#include "engine/parking/static_removals.h"
#include "engine/parking/static_search.h"
#include "engine/removal.h"
#include "engine/stands/stand_options.h"
#include "liveries/dbase.h"
#include "run_state/busy.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/traffic_handover.h"
#include "traffic_service/credential.h"
#include "traffic_service/traffic_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace {

using Candidates = std::vector<ozk::StaticCandidate>;

bool lf_isInSim(const ozk::AiAircraft &a) {
    return a.state == ozk::LifecycleState::InSim;
}

// The candidate arrived after the static: its age is the smaller one, however many weeks back either
// arrival lies.
bool lf_arrivedAfter(const ozk::StaticCandidate &c, const ozk::AiAircraft &t) {
    // Both sides are ages in half-hours: a candidate with offset 4 arrived after a static aged 10.
    // Equal ages do not count as later, so the static wins a tie.
    return c.offset < gf_ageHalfHours(t.arrivalHalfHours);
}

// Does not look for an earlier entry of the same static. Callers that match it with a candidate
// erase that candidate too, so the pair is counted once.
void lf_addStayingStatic(const ozk::AiAircraft &t) {
    const ozk::AircraftIdentity &id = t.identity;
    stayingStatics.push_back({id.callsign, id.coupleCallsignA, id.coupleCallsignB, id.registration, id.airline, id.type,
                              t.arrivalHalfHours, t.standId, false});
}

// The callsign of the static is the candidate's callsign with "*".
bool lf_bearsCandidateCallsign(const ozk::StaticCandidate &c, const std::string &callsign, bool orB) {
    // An empty candidate callsign matches nothing. Callsign B is compared only with orB set.
    return (!c.callsignA.empty() && gf_equalsWithStar(c.callsignA, callsign)) ||
           (orB && !c.callsignB.empty() && gf_equalsWithStar(c.callsignB, callsign));
}

// Gives the first match in the list's current order, or end(). Erasing from staticCandidates
// invalidates the result, so callers erase last.
template <class Pred> Candidates::iterator lf_findCandidate(Pred pred) {
    return std::find_if(staticCandidates.begin(), staticCandidates.end(), pred);
}

// A candidate colliding with the static on the adjacent stand a: the later arrival keeps its place.
bool lf_checkAdjacentCandidate(ozk::AiAircraft &t, double halfSpan, std::int32_t a) {
    const Stand *neighbour = gf_standBySid(a);
    // False means that this stand settles nothing and the caller goes on; true means that the
    // static is already listed as staying or for removal.
    if (neighbour == nullptr) return false;
    const double distance = gf_distanceNm({t.standLat, t.standLon}, {neighbour->lat, neighbour->lon});
    // Two aircraft collide when their half spans together exceed the distance of the stands: 0.010
    // and 0.009 nm at 0.018 nm collide, at 0.019 nm or more they do not.
    const auto c = lf_findCandidate(
        [&](const ozk::StaticCandidate &k) { return k.sid == a && gf_halfSpanNm(k.type) + halfSpan > distance; });
    if (c == staticCandidates.end()) return false;
    if (lf_arrivedAfter(*c, t)) {
        lf_listRemoval(t);
    } else {
        lf_addStayingStatic(t);
        staticCandidates.erase(c);
    }
    return true;
}

// Decides on one history static by the first rule that applies: its couple is seen live, a
// candidate wants its stand, a candidate on an adjacent stand collides with it, or else the
// history of the stand.
void lf_checkHistoryStatic(ozk::AiAircraft &t, ozk::SlotTime slot) {
    if (t.fromParkedTraffic || !gf_inSimOrQueued(t)) return;
    const ozk::AircraftIdentity &id = t.identity;
    if (hasRtCredential && ((!id.coupleCallsignA.empty() && seenLiveCallsigns.contains(id.coupleCallsignA)) ||
                            (!id.coupleCallsignB.empty() && seenLiveCallsigns.contains(id.coupleCallsignB)))) {
        lf_listRemoval(t);
        return;
    }
    const auto c = lf_findCandidate([&](const ozk::StaticCandidate &k) { return k.sid == t.standId; });
    if (c != staticCandidates.end()) {
        // The candidate describes the aircraft that already stands here, so the static stays
        // whichever arrival is later and no second one is created.
        if (gf_sameAirlineAndType(*c, id) && lf_bearsCandidateCallsign(*c, id.callsign, true)) {
            lf_addStayingStatic(t);
            staticCandidates.erase(c);
        } else if (lf_arrivedAfter(*c, t)) {
            // The candidate remains in the list and takes over the stand once the static is gone.
            lf_listRemoval(t);
        } else {
            lf_addStayingStatic(t);
            staticCandidates.erase(c);
        }
        return;
    }
    // With an unknown stand the neighbours are skipped, but the history check below still decides.
    if (const Stand *stand = gf_standBySid(t.standId)) {
        const double halfSpan = gf_halfSpanNm(id.type);
        for (const std::int32_t a : stand->adjacent)
            if (lf_checkAdjacentCandidate(t, halfSpan, a)) return;
    }
    // No candidate contests the place, so the static stays only if the history expects this
    // aircraft here in the current slot.
    if (gf_isExpectedAtStand(slot, t.standId, id))
        lf_addStayingStatic(t);
    else
        lf_listRemoval(t);
}

// Staying statics with replace set go and come back on the same stand under callsign B.
void lf_applyCoupleChanges() {
    // The list is rebuilt rather than erased from while it is walked; entries that stay are moved
    // over in their order, which lf_cutToWanted relies on.
    std::vector<ozk::StayingStatic> kept;
    kept.reserve(stayingStatics.size());
    for (ozk::StayingStatic &u : stayingStatics) {
        if (!u.replace) {
            kept.push_back(std::move(u));
            continue;
        }
        // The age is taken from the old arrival, so the replacement keeps its rank in the sort.
        // One entry moves from the staying statics to the candidates, which leaves the total for
        // lf_cutToWanted unchanged.
        staticCandidates.push_back({0, gf_ageHalfHours(u.arrivalHalfHours), u.airline, u.type, u.sid, u.coupleCallsignA,
                                    u.coupleCallsignB, u.registration, false, false});
        staticRemovals.push_back({u.callsign, u.sid});
    }
    stayingStatics = std::move(kept);
}

void lf_sortCandidates(bool ascending) {
    std::sort(staticCandidates.begin(), staticCandidates.end(),
              [ascending](const ozk::StaticCandidate &a, const ozk::StaticCandidate &b) {
                  // Ascending puts the latest arrival first and the longest parked at the back.
                  // Candidates of equal age come in no defined order.
                  return ascending ? a.offset < b.offset : a.offset > b.offset;
              });
}

// Over the wanted number: the candidates parked longest go first, then the staying statics that arrived
// earliest, then (unless INITIAL_LOAD_ONLY) the live aircraft parked longest.
void lf_cutToWanted(std::int64_t wanted) {
    // With 10 live, 5 candidates, 8 staying and 12 wanted, n is 11: all 5 candidates and 6 staying
    // statics go, and no live aircraft. Zero or a negative n cuts nothing.
    std::int64_t n =
        static_cast<std::int64_t>(liveParkedList.size() + staticCandidates.size() + stayingStatics.size()) - wanted;
    // Needs the candidates sorted ascending, so that pop_back takes the one parked longest. They
    // do not exist in the simulator yet, so no removal is listed.
    for (; n > 0 && !staticCandidates.empty(); --n)
        staticCandidates.pop_back();
    // lf_checkHistoryStatics has sorted this list latest arrival first, so the earliest is at the
    // back. These aircraft exist, hence each also gets a removal entry.
    for (; n > 0 && !stayingStatics.empty(); --n) {
        staticRemovals.push_back({stayingStatics.back().callsign, stayingStatics.back().sid});
        stayingStatics.pop_back();
    }
    if (INITIAL_LOAD_ONLY.get()) return;
    for (; n > 0 && !liveParkedList.empty(); --n) {
        // A copy, because pop_back destroys the element that the search below still needs.
        const ozk::LiveParkedEntry entry = liveParkedList.back();
        liveParkedList.pop_back();
        const auto live = std::find_if(liveAircraft.begin(), liveAircraft.end(), [&](const ozk::LiveAircraft &l) {
            return l.standId == entry.standId && l.identity.callsign == entry.callsign &&
                   l.phase == ozk::FlightPhase::Parked && lf_isInSim(l);
        });
        if (live != liveAircraft.end()) gf_removeForParkLimit(*live);
    }
}

void lf_logCandidateCount() {
    const std::size_t n = staticCandidates.size();
    gf_logText(fmt::format("{} parking position{} from PT", n, n == 1 ? "" : "s"));
}

} // namespace

void lf_checkParkedStatic(bool removeHistoryStatics, ozk::AiAircraft &t) {
    if (!gf_inSimOrQueued(t)) return;
    const std::string &callsign = t.identity.callsign;
    if (t.fromParkedTraffic) {
        // The same aircraft is seen in the live traffic, so its static gives way before any
        // candidate is looked at.
        if (seenLiveKeys.contains(static_cast<std::uint32_t>(t.parkedTrafficKey))) {
            gf_removeReplacedStatic(t);
            return;
        }
        const std::string &registration = t.identity.registration;
        // A match by callsign or registration identifies the aircraft wherever it is parked. The
        // test for an empty registration keeps two aircraft without one from being taken for the
        // same.
        const auto c = lf_findCandidate([&](const ozk::StaticCandidate &k) {
            return lf_bearsCandidateCallsign(k, callsign, true) ||
                   (!k.registration.empty() && k.registration == registration);
        });
        // On the same stand the static stays and uses up the candidate. If the candidate names
        // another stand, the static goes and the candidate stays listed, so the aircraft comes
        // back there.
        if (c != staticCandidates.end() && c->sid == t.standId) {
            lf_addStayingStatic(t);
            staticCandidates.erase(c);
        } else {
            gf_removeReplacedStatic(t);
        }
        return;
    }
    // gf_adjustParking has already listed the history statics for removal in this case.
    if (removeHistoryStatics) return;
    const auto c = lf_findCandidate([&](const ozk::StaticCandidate &k) {
        return k.sid == t.standId || lf_bearsCandidateCallsign(k, callsign, false);
    });
    if (c == staticCandidates.end()) return;
    // A later candidate displaces the static unless callsign A, airline and type show that it is
    // the same aircraft.
    if (lf_arrivedAfter(*c, t) &&
        !(lf_bearsCandidateCallsign(*c, callsign, false) && gf_sameAirlineAndType(*c, t.identity))) {
        // This may take t out of the list of statics, so neither t nor the callsign reference is
        // used afterwards.
        gf_removeReplacedStatic(t);
        return;
    }
    // The static keeps its place but is not listed as staying here; that is left to
    // lf_checkHistoryStatics.
    staticCandidates.erase(c);
}

bool lf_checkCoupleSwitch(const StandOption &entry, const Stand &stand, ozk::StayingStatic &u, const std::string &name,
                          ozk::SlotTime slot) {
    // False means that the entry is not about this static and the caller tries the next one; true
    // ends the search, whether or not a switch is due.
    if (entry.refused || entry.weekday != slot.weekday() || entry.callsignA != name || !gf_sameAirlineAndType(entry, u))
        return false;
    // A step of -1 back is one half-hour ahead.
    const ozk::SlotTime next = gf_slotBefore(slot, -1);
    if (next.weekday() == slot.weekday()) {
        // Within the day the entry itself answers: if it covers half-hours 10 to 20 and the next
        // is 21, the bit is missing and the switch is due.
        u.replace = (entry.halfHours & gf_halfHourBit(next.halfHour())) == 0;
    } else {
        // After the last half-hour of the day another weekday's entries apply. Bit 0 is its first
        // half-hour: the static is replaced if no entry there has the same airline and type at
        // that time.
        u.replace = std::none_of(stand.options.begin(), stand.options.end(), [&](const StandOption &o) {
            return !o.refused && o.weekday == next.weekday() && gf_sameAirlineAndType(o, u) && (o.halfHours & 1u) != 0;
        });
    }
    return true;
}

void lf_checkHistoryStatics(ozk::SlotTime slot) {
    for (std::size_t i = 0; i < staticAircraft.size(); ++i)
        lf_checkHistoryStatic(staticAircraft[i], slot);
    // Latest arrival first: a strict order however far back the arrivals lie.
    std::sort(stayingStatics.begin(), stayingStatics.end(),
              [](const ozk::StayingStatic &a, const ozk::StayingStatic &b) {
                  return a.arrivalHalfHours > b.arrivalHalfHours;
              });
    for (ozk::StayingStatic &u : stayingStatics) {
        // Without a callsign B there is nothing to switch to, and a static that no longer bears
        // callsign A has switched already.
        if (u.coupleCallsignB.empty() || u.callsign.find(u.coupleCallsignA) == std::string::npos) continue;
        const Stand *stand = gf_standBySid(u.sid);
        if (stand == nullptr) continue;
        std::string name = u.callsign;
        // The history stores callsigns without the star: "ABC12*" is looked up as "ABC12".
        if (!name.empty() && name.back() == '*') name.pop_back();
        for (const StandOption &entry : stand->options)
            if (lf_checkCoupleSwitch(entry, *stand, u, name, slot)) break;
    }
}

bool gf_adjustParking(bool removeHistoryStatics) {
    const ozk::SlotTime slot = lf_logClock();
    lf_takeSeenLiveTraffic();
    gf_setBusy();
    gui.staticMark = false;
    gf_invalidateBand(bottomPanelRect);
    staticRemovals.clear();
    stayingStatics.clear();
    liveParkedList.clear();
    staticCandidates.clear();
    // The marks are worked out anew in each pass. This must come before lf_markUserStands and the
    // markTaken calls, whose marks it would wipe.
    for (Stand &stand : stands) {
        stand.taken = false;
        stand.reservedForUser = false;
        stand.adjacentTaken = false;
        for (StandOption &option : stand.options)
            option.refused = false;
    }
    lf_markUserStands();
    if (removeHistoryStatics)
        for (const ozk::AiAircraft &t : staticAircraft)
            if (!t.fromParkedTraffic && gf_inSimOrQueued(t)) lf_listRemoval(t);
    const std::int64_t wanted = lf_wantedParkedCount();
    const bool parkedTrafficOnly = gf_parkedTrafficOnly();
    if (hasRtCredential) {
        gf_listLiveParked();
        const auto parked = static_cast<std::int64_t>(liveParkedList.size());
        // With 25 parked and 20 wanted, 5 live aircraft leave. The list is then built again, so
        // that the counts and stand marks below do not include them.
        if (!parkedTrafficOnly && wanted >= 1 && parked > wanted) {
            gf_showMessage(fmt::format("Parking adjustments: {} more live ac than wanted", parked - wanted), true);
            gf_removeLongestParkedLive(parked - wanted);
            liveParkedList.clear();
            gf_listLiveParked();
        }
        // The aircraft kept out for the limit stand on their stands too: as many come back as the wanted
        // number leaves room for (all while only parked traffic is shown, which has no limit), and count as
        // parked.
        const auto listed = static_cast<std::int64_t>(liveParkedList.size());
        // With 20 wanted and 17 listed there is room for 3.
        gf_letBackKeptOut(parkedTrafficOnly ? std::numeric_limits<std::int64_t>::max() : wanted - listed);
    }
    // Comes after the return of the kept-out aircraft, so that their stands can be marked as well.
    for (const ozk::LiveParkedEntry &entry : liveParkedList)
        if (Stand *stand = gf_standBySid(entry.standId)) stand->markTaken();
    if (hasRtCredential) {
        if (gf_refreshParkedTraffic()) {
            lf_addParkedTraffic();
            // A check may withdraw a static still queued for creation from the list.
            gf_forEachStatic([&](ozk::AiAircraft &t) { lf_checkParkedStatic(removeHistoryStatics, t); });
            lf_logCandidateCount();
            if (parkedTrafficOnly) {
                gf_showMessage(fmt::format("ParkTraffic changes: {} to be removed, {} to be added",
                                           staticRemovals.size(), staticCandidates.size()),
                               true);
                // With only parked traffic shown the pass ends here: neither the history nor the
                // wanted number applies.
                lf_executeStaticRemovals();
                return true;
            }
        } else if (parkedTrafficOnly) {
            // Without parked traffic the other modes go on with the history alone.
            return false;
        }
    }
    const auto present =
        static_cast<std::int64_t>(liveParkedList.size() + staticCandidates.size() + stayingStatics.size());
    // The stands of the staying statics are marked before the fill, which must not offer them
    // again.
    for (const ozk::StayingStatic &u : stayingStatics)
        if (Stand *stand = gf_standBySid(u.sid)) stand->markTaken();
    // Only a shortfall is filled: 30 wanted and 22 present leave 8 to find.
    if (wanted - present > 0) lf_fillFromHistory(slot, wanted, present);
    // Runs after the fill, so that the history statics are also compared with the candidates it
    // added.
    lf_checkHistoryStatics(slot);
    lf_applyCoupleChanges();
    // The cut takes from the back and needs the longest parked there; afterwards the order is
    // turned round, with the longest parked first.
    lf_sortCandidates(true);
    lf_cutToWanted(wanted);
    lf_sortCandidates(false);
    gf_showMessage(fmt::format("Parking adjustments: {} to be removed, {} to be added\n", staticRemovals.size(),
                               staticCandidates.size()),
                   true);
    lf_executeStaticRemovals();
    return true;
}

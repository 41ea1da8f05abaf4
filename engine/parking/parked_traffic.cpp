/*
 * Chooses the aircraft that are to stand parked at the airport and leaves them in
 * staticCandidates, ordered for placement. lf_fillStaticParking runs the pass: it resets the stand
 * marks, marks the stands of the user and of live aircraft, gives parked-traffic records a stand
 * and, unless only parked traffic is wanted, tops the list up from the history and trims it. The
 * steps talk to each other through the stands' taken, reservedForUser and adjacentTaken marks, so
 * a step must run after those whose marks it reads. A static aircraft already on a record's stand
 * is settled by comparing ages.
 */
#include "engine/parking/parked_traffic.h"

#include "airports/stand_lookup.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/live/ground_phases.h"
#include "engine/parking/static_fill.h"
#include "engine/parking/static_lists.h"
#include "engine/parking/static_removals.h"
#include "engine/stands/stand_finder.h"
#include "engine/stands/stand_options.h"
#include "liveries/dbase.h"
#include "run_state/busy.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "traffic_service/credential.h"
#include "traffic_service/traffic_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double parkedStandRadiusNm = 0.05939524838012959; // 110 m

// exchange stores the value and hands back the old one in a single atomic step, so the panel is
// repainted only on a change.
void lf_setPanelAverage(std::atomic<float> &field, float value) {
    if (field.exchange(value) != value) gf_invalidateBand(bottomPanelRect);
}

// Latitude and longitude are copied under one lock, so they come from the same snapshot.
ozk::LatLon lf_userPosition() {
    std::lock_guard lock(userAcMutex);
    return {userAcSnapshot.latitude, userAcSnapshot.longitude};
}

// A candidate on a stand adjacent to the free stand whose wings would touch the record's aircraft.
bool lf_touchesAdjacentCandidate(const Stand &stand, const std::string &type) {
    for (const std::int32_t id : stand.adjacent) {
        // Only this pass's candidates are compared here; static and live aircraft on the
        // neighbouring stand are not looked at.
        const auto candidate = std::find_if(staticCandidates.begin(), staticCandidates.end(),
                                            [id](const ozk::StaticCandidate &c) { return c.sid == id; });
        const Stand *neighbour = gf_standBySid(id);
        if (candidate == staticCandidates.end() || neighbour == nullptr) continue;
        // Half spans of 0.010 and 0.012 nm touch when the stands are less than 0.022 nm apart; at
        // exactly that distance they do not.
        if (gf_distanceNm({stand.lat, stand.lon}, {neighbour->lat, neighbour->lon}) <
            gf_halfSpanNm(candidate->type) + gf_halfSpanNm(type))
            return true;
    }
    return false;
}

// One record of the parked traffic (skips as the rules say).
void lf_addParkedAircraft(ozk::ParkedTrafficRecord &record, std::int64_t wanted) {
    ozk::AircraftIdentity &identity = record.identity;
    // Stands held by live aircraft are not counted here; lf_fillStaticParking takes them into
    // account when it trims the list. With parked traffic only there is no upper limit.
    if (!gf_parkedTrafficOnly() && static_cast<std::int64_t>(staticCandidates.size()) >= wanted) return;
    if (seenLiveKeys.contains(static_cast<std::uint32_t>(record.key))) return;
    const std::string &callsign = identity.callsign;
    // A live callsign may carry a trailing "_", so both spellings are looked up. A record without
    // a callsign is unusable.
    if (callsign.empty() || seenLiveCallsigns.contains(callsign) || seenLiveCallsigns.contains(callsign + "_")) return;
    if (std::any_of(liveAircraft.begin(), liveAircraft.end(),
                    [&](const ozk::LiveAircraft &live) { return lf_isLiveTwinOfParked(record, live); }))
        return;
    bool cargo = false;
    if (!identity.registration.empty())
        if (const auto known = gf_lookupRegistration(identity.registration)) cargo = known->cargo;
    // identity refers into the record itself, so an airline filled in here stays in
    // trafficReader.parkedRecords. "PVT" stands in when the callsign yields none.
    if (identity.airline.empty() && !identity.airlineFromCallsign()) identity.airline = "PVT";
    // This aircraft only describes type, size and cargo role to the stand search; the candidate is
    // built from the record further down.
    ozk::AiAircraft aircraft(identity);
    aircraft.cargoOperator = cargo;
    aircraft.category = gf_sizeCategory(identity.type);
    aircraft.radiusNm = gf_halfSpanNm(identity.type);
    const ozk::LatLon position{record.lat, record.lon};
    const StandIterator found = gf_findFreeStand(position, aircraft, parkedStandRadiusNm, false);
    if (found == stands.end()) {
        gf_logIndented(fmt::format("[{:8}: {:8x} {:8} {:12} ===> could not find a stand for PT's {}]", record.standId,
                                   record.key, callsign, identity.registration, gf_latLonText(position)));
        return;
    }
    Stand &stand = *found;
    // taken covers stands held by live aircraft as well as those given to earlier records of this
    // pass, so the first record on a stand keeps it.
    if (stand.reservedForUser || stand.taken) return;
    // The adjacentTaken mark is the cheap test; spans and distances are worked out only when it is
    // set.
    if (stand.adjacentTaken && lf_touchesAdjacentCandidate(stand, identity.type)) return;
    // A static that does not conflict lets the search go on; the first one that does settles the
    // stand, either dropping the record or making way for it.
    for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
        const ParkedStandOutcome outcome = lf_resolveParkedStand(stand, record, staticAircraft[i]);
        if (outcome == ParkedStandOutcome::StaticStays) return;
        if (outcome == ParkedStandOutcome::Replaced) break;
    }
    // The record's slot, its age in half-hours, becomes the candidate's offset, by which the list
    // is later sorted and trimmed.
    staticCandidates.push_back({record.key, record.slot, identity.airline, identity.type, stand.sid, callsign, "",
                                identity.registration, true, true});
    stand.markTaken();
}

// The stands that live aircraft hold are taken; how many.
std::int64_t lf_markLiveHeldStands() {
    // Counts stands, not aircraft: a second live aircraft on a stand already marked adds nothing.
    std::int64_t held = 0;
    for (const ozk::LiveAircraft &live : liveAircraft) {
        if (!gf_holdsStand(live)) continue;
        Stand *stand = gf_standBySid(live.standId);
        if (stand == nullptr || stand->taken) continue;
        stand->markTaken();
        ++held;
    }
    return held;
}

} // namespace

bool gf_parkedTrafficOnly() {
    return hasRtCredential && RT_PARKTRAFFIC_ONLY.get();
}

void lf_takeSeenLiveTraffic() {
    // The sets are emptied even without a credential, so entries from an earlier pass cannot
    // filter this one.
    seenLiveCallsigns.clear();
    seenLiveKeys.clear();
    if (hasRtCredential) gf_takeSeenTraffic();
}

void lf_markUserStands() {
    const std::string reserved = userReservedStand.get();
    const std::string under = gf_nearestStandName(lf_userPosition());
    // Both names may be the same stand; marking it twice changes nothing.
    for (const std::string &name : {reserved, under}) {
        if (name.empty()) continue;
        const StandIterator stand = gf_findStandByName(name);
        if (stand == stands.end()) continue;
        stand->reservedForUser = true;
        // Its neighbours are kept free as beside a taken stand; the stand itself counts no parked aircraft.
        for (const std::int32_t id : stand->adjacent)
            if (Stand *neighbour = gf_standBySid(id)) neighbour->adjacentTaken = true;
    }
}

bool lf_isLiveTwinOfParked(const ozk::ParkedTrafficRecord &record, const ozk::LiveAircraft &live) {
    const std::string &callsign = record.identity.callsign;
    const std::string &registration = record.identity.registration;
    // Only the live side is tried with "_": record ABC12 matches live ABC12 and ABC12_. An empty
    // registration must not count, or two aircraft without one would pass as twins.
    return live.key == record.key || live.identity.callsign == callsign || live.identity.callsign == callsign + "_" ||
           (!registration.empty() && live.identity.registration == registration);
}

ParkedStandOutcome lf_resolveParkedStand(Stand &stand, const ozk::ParkedTrafficRecord &record, ozk::AiAircraft &t) {
    // A queued creation holds the stand just like an aircraft already in the simulator.
    const bool present = t.state == ozk::LifecycleState::InSim || t.state == ozk::LifecycleState::CreationQueued;
    if (!t.fromParkedTraffic || t.standId != stand.sid || !present) return ParkedStandOutcome::NoConflict;
    // gf_staticCallsign ends static callsigns with "*", so ABC12* on the stand is record ABC12
    // itself.
    if (t.identity.callsign == record.identity.callsign + "*") return ParkedStandOutcome::NoConflict;
    // The record's arrival at or after the static's: its age (the record's slot field) is not the larger.
    const std::int32_t staticAge = gf_ageHalfHours(t.arrivalHalfHours);
    // Ages are in half-hours and a tie goes to the record: record 4 against static 6 or 4 replaces
    // it, record 6 against static 4 leaves it.
    if (record.slot <= staticAge) {
        gf_removeReplacedStatic(t);
        return ParkedStandOutcome::Replaced;
    }
    // The trailing "*" is cut off because gf_staticCallsign adds it again when the candidate is
    // placed.
    std::string callsignA = t.identity.callsign;
    if (!callsignA.empty()) callsignA.pop_back();
    staticCandidates.push_back({t.parkedTrafficKey, staticAge, t.identity.airline, t.identity.type, stand.sid,
                                callsignA, "", t.identity.registration, true, true});
    // The stand stays with its static: a later record on it must not put the static on the list again.
    stand.markTaken();
    return ParkedStandOutcome::StaticStays;
}

void lf_addParkedTraffic() {
    // Called before the mode is tested because it also sets gui.maxPark, which has to be current
    // with parked traffic only too.
    const std::int64_t wanted = lf_wantedParkedCount();
    if (wanted <= 0 && !gf_parkedTrafficOnly()) return;
    for (ozk::ParkedTrafficRecord &record : trafficReader.parkedRecords)
        lf_addParkedAircraft(record, wanted);
}

void lf_fillStaticParking() {
    const ozk::SlotTime slot = lf_logClock();
    gf_showMessage("Making changes to airport parking parameters is disabled while static parking takes place ...",
                   false);
    staticCandidates.clear();
    liveParkedList.reserve(64);
    liveParkedList.clear();
    stayingStatics.reserve(256);
    stayingStatics.clear();
    staticRemovals.clear();
    // -1 differs even from the 0 shown for no aircraft, so the next average always counts as a
    // change and is painted.
    lf_setPanelAverage(gui.avgParkHoursLive, -1.0f);
    lf_setPanelAverage(gui.avgParkHoursStatic, -1.0f);
    gui.staticMark = false;
    gf_invalidateBand(bottomPanelRect);
    // Has to come before lf_addParkedTraffic, which drops records whose key or callsign is in
    // these sets.
    lf_takeSeenLiveTraffic();
    // The marks of the previous pass must go before the user's and the live aircraft's stands are
    // marked, or old ones would block free stands.
    for (Stand &stand : stands) {
        stand.taken = false;
        stand.reservedForUser = false;
        stand.adjacentTaken = false;
    }
    lf_markUserStands();
    // Marked before the parked traffic is added, so no record is given a stand that a live
    // aircraft holds.
    const std::int64_t liveHeld = lf_markLiveHeldStands();
    const bool parkedTrafficOnly = gf_parkedTrafficOnly();
    if (hasRtCredential) {
        gf_enableParkingControls();
        if (gf_refreshParkedTraffic()) lf_addParkedTraffic();
        if (!parkedTrafficOnly) {
            const std::size_t n = staticCandidates.size();
            gf_logText(fmt::format("{} parking position{} from PT", n, n == 1 ? "" : "s"));
        }
    }
    if (!parkedTrafficOnly) {
        // The live aircraft on their stands count among the parked aircraft.
        const auto present = static_cast<std::int64_t>(staticCandidates.size()) + liveHeld;
        const std::int64_t wanted = lf_wantedParkedCount();
        if (wanted - present > 0) lf_fillFromHistory(slot, wanted, present);
        // Smallest offset first, so that the trimming below drops the candidates with the largest
        // offsets.
        std::sort(staticCandidates.begin(), staticCandidates.end(),
                  [](const ozk::StaticCandidate &a, const ozk::StaticCandidate &b) { return a.offset < b.offset; });
        // With 20 wanted, 5 held live and 18 candidates, three are dropped and 15 stay. If live
        // aircraft alone reach the number, the list ends up empty.
        while (!staticCandidates.empty() && static_cast<std::int64_t>(staticCandidates.size()) + liveHeld > wanted)
            staticCandidates.pop_back();
    }
    // The statics that parked traffic replaced leave now.
    lf_executeStaticRemovals();
    const std::size_t count = staticCandidates.size();
    if (count == 0) {
        gf_logText("no parking positions found");
        gf_clearBusy();
        return;
    }
    // Share of all stands filled by candidates, live aircraft left out: 30 candidates on 120
    // stands give 25. Without stands the division is skipped.
    const long share = stands.empty() ? 0 : std::lround(static_cast<double>(count) * 100.0 / stands.size());
    if (parkedTrafficOnly)
        gf_logText(fmt::format("{} positions from RT parktraffic only\n", count));
    else
        gf_logText(fmt::format("{} positions ({}% vs wanted {}%, with Max fit={} hours)\n", count, share,
                               parking_percentage.get(), gf_numberText(MAX_FIT.get() * 0.5f + 0.5f)));
    // Largest offset first, because lf_placeNextStatic takes from the back: the smallest offset is
    // placed first.
    std::sort(staticCandidates.begin(), staticCandidates.end(),
              [](const ozk::StaticCandidate &a, const ozk::StaticCandidate &b) { return a.offset > b.offset; });
    gf_setBusy();
}

/*
 * Takes live aircraft through their time around a stand, from parked to rolling away and from
 * taxiing in to parked again. detectStandDeparture compares reports with the stand position and
 * releases the stand through leaveStand; pullOut and pushBack start the two ways out, and
 * finishPushBack ends the second. On the way in, standSearchOnTaxiIn calls approachStand, which
 * claims a stand, clears conflicting parked aircraft and replaces the track with a roll onto the
 * stand, and checkArrival then parks the aircraft or sends it back to taxiing. These steps share
 * phase, previousPhase, the copied stand fields and track, whose front is the point the present
 * segment starts from. The free functions settle who gives way when two live aircraft compete for
 * a stand or for adjacent ones.
 */
#include "engine/live/ground_phases.h"

#include "airports/airports_list.h"
#include "airports/stand_lookup.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/controls.h"
#include "engine/engine_state.h"
#include "engine/live/motion.h"
#include "engine/parking/parking_limits.h"
#include "engine/removal.h"
#include "engine/stands/stand_finder.h"
#include "engine/stands/stand_options.h"
#include "engine/stands/stand_taking.h"
#include "engine/stands/stand_text.h"
#include "liveries/dbase.h"
#include "platform/clock.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "simlink/sim_queues.h"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

using ozk::FlightPhase;
using ozk::LifecycleState;
using ozk::LiveAircraft;
using ozk::TrackPoint;
using std::numbers::pi;

namespace {

// The values are positional, so they depend on the member order of AcLights. Both pullOut and
// pushBack send this set.
constexpr AcLights leavingLights{1, 1, 0, 1, 0, 1, 0};

// The callers format their text before the setting is tested here, so an argument must be valid
// even with logging off.
void lf_logDetail(const std::string &line) {
    if (LOG.get()) gf_logText(line);
}

// Requiring InSim as well as Parked leaves out aircraft that are not yet created, being recreated
// or being removed, so the conflict rules below ignore those.
bool lf_parkedInSimOn(const LiveAircraft &o, std::int32_t sid) {
    return o.phase == FlightPhase::Parked && o.state == LifecycleState::InSim && o.standId == sid;
}

// An sid without a stand gives a default position, not an error, so a distance measured from it
// says nothing about the airport.
ozk::LatLon lf_standPosition(std::int32_t sid) {
    if (const Stand *stand = gf_standBySid(sid)) return {stand->lat, stand->lon};
    return {};
}

// Callsign without its last character (an empty one stays empty), and whether it ends with "_".
std::string lf_withoutLast(const std::string &callsign) {
    return callsign.empty() ? callsign : callsign.substr(0, callsign.size() - 1);
}
bool lf_endsWithUnderscore(const std::string &callsign) {
    return !callsign.empty() && callsign.back() == '_';
}

// A point of the push back or pull out: on the ground at push speed, nothing else reported.
TrackPoint lf_groundPoint(ozk::LatLon position, double speedKt, std::int64_t dueTick) {
    TrackPoint point;
    point.lat = position.lat;
    point.lon = position.lon;
    point.groundSpeedKt = speedKt;
    point.dueTick = gf_clampTick(dueTick);
    return point;
}

// Hours of travel times ticks per hour, rounded: 0.05 nm at 5 kt is 0.01 hour, a hundredth of
// ticksPerHour. The speed must not be zero.
std::int64_t lf_ticksAt(double distanceNm, double speedKt) {
    return std::llround(distanceNm / speedKt * static_cast<double>(ozk::ticksPerHour));
}

} // namespace

// While taxiing the stand is held by distance, measured from the aircraft's present position. In
// the other listed phases it is held however far the aircraft has moved, so a push back keeps its
// stand to the end.
bool gf_holdsStand(const LiveAircraft &o) {
    if (o.standId == 0) return false;
    switch (o.phase) {
    case FlightPhase::Parked:
    case FlightPhase::PushBack:
    case FlightPhase::PushBackDone:
    case FlightPhase::TaxiToStand:
        return true;
    case FlightPhase::Taxi:
        return gf_distanceNm({o.lat, o.lon}, {o.standLat, o.standLon}) <= ozk::nm85m;
    default:
        return false;
    }
}

// The order of the tests matters: equal callsigns first, then one being the other without its last
// character, then a trailing underscore, and only then two unrelated callsigns. ok is only ever
// cleared, so the caller sets it to true beforehand. The return value says that a parked aircraft
// was found, not that the newcomer may be placed.
bool lf_standConflictAtPlacement(bool &ok, std::int32_t sid, const std::string &callsign, LiveAircraft &o) {
    if (!lf_parkedInSimOn(o, sid)) return false;
    const std::string &c = o.identity.callsign;
    const std::string &k = callsign;
    const std::string stand = gf_standText(sid);
    if (c == k) {
        lf_logDetail(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", stand, c, k));
        gf_removeAct(o);
    } else if (c == lf_withoutLast(k)) {
        // Parked ABC12 against newcomer ABC123: dropping the newcomer's last character gives the
        // parked callsign, so the newcomer is refused. The reverse case, parked ABC12_ and
        // newcomer ABC12, removes the parked one in the next branch.
        lf_logDetail(fmt::format("{:8}: {:8} ghost {} wants it, but don't do it ... ", stand, c, k));
        ok = false;
    } else if (k == lf_withoutLast(c)) {
        lf_logDetail(fmt::format("{:8}: {:8} ghost, replace by {}", stand, c, k));
        gf_removeAct(o);
    } else if (lf_endsWithUnderscore(c) && !lf_endsWithUnderscore(k)) {
        lf_logDetail(fmt::format("{:8}: {:8} ghost, replace by {}", stand, c, k));
        gf_removeAct(o);
    } else if (lf_endsWithUnderscore(k) && !lf_endsWithUnderscore(c)) {
        lf_logDetail(fmt::format("{:8}: {:8} ghost {} wants it, refused ", stand, c, k));
        ok = false;
    } else if (o.seenAtStand) {
        // seenAtStand is set by detectStandDeparture, so an aircraft with a report checked against
        // its stand keeps its place, while one without such a report yields to the newcomer in the
        // last branch.
        lf_logDetail(fmt::format("{:8}: {:8} other live {} wants it? {} ", stand, c, k, gf_clockStamp()));
        ok = false;
    } else {
        lf_logDetail(fmt::format("{:8}: {:8} removed because of new {}", stand, c, k));
        gf_removeAct(o);
    }
    return true;
}

bool lf_adjacentBlocksPlacement(std::int32_t adjacentSid, const LiveAircraft &newcomer, const Stand &stand, bool &ok,
                                const LiveAircraft &o) {
    if (!lf_parkedInSimOn(o, adjacentSid) || o.identity.callsign == newcomer.identity.callsign) return false;
    const double d = gf_distanceNm({stand.lat, stand.lon}, lf_standPosition(adjacentSid));
    const std::string adjacent = gf_standText(adjacentSid);
    // The stand distance stands in for the distance of the aircraft. Half spans of 18 m and 17 m
    // on stands 32 m apart overlap (35 > 32) and block the newcomer; at exactly 35 m they fit.
    if (gf_halfSpanNm(newcomer.identity.type) + gf_halfSpanNm(o.identity.type) > d) {
        ok = false;
        lf_logDetail(fmt::format("{:8}: {:8} at adjacent and colliding, {} blocks live {} parking", adjacent,
                                 o.identity.callsign, stand.parkposId, newcomer.identity.callsign));
        return true;
    }
    lf_logDetail(fmt::format("{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, "
                             "but wingspans fit {}",
                             adjacent, o.identity.callsign, newcomer.identity.callsign, stand.parkposId,
                             gf_clockStamp()));
    return false;
}

// The true result lets approachStand stop its search at the first aircraft removed.
bool lf_removeLiveOnStand(const Stand &stand, LiveAircraft &o) {
    if (!lf_parkedInSimOn(o, stand.sid)) return false;
    lf_logDetail(fmt::format("{:8}: {:8} removed {}", stand.parkposId, o.identity.callsign, gf_clockStamp()));
    gf_removeAct(o);
    return true;
}

// The same span test as at placement, but here the parked aircraft loses. There is no result,
// because several neighbours may have to go and the caller goes through the whole list.
void lf_removeAdjacentOverlap(std::int32_t adjacentSid, const LiveAircraft &arriving, const Stand &stand,
                              LiveAircraft &o) {
    if (!lf_parkedInSimOn(o, adjacentSid)) return;
    const double d = gf_distanceNm({stand.lat, stand.lon}, lf_standPosition(adjacentSid));
    const std::string adjacent = gf_standText(adjacentSid);
    if (gf_halfSpanNm(arriving.identity.type) + gf_halfSpanNm(o.identity.type) > d) {
        lf_logDetail(fmt::format("{:8}: {:8} removed by adjacent parking {} {}", adjacent, o.identity.callsign,
                                 arriving.identity.callsign, gf_utcClockText()));
        gf_removeAct(o);
    } else {
        lf_logDetail(fmt::format("{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is "
                                 "parking, but wingspans fit",
                                 adjacent, o.identity.callsign, arriving.identity.callsign, stand.parkposId));
    }
}

namespace ozk {

// Small shifts in the reports must not count as leaving, so a departure near the stand needs
// either several outward moves or one large one. The result is false while the aircraft still
// counts as standing and also after it was removed for being too far away.
bool LiveAircraft::detectStandDeparture(TrackPoint &n) {
    seenAtStand = true;
    const double d = gf_distanceNm({standLat, standLon}, gf_pointPosition(n));
    // An aircraft that came in by TaxiToStand gets 170 m instead of 85 m, as its reports may still
    // trail behind the stand it was given.
    const double nearLimit = previousPhase == FlightPhase::TaxiToStand ? 2 * nm85m : nm85m;
    bool departs = false;
    if (d <= nearLimit) {
        parkedAt = gf_wallTime100ns();
        // Zero means that no distance has been taken yet; checkArrival sets it. This report then
        // becomes the baseline. A report exactly on the stand leaves the value at zero, so the
        // next one is the baseline again.
        if (lastStandDistanceNm == 0) {
            firstStandDistanceNm = d;
            lastStandDistanceNm = d;
            departureMoves = 0;
            leavingStand = false;
            return false;
        }
        // Only a step of 3 m beyond the last counted distance counts, and the first one keeps its
        // report as departureStart. With a radius of 20 m and a baseline of 5 m, reports at 9, 13
        // and 17 m make three moves and 12 m in all, at least half the radius, so the aircraft
        // departs. A single jump to 26 m departs at once, as 21 m exceeds the radius.
        if (d >= lastStandDistanceNm + nm3m) {
            if (++departureMoves == 1) departureStart = n;
            lastStandDistanceNm = d;
            const double moved = d - firstStandDistanceNm;
            departs = (departureMoves >= 3 && moved >= 0.5 * radiusNm) || moved > radiusNm;
        } else if (d <= lastStandDistanceNm - nm3m) {
            // Coming 3 m nearer starts the count over, but the last counted distance stays, so the
            // next move counts only 3 m beyond that one.
            departureMoves = 0;
        }
        if (!departs) {
            leavingStand = false;
            return false;
        }
    } else if (phase == FlightPhase::TaxiToStand) {
        // It has moved too far from the stand it was rolling to, so it taxis on by its reports and
        // does not count as departing.
        previousPhase = FlightPhase::TaxiToStand;
        phase = FlightPhase::Taxi;
        n.stationary = false;
        return true;
    } else if (d > nm200m) {
        // The report belongs elsewhere.
        if (state != LifecycleState::InSim) return true;
        gf_removeAct(*this);
        return false;
    }
    n.stationary = false;
    leavingStand = true;
    // With previousPhase at Parked, leaveStand is skipped, so the stand is not released and
    // learned from again here.
    if (previousPhase == FlightPhase::Parked) return true;
    leaveStand();
    setPhase(FlightPhase::Parked);
    return true;
}

// Ends the parked wait, learns the departure and frees the stand. standId and the stand position
// stay set, because the pull out, the push back and gf_holdsStand still use them.
void LiveAircraft::leaveStand() {
    if (extrapolationsLeft > 0) {
        if (phase == FlightPhase::Parked) {
            if (landed) {
                // For a front point due seven days after the aircraft parked, t is the number of
                // ticks it has stood. This must be read before the due tick is overwritten below.
                // With t at 120000 a Large aircraft counts as towed (limit 150000), a Buzjets one
                // does not (limit 90000).
                const std::int64_t t = std::int64_t{gf_tickNow()} + sevenDaysTicks - track.front().dueTick;
                towed = (category == AircraftCategory::Heavy && t < 360000) ||
                        (category == AircraftCategory::Large && t < 150000) ||
                        (category == AircraftCategory::Buzjets && t < 90000);
                landed = false;
            }
            // The parked point becomes due on the next tick, so the long wait ends and the segment
            // can begin.
            track.front().dueTick = gf_clampTick(std::int64_t{gf_tickNow()} + 1);
        }
        extrapolationsLeft = 0;
        widenWindow();
    }
    // A visit is learned only where operator and stand agree on cargo, so a mismatch does not
    // become an option for the stand. The slot is noted only if the option was added.
    if (!identity.airline.empty() && cargoOperator == standCargo) {
        const SlotTime now = slotNow.load();
        if (gf_addRealOption(standId, *this, true, now, true)) gf_setLastLearnedSlot(key, now.halfHour());
    }
    if (Stand *stand = gf_standBySid(standId)) stand->occupiedByLive = false;
}

void LiveAircraft::pullOut() {
    leavingStand = false;
    extrapolationsLeft = 0;
    // The end lies two aircraft radii ahead of the stand along its heading. The distance is handed
    // over in feet, hence the factor.
    const LatLon end = gf_destinationPoint({standLat, standLon}, standHeading, 2 * radiusNm * feetPerNm);
    track.front().groundSpeedKt = pushSpeedKt;
    const TrackPoint e =
        lf_groundPoint(end, pushSpeedKt, gf_tickNow() + lf_ticksAt(gf_distanceNm({lat, lon}, end), pushSpeedKt));
    // Only the present start point is kept, so the track is exactly this start and the end point,
    // and reports queued before are dropped.
    track.resize(1);
    track.push_back(e);
    setPhase(FlightPhase::Taxi);
    segmentCourse = heading;
    gf_queueLights(objectId, leavingLights);
    gf_queueEngineStart(objectId);
    gf_setThrottle(*this, 0);
    gf_setFlaps(*this, 1);
    lf_logDetail(fmt::format("{:8}: {:8} pull out {}", gf_standText(standId), identity.callsign, gf_clockStamp()));
}

void LiveAircraft::pushBack() {
    // Pushed back tail first along the way its reports show (follow.cpp), until they stop or lead ahead of
    // the nose.
    extrapolationsLeft = 0;
    segmentCourse = heading;
    gf_queueLights(objectId, leavingLights);
    setPhase(FlightPhase::PushBack);
    lf_logDetail(fmt::format("{:8}: {:8} push back {}", gf_standText(standId), identity.callsign, gf_clockStamp()));
}

// Needs at least two track points. With a push speed of 4 kt, the next point may be reported at up
// to 8 kt. With the tail towards 270 degrees, a course of 300 is still a push (30 off), while 200
// ends it (70 off).
bool LiveAircraft::pushBackGoesOn() const {
    // Within this of the tail's direction, and at no more than twice the push speed, the way is pushed.
    constexpr double pushedOffTailRad = pi / 3;
    const TrackPoint &next = track[1];
    if (next.stationary || next.groundSpeedKt > 2 * pushSpeedKt) return false;
    const double course = gf_initialCourse(gf_pointPosition(track[0]), gf_pointPosition(next));
    return std::abs(gf_courseDifference(course, travelDirection())) < pushedOffTailRad;
}

void LiveAircraft::finishPushBack() {
    // It stops to let the tug go before it rolls on: where its reports roll on at once, it stands a moment.
    constexpr std::int64_t tugLeavesTicks = 200;
    // A next point that is stationary already provides the pause. Otherwise a copy of the start
    // point with zero speed goes in between, so track must hold two points here too.
    if (!track[1].stationary) {
        TrackPoint stop = track[0];
        stop.groundSpeedKt = 0;
        stop.stationary = true;
        stop.dueTick = gf_clampTick(std::int64_t{gf_tickNow()} + tugLeavesTicks);
        track.insert(track.begin() + 1, stop);
    }
    speedMps = 0;
    segmentCourse = heading;
    gf_queueEngineStart(objectId);
    gf_setThrottle(*this, 0);
    gf_setFlaps(*this, 1);
    setPhase(FlightPhase::PushBackDone);
    extrapolationsLeft = 0;
    leavingStand = false;
}

void LiveAircraft::standSearchOnTaxiIn() {
    // Such an aircraft has just left a stand and is on its way out, so it must not be given one
    // again. A towed aircraft is the exception, since it moves from one stand to another.
    if (!towed && (previousPhase == FlightPhase::Parked || previousPhase == FlightPhase::PushBack ||
                   previousPhase == FlightPhase::PushBackDone))
        return;
    // With extrapolations left, the wide search is used only after a landing. Otherwise the
    // aircraft must be nearly stopped and within 35 m of its last point, and the narrow search
    // applies.
    if (extrapolationsLeft > 0) {
        approachStand(landed);
    } else if (track[1].groundSpeedKt <= 5 && gf_distanceNm({lat, lon}, gf_pointPosition(track.back())) <= nm35m) {
        approachStand(false);
    }
}

bool LiveAircraft::approachStand(bool wide) {
    const LatLon p = gf_pointPosition(track.back());
    // Each last point is searched once. The position is stored before the search, so a failed or
    // refused attempt is not repeated until a point at another place arrives.
    if (p.lat == lastStandSearchLat && p.lon == lastStandSearchLon) return false;
    lastStandSearchLat = p.lat;
    lastStandSearchLon = p.lon;
    const StandIterator found = gf_findFreeStand(p, *this, wide ? nm55m : nm20m, wide);
    if (found == stands.end()) return false;
    Stand &s = *found;
    LatLon user;
    {
        // The lock covers only the copy of the user's position; the nearest stand is looked up
        // after it is released.
        const std::lock_guard lock(userAcMutex);
        user = {userAcState.latitude, userAcState.longitude};
    }
    // Neither the stand the user reserved nor the one nearest to the user is taken. This is tested
    // before anything is removed, so a refusal leaves the parked aircraft alone.
    const std::string reserved = userReservedStand.get();
    if ((!reserved.empty() && reserved == s.parkposId) || s.parkposId == gf_nearestStandName(user)) return false;
    for (LiveAircraft &o : liveAircraft)
        if (lf_removeLiveOnStand(s, o)) break;
    for (const std::int32_t j : s.adjacent)
        for (LiveAircraft &o : liveAircraft)
            lf_removeAdjacentOverlap(j, *this, s, o);
    // The stand's values are copied into the aircraft, so later steps such as checkArrival measure
    // against the copy without looking the stand up.
    gf_takeStand(*this, s);
    standLat = s.lat;
    standLon = s.lon;
    standHeading = s.heading;
    standId = s.sid;
    standCargo = s.cargo;
    track.resize(1);
    // A curve of the segment just set up leads to the old stop point: the aircraft rolls onto its stand
    // instead.
    clearGroundCurve();
    setPhase(FlightPhase::TaxiToStand);
    addStandApproachPoints({s.lat, s.lon}, s.heading);
    return true;
}

// Expects the track cut down to its start point, so that b is also the front. It adds the point
// where the roll ends and a standing point 50 ticks later.
void LiveAircraft::addStandApproachPoints(LatLon p, double standHeadingRad) {
    TrackPoint &b = track.back();
    b.groundSpeedKt = pushSpeedKt;
    TrackPoint e;
    e.lat = p.lat;
    e.lon = p.lon;
    e.bank = bank;
    e.altitudeFt = altitudeFt;
    e.groundSpeedKt = pushSpeedKt;
    e.trueAirspeedKt = pushSpeedKt;
    e.trackDeg = standHeadingRad * radToDeg;
    // The roll lasts until the aircraft stands on the stand at its heading, along a curve or turning in
    // place.
    setUpStandCurve();
    // Read after setUpStandCurve, since the roll may follow that curve. With 640 ticks the two
    // points are due 640 and 690 after the front. With none, the first is already stationary and
    // they are due after 100 and 150.
    const std::int64_t rollTicks = standRollTicks();
    e.stationary = rollTicks == 0;
    e.headingUsable = track.front().headingUsable;
    const std::int64_t roll = std::max<std::int64_t>(rollTicks, 100);
    e.dueTick = gf_clampTick(std::int64_t{track.front().dueTick} + roll);
    TrackPoint standing = e;
    standing.groundSpeedKt = 0;
    standing.trueAirspeedKt = 0;
    standing.stationary = true;
    standing.dueTick = gf_clampTick(std::int64_t{track.front().dueTick} + roll + 50);
    track.push_back(e);
    track.push_back(standing);
    segmentCourse = standHeadingRad;
    endDeadReckoning();
}

void LiveAircraft::checkArrival() {
    // Further than 2 m from the stand the roll did not end on it, so nothing below is done and the
    // aircraft taxis again.
    if (gf_distanceNm({lat, lon}, {standLat, standLon}) > nm2m) {
        setPhase(FlightPhase::Taxi);
        return;
    }
    setPhase(FlightPhase::Parked);
    if (Stand *stand = gf_standBySid(standId)) stand->occupiedByLive = true;
    gf_setArrival(*this, 0);
    if (towed) lf_logDetail(fmt::format("          towed aircraft {} parks", identity.label()));
    track.front().stationary = true;
    parkedAt = gf_wallTime100ns();
    parkedSince = parkedAt;
    // Zero makes the next report the new baseline in detectStandDeparture, so distances from an
    // earlier stand cannot count as a departure.
    lastStandDistanceNm = 0;
    departureMoves = 0;
    learnCargoStand();
    gf_shutDownParked(*this);
    lf_logDetail(
        fmt::format("{:8}: {:8} arrived at stand {}", gf_standText(standId), identity.callsign, gf_clockStamp()));
    recentLiveKeys.push_back(key);
    if (!identity.airline.empty() && cargoOperator == standCargo &&
        gf_addRealOption(standId, *this, false, arrival, false))
        gf_setLastLearnedSlot(key, arrival.halfHour());
    // Whatever was learned, one more aircraft is parked.
    gf_enforceMaxPark(0);
}

// Learning goes one way: a cargo operator turns an ordinary stand into a cargo stand, but another
// operator on a cargo stand changes nothing.
void LiveAircraft::learnCargoStand() {
    if (standCargo || !cargoOperator) return;
    Stand *stand = gf_standBySid(standId);
    if (stand == nullptr) return;
    stand->cargo = true;
    stand->cargoChange = true;
    gf_logMarked(fmt::format("{} stand: {}, cargo attribute set to true, {} parked here", parkAirport.code,
                             stand->parkposId, identity.label()));
    gf_countLearnedChange();
}

} // namespace ozk

/*
 * Takes each live aircraft that is not yet in the simulator from its first reports to the creation
 * queue. An admission step run each tick lets it wait, marks it for removal, or completes its
 * identity and passes it on to preparation, which finds a livery, chooses the first phase, may put
 * it on a stand, and sets position and attitude. Waiting costs the oldest track point, so a
 * delayed aircraft starts farther along its reports. The remove flag only marks an aircraft here;
 * the erasing is done elsewhere. The limit on live aircraft and the removal of ghosts work on the
 * same shared list, liveAircraft.
 */
#include "engine/live/admission.h"

#include "airports/airports_list.h"
#include "airports/parking_file.h"
#include "airports/stand_lookup.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_state.h"
#include "engine/live/categories.h"
#include "engine/live/ground_phases.h"
#include "engine/live/motion.h"
#include "engine/parking/parking_limits.h"
#include "engine/removal.h"
#include "engine/stands/stand_finder.h"
#include "engine/stands/stand_options.h"
#include "engine/stands/stand_taking.h"
#include "engine/stands/stand_text.h"
#include "liveries/dbase.h"
#include "liveries/matcher.h"
#include "platform/clock.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using ozk::FlightPhase;
using ozk::LifecycleState;
using ozk::LiveAircraft;
using ozk::TrackPoint;

namespace {

// Compared with ground speeds in knots, not with a distance.
constexpr double nm8kt = 8;
constexpr double nm150m = 0.08099352051835854;
constexpr double nm500m = 500.0 / 1852.0;
constexpr double placementRangeNm = 5;
// The test is "more than", so a new aircraft still goes on with exactly 10 queued and waits from
// 11.
constexpr std::size_t maxQueuedLiveCreations = 10;
// How long past its due tick the only report of a new aircraft waits for the next one.
constexpr std::int64_t singleReportWaitTicks = 3000;
// Handled like an empty callsign. It is eight characters long, so the length check alone would let
// it through.
constexpr const char *noCallsign = "@@@@@@@@";

// Returns a copy, so callers work out distances from one consistent set of values without holding
// the mutex.
UserAcState lf_userSnapshot() {
    const std::lock_guard lock(userAcMutex);
    return userAcSnapshot;
}

bool lf_endsWithUnderscore(const std::string &callsign) {
    return !callsign.empty() && callsign.back() == '_';
}

// Waiting: the oldest point goes and the admission is tried again at the next tick.
void lf_wait(LiveAircraft &a) {
    // Needs a non-empty track. Admission calls it with at least two points, so one is left, and
    // the single-report rule then applies until another report arrives.
    a.track.pop_front();
}

// True while the track spans a take-off or a touch-down. With points air, air, ground, ground, two
// waits drop the airborne ones and the aircraft can then start on the ground.
bool lf_mixesAirAndGround(const LiveAircraft &a) {
    const bool anyAirborne =
        std::any_of(a.track.begin(), a.track.end(), [](const TrackPoint &p) { return p.airborne; });
    const bool anyGround = std::any_of(a.track.begin(), a.track.end(), [](const TrackPoint &p) { return !p.airborne; });
    return anyAirborne && anyGround;
}

// Live aircraft in the simulator and on their way there: queued for creation, handed to the simulator, or
// created and settling for their first 200 ticks. MAX_LIVE bounds them all.
std::size_t lf_liveInSimOrComing() {
    return static_cast<std::size_t>(std::count_if(liveAircraft.begin(), liveAircraft.end(), [](const LiveAircraft &a) {
        return a.state == LifecycleState::InSim || a.state == LifecycleState::CreationQueued;
    }));
}

// The user's path holds the aircraft back; true when it waits.
bool lf_heldBackByUser(LiveAircraft &a) {
    // heldForUser keeps the decision between ticks. It is set below only while the user is
    // airborne, and is cleared when the aircraft is queued for creation.
    const TrackPoint &front = a.track.front();
    const UserAcState user = lf_userSnapshot();
    const ozk::LatLon userPosition{user.latitude, user.longitude};
    const double d = gf_distanceNm(userPosition, gf_pointPosition(front));
    if (userOnGround.load()) {
        // An aircraft held during the user's flight stays held after the landing while the user
        // rolls faster than 8 kt, or while its own ground point moves faster than 8 kt or lies
        // within 500 m. This applies whatever COLLISION_USER_GND says.
        if (a.heldForUser &&
            (user.groundSpeed > nm8kt || (!front.airborne && (front.groundSpeedKt > nm8kt || d <= nm500m))))
            return true;
        return COLLISION_USER_GND.get() && !front.airborne && d < nm150m;
    }
    if (!COLLISION_USER_AIR.get()) return false;
    // An airborne aircraft is tested afresh at each try, whereas one on the ground, once held,
    // stays held for as long as the user is in the air and the setting is on.
    if (front.airborne) {
        if (!a.onUserCollisionPath()) return false;
        a.heldForUser = true;
        return true;
    }
    if (a.heldForUser) return true;
    const double off = gf_courseDifference(gf_initialCourse(userPosition, gf_pointPosition(front)), user.heading);
    // The sine gives the distance sideways from the line of the user's heading. At 1 nm, 0.08 rad
    // off is about 486 ft and holds the aircraft; 0.09 rad is about 546 ft and does not.
    if (d <= 1.5 && user.altitudeAgl < 1000 && std::sin(std::abs(off)) * d * ozk::feetPerNm <= 500) {
        a.heldForUser = true;
        return true;
    }
    return false;
}

// The stand the new aircraft starts on, or the phase it starts in otherwise; false when it waits or goes.
bool lf_placeOnStand(LiveAircraft &a) {
    // Reads track[1], so the track must hold two points; lf_admitLiveAircraft has made sure of
    // that. On false, either a point was dropped and the phase is still New, so placement is tried
    // again, or the remove flag is set.
    TrackPoint &front = a.track.front();
    ozk::LatLon search = gf_pointPosition(front);
    if (!front.stationary) {
        // An aircraft about to stop is matched to a stand by where its reports end, not by where
        // it still rolls: the next point must be at 5 kt or less and the last one close by.
        if (a.track[1].groundSpeedKt <= 5 && gf_distanceNm(gf_pointPosition(a.track.back()), search) <= ozk::nm35m) {
            search = gf_pointPosition(a.track.back());
        } else {
            a.phase = FlightPhase::Taxi;
            return true;
        }
    }
    const StandIterator found = gf_findFreeStand(search, a, ozk::nm55m, front.stationary);
    if (found == stands.end()) {
        // A standing aircraft without a free stand waits for later reports, while a moving one can
        // start as taxi traffic.
        if (a.track[1].stationary) {
            lf_wait(a);
            return false;
        }
        a.phase = FlightPhase::Taxi;
        return true;
    }
    Stand &s = *found;
    ozk::LatLon user;
    {
        const std::lock_guard lock(userAcMutex);
        user = {userAcSnapshot.latitude, userAcSnapshot.longitude};
    }
    const std::string reserved = userReservedStand.get();
    // The stand the user has reserved, and the one nearest to the user, are not given to live
    // traffic.
    if ((!reserved.empty() && reserved == s.parkposId) || s.parkposId == gf_nearestStandName(user)) {
        a.removeFlag = true;
        return false;
    }
    // Both checks share ok. A break ends only the inner loop, so the outer one tests ok as well
    // and stops at the first conflict.
    bool ok = true;
    for (LiveAircraft &o : liveAircraft)
        if (lf_standConflictAtPlacement(ok, s.sid, a.identity.callsign, o)) break;
    for (std::size_t i = 0; ok && i < s.adjacent.size(); ++i)
        for (const LiveAircraft &o : liveAircraft)
            if (lf_adjacentBlocksPlacement(s.adjacent[i], a, s, ok, o)) break;
    if (!ok) {
        a.removeFlag = true;
        return false;
    }
    gf_takeStand(a, s);
    a.standLat = s.lat;
    a.standLon = s.lon;
    a.standHeading = s.heading;
    a.standId = s.sid;
    a.standCargo = s.cargo;
    a.phase = FlightPhase::Parked;
    s.occupiedByLive = true;
    a.parkedAt = gf_wallTime100ns();
    a.parkedSince = gf_parkedSinceOnStand(a);
    a.lastStandDistanceNm = 0;
    a.departureMoves = 0;
    a.learnCargoStand();
    // One that leaves keeps its reports: its first ground segment pushes it back or pulls it out toward them.
    if (!a.leavingStand) a.track.resize(1);
    // The reported position is replaced by the stand's, because gf_takeFrontPosition later copies
    // this point into the aircraft. Stand headings are in radians, tracks in degrees.
    TrackPoint &parked = a.track.front();
    parked.stationary = true;
    parked.groundSpeedKt = 0;
    parked.lat = s.lat;
    parked.lon = s.lon;
    parked.trackDeg = s.heading * ozk::radToDeg;
    if (a.leavingStand) {
        // A departure is no parked aircraft: the limit does not count it.
        a.leaveStand();
        return true;
    }
    const ozk::SlotTime now = slotNow.load();
    if (gf_addRealOption(a.standId, a, false, now, false)) gf_setLastLearnedSlot(a.key, now.halfHour());
    gf_enforceMaxPark(1);
    return true;
}

} // namespace

// Without a registration the key is only airline and type, so one failed match then bars every
// unregistered aircraft of that pair.
std::string gf_noMatchKey(const ozk::AircraftIdentity &identity) {
    std::string key = identity.airlineTypeText();
    if (!identity.registration.empty()) key += " " + identity.registration;
    return key;
}

void lf_admitLiveAircraft(LiveAircraft &a) {
    if (a.track.empty()) {
        a.removeFlag = true;
        return;
    }
    const TrackPoint &front = a.track.front();
    // Ticks are 10 ms, so an aircraft moving on the ground is admitted 3 s ahead of its due tick
    // and others 1 s ahead. With a due tick of 5000 that is from 4700 or 4900. The signed 64-bit
    // sum lets a small due tick go below zero instead of wrapping.
    const std::int64_t lead = front.airborne || front.groundSpeedKt == 0 ? 100 : 300;
    if (std::int64_t{gf_tickNow()} < std::int64_t{front.dueTick} - lead) return;
    ozk::AircraftIdentity &identity = a.identity;
    if (a.track.size() == 1) {
        // One report is no track to fly yet: the aircraft waits for its next report, for a while.
        if (std::int64_t{gf_tickNow()} > std::int64_t{front.dueTick} + singleReportWaitTicks) a.removeFlag = true;
        return;
    }
    // Callsigns that gf_removeGhostOf has already removed as ghosts are refused here, before any
    // further work.
    if (lf_endsWithUnderscore(identity.callsign) &&
        std::find(ghostCallsigns.begin(), ghostCallsigns.end(), identity.callsign) != ghostCallsigns.end()) {
        a.removeFlag = true;
        return;
    }
    // These reasons can pass, so they cost a point and not the aircraft. The queue limit holds
    // back only aircraft in phase New.
    if (gf_keptOutAtStand(a) || lf_mixesAirAndGround(a) || lf_heldBackByUser(a) ||
        (liveCreationQueue.size() > maxQueuedLiveCreations && a.phase == FlightPhase::New)) {
        lf_wait(a);
        return;
    }
    // At its maximum the setting means no limit. Otherwise the new aircraft competes by distance:
    // either a farther one is removed and this one goes on, or none is farther and this one goes.
    if (MAX_LIVE.get() < MAX_LIVE.maximum && lf_liveInSimOrComing() >= static_cast<std::size_t>(MAX_LIVE.get())) {
        const UserAcState user = lf_userSnapshot();
        if (gf_dropFarthestLive(gf_distanceNm({user.latitude, user.longitude}, gf_pointPosition(a.track.front())))) {
            a.removeFlag = true;
            return;
        }
    }
    const std::string blocked = BLOCK_CALLSIGN.get();
    if (!blocked.empty() && identity.callsign == blocked) {
        a.removeFlag = true;
        return;
    }
    // A known registration overrides the reported airline and type. It must come before the checks
    // below, which use the completed callsign, airline and type.
    if (const std::optional<ozk::DbaseRecord> known = gf_lookupRegistration(identity.registration)) {
        identity.airline = known->operatorAirline.empty() ? known->airline : known->operatorAirline;
        identity.type = known->type;
        a.cargoOperator = known->cargo;
        if (identity.callsign.empty() || identity.callsign == noCallsign) identity.callsign = identity.registration;
    }
    // A registration taken over as callsign has to pass the eight-character limit too.
    if (identity.callsign.empty() || identity.callsign == noCallsign || identity.callsign.size() > 8) {
        a.removeFlag = true;
        return;
    }
    if (identity.airline.empty() && !identity.airlineFromCallsign()) identity.airline = "PVT";
    // The key contains airline and type, so it is looked up only once both are settled; an earlier
    // lookup could miss the key stored by lf_prepareCreation.
    if (noMatchKeys.contains(gf_noMatchKey(identity)) ||
        (lf_endsWithUnderscore(identity.callsign) && gf_isGhost(identity.callsign))) {
        a.removeFlag = true;
        return;
    }
    lf_prepareCreation(a);
}

void lf_prepareCreation(LiveAircraft &a) {
    {
        TrackPoint &front = a.track[0];
        // The second point decides whether the aircraft starts standing. Its first speeds are then
        // zeroed, so that leftover speed in the reports does not set it rolling.
        if (a.track.size() >= 2 && a.track[1].stationary) {
            front.stationary = true;
            front.groundSpeedKt = 0;
            a.track[1].groundSpeedKt = 0;
            if (a.track.size() > 2 && a.track[2].stationary) a.track[2].groundSpeedKt = 0;
        } else {
            front.stationary = false;
        }
    }
    // An aircraft that already has a phase skips livery and placement and goes straight to the
    // queueing below.
    if (a.phase == FlightPhase::New) {
        if (!lf_lookUpLiveryCache(a)) {
            // The next admission drops it.
            noMatchKeys.insert(gf_noMatchKey(a.identity));
            return;
        }
        const TrackPoint &front = a.track.front();
        if (front.airborne) {
            a.phase = FlightPhase::Airborne;
        } else if (!stands.empty() && !parkAirport.code.empty() &&
                   gf_distanceNm(gf_pointPosition(front), {parkAirport.lat, parkAirport.lon}) <= placementRangeNm) {
            if (!lf_placeOnStand(a)) return;
        } else {
            a.phase = FlightPhase::Taxi;
        }
        if (a.leavingStand && a.phase != FlightPhase::Parked) {
            // Away from any stand it simply left one: no stand search at its first stop.
            a.leavingStand = false;
            a.previousPhase = FlightPhase::Parked;
        }
    }
    if (a.removeFlag) return;
    recentLiveKeys.push_back(a.key);
    // Comes after placement, since the heading depends on the phase and the stand chosen there.
    gf_takeFrontPosition(a);
    a.state = LifecycleState::CreationQueued;
    a.heldForUser = false;
    creationKeys.push_back(static_cast<std::uint32_t>(a.key));
    gf_replaceStaticsByLive(a);
    if (!lf_endsWithUnderscore(a.identity.callsign)) gf_removeGhostOf(a.identity.callsign);
}

void gf_takeFrontPosition(LiveAircraft &a) {
    const TrackPoint &front = a.track.front();
    a.lat = front.lat;
    a.lon = front.lon;
    a.altitudeFt = front.altitudeFt;
    a.bank = front.bank.value_or(0);
    a.turnStep = 0;
    // The reckoned turn is in radians per second and turnStep in radians per tick, hence the 100.
    // A bank given in the report takes precedence and leaves the turn at zero.
    if (front.airborne && !front.bank) {
        // Created in a turn, it is already turning and banked for it.
        a.turnStep = a.reckonedTurn() / 100;
        a.bank = a.bankFor(a.reckonedTurn(), front.groundSpeedKt * ozk::mpsPerKt);
    }
    if (!front.airborne) {
        a.pitch = 0.010471975511965976;
    } else {
        // Negative pitch is nose up. Level flight gives -3 degrees, a climb of 2400 fpm -11.8, and
        // a descent of 3000 fpm, halved first, +2.5.
        double v = std::clamp(front.verticalSpeedFpm, -3000.0, 2400.0);
        if (v < 0) v /= 2;
        a.pitch = (-3 - v / 600 * 2.2) * ozk::degToRad;
    }
    // The first source that applies wins: a kept heading, the stand's, the first moving ground
    // report of a standing aircraft, then the course to the next point. A lone point leaves the
    // heading as it was.
    double heading = a.heading;
    if (a.keptHeading) {
        heading = *a.keptHeading;
    } else if (a.phase == FlightPhase::Parked) {
        heading = a.standHeading;
    } else if (a.track.size() >= 2 && a.track[1].stationary) {
        // A standing aircraft's reported track says little: where its reports already move off, its nose
        // points their way.
        heading = front.trackDeg * ozk::degToRad;
        for (const TrackPoint &p : a.track)
            if (!p.stationary && p.groundSpeedKt > 0 && !p.airborne) {
                heading = p.trackDeg * ozk::degToRad;
                break;
            }
    } else if (a.track.size() >= 2) {
        heading = gf_initialCourse(gf_pointPosition(front), gf_pointPosition(a.track[1]));
    }
    a.heading = gf_wrapHeading(heading);
    a.speedMps = front.stationary ? 0 : front.groundSpeedKt * 1852 / 3600;
    // The way followed starts where the aircraft is: its front point is reached.
    a.fromLat = front.lat;
    a.fromLon = front.lon;
    a.targetDueTick = 0;
}

bool lf_lookUpLiveryCache(LiveAircraft &a) {
    if (!a.liveryTitle.empty()) return true;
    if (const auto it = liveryCache.find(a.key); it != liveryCache.end()) {
        // A cached title that gf_liveryNotCreated reports is discarded, and the matcher chooses
        // again.
        if (gf_liveryNotCreated(it->second)) {
            liveryCache.erase(it);
        } else {
            a.liveryTitle = it->second;
            a.fsltlLivery = a.liveryTitle.find("FSLTL_") != std::string_view::npos;
            if (LOG.get() && !a.keptHeading)
                gf_logText(fmt::format("          {} =c= {}", a.identity.label(), a.liveryTitle));
            return true;
        }
    }
    if (!gf_matchLiveTrafficLivery(a)) return false;
    liveryCache[a.key] = a.liveryTitle;
    return true;
}

// Cuts off the last character whatever it is, so callers test for the underscore first: "ABC12_"
// looks for "ABC12". An aircraft still waiting for creation counts as the original too.
bool gf_isGhost(const std::string &callsign) {
    if (callsign.empty()) return false;
    const std::string original = callsign.substr(0, callsign.size() - 1);
    return std::any_of(liveAircraft.begin(), liveAircraft.end(), [&](const LiveAircraft &a) {
        return a.identity.callsign == original && a.state != LifecycleState::Removing;
    });
}

void gf_removeGhostOf(const std::string &callsign) {
    const std::string ghostCallsign = callsign + "_";
    for (LiveAircraft &ghost : liveAircraft) {
        if (ghost.identity.callsign != ghostCallsign || ghost.state == LifecycleState::Removing) continue;
        if (LOG.get()) {
            if (ghost.phase == FlightPhase::Parked) {
                gf_logText(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}",
                                       gf_standText(ghost.standId), ghostCallsign, callsign));
            } else {
                gf_logText(fmt::format("          {:8} is a ghost and will be removed, continue with {}", ghostCallsign,
                                       callsign));
            }
        }
        // Remembered so that admission refuses later reports under this callsign.
        ghostCallsigns.push_back(ghostCallsign);
        // One not yet created needs only the flag; any other state goes through gf_removeAct.
        if (ghost.state == LifecycleState::NotCreated) {
            ghost.removeFlag = true;
        } else {
            gf_removeAct(ghost);
        }
        return;
    }
}

bool gf_dropFarthestLive(double distanceNm) {
    const UserAcState user = lf_userSnapshot();
    const ozk::LatLon userPosition{user.latitude, user.longitude};
    double farthest = distanceNm;
    LiveAircraft *chosen = nullptr;
    for (LiveAircraft &a : liveAircraft) {
        if (a.state != LifecycleState::InSim) continue;
        const double c = gf_distanceNm(userPosition, {a.lat, a.lon});
        // The margin applies to the farthest found so far, which begins at the given distance.
        // From 40 nm, an aircraft at 40.05 is passed over and one at 41 is chosen. Only aircraft
        // InSim are candidates, not queued ones.
        if (c > farthest + 0.1) {
            chosen = &a;
            farthest = c;
        }
    }
    if (chosen == nullptr) return true;
    gf_removeAct(*chosen);
    return false;
}

void gf_reduceLiveToMax() {
    if (MAX_LIVE.get() >= MAX_LIVE.maximum) {
        MAX_LIVE.showValue();
        return;
    }
    // Queued aircraft count toward the surplus. A negative surplus runs no round.
    const std::int64_t surplus = static_cast<std::int64_t>(lf_liveInSimOrComing()) - MAX_LIVE.get();
    for (std::int64_t i = 0; i < surplus; ++i)
        gf_dropFarthestLive(-1);
}

/*
 * Clears aircraft out of each other's way: statics give place to live aircraft that take their
 * stand, are the same aircraft or taxi into them, and live or static aircraft give place to the
 * user. The checks compare distances with half spans or radii, then hand the aircraft to
 * gf_removeAct or gf_letStaticGo. gf_removeAct leaves the record in its list, so loops may go on
 * after it, while dropping a queued creation erases the record and moves another into its place.
 * User data is copied once per check and used without the lock.
 */
#include "engine/stands/stand_taking.h"

#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_state.h"
#include "engine/removal.h"
#include "engine/stands/stand_options.h"
#include "engine/stands/stand_text.h"
#include "liveries/dbase.h"
#include "run_state/user_aircraft_state.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// User position at the last walk over the statics; lf_groundCollision skips that walk while the
// user has not moved.
ozk::LatLon userLastStaticCheck{0, 0};

namespace {

using ozk::LifecycleState;

constexpr double feetPerNm = 6076.11549;
// Widens the sum of the two sizes by ten percent, so aircraft count as touching a little before
// they do.
constexpr double collisionMargin = 1.1;

// What the checks read of the user aircraft, taken at once under userAcMutex.
struct UserCopy {
    ozk::LatLon position;
    double heading = 0; // rad
    double altitudeFt = 0;
    double altitudeAglFt = 0;
    // Empty while the span is not known.
    std::optional<double> halfSpanNm;
};

UserCopy lf_userCopy() {
    std::lock_guard lock(userAcMutex);
    // The values fill UserCopy by position, so their order must follow the struct's fields.
    return {{userAcSnapshot.latitude, userAcSnapshot.longitude},
            userAcSnapshot.heading,
            userAcSnapshot.altitude,
            userAcSnapshot.altitudeAgl,
            userHalfSpanNm};
}

bool lf_inSim(const ozk::AiAircraft &aircraft) {
    return aircraft.state == LifecycleState::InSim;
}

ozk::LatLon lf_position(const ozk::LiveAircraft &aircraft) {
    return {aircraft.lat, aircraft.lon};
}

ozk::LatLon lf_standPosition(const ozk::AiAircraft &aircraft) {
    return {aircraft.standLat, aircraft.standLon};
}

// The great-circle distance is never shorter than the difference in latitude (one minute is one
// nautical mile), so most pairs are decided without the trigonometry. The margin keeps rounding from
// deciding a pair that the full distance would find within the limit.
bool lf_maybeWithinNm(ozk::LatLon a, ozk::LatLon b, double limitNm) {
    // True means only that the full distance is still needed, since longitude is not looked at. A
    // difference of 0.01 degrees is 0.6 nm, which rules out a limit of 0.05 nm at once.
    return std::abs(a.lat - b.lat) * 60.0 <= limitNm * 1.000001 + 1e-9;
}

bool lf_withinNm(ozk::LatLon a, ozk::LatLon b, double limitNm) {
    return lf_maybeWithinNm(a, b, limitNm) && gf_distanceNm(a, b) <= limitNm;
}

void lf_log(const std::string &line) {
    if (LOG.get()) gf_logText(line);
}

const char *lf_groundWord(const ozk::LiveAircraft &aircraft) {
    return aircraft.groundMode ? "on ground" : "airborne";
}

bool lf_airCollision(ozk::LiveAircraft &aircraft, const UserCopy &user) {
    if (!lf_inSim(aircraft)) return false;
    const ozk::LatLon position = lf_position(aircraft);
    const double d = gf_distanceNm(user.position, position);
    const double g = gf_angleDifference(user.heading, gf_initialCourse(user.position, position));
    // Sideways offset of the aircraft from the line of the user's heading. At 2 nm and 0.05 rad it
    // is about 607 ft, which is inside the 700 ft for airborne aircraft.
    const double lateralFt = d * std::sin(std::abs(g)) * feetPerNm;
    bool conflict = false;
    if (!aircraft.groundMode) {
        conflict = d <= 4 && std::abs(aircraft.altitudeFt - user.altitudeFt) < 1000 && lateralFt <= 700;
    } else if (user.altitudeAglFt < 500) {
        conflict = d <= 1 && lateralFt <= 50;
    }
    if (conflict) gf_removeAct(aircraft);
    return conflict;
}

void lf_groundCollision(const UserCopy &user) {
    // Without the user's span there is no limit to compare with, so nothing is removed.
    if (!user.halfSpanNm) return;
    const double s = *user.halfSpanNm;
    for (ozk::LiveAircraft &aircraft : liveAircraft) {
        if (!aircraft.groundMode || !lf_inSim(aircraft)) continue;
        if (lf_withinNm(user.position, lf_position(aircraft), collisionMargin * (s + aircraft.radiusNm))) {
            gf_removeAct(aircraft);
            // At most one aircraft is removed per call. Live aircraft come first and are checked
            // every time, because they move even when the user stands still.
            return;
        }
    }
    // Parked aircraft do not move, so their result can change only with the user's position; an
    // exact comparison lets the smallest move count.
    if (user.position.lat == userLastStaticCheck.lat && user.position.lon == userLastStaticCheck.lon) return;
    userLastStaticCheck = user.position;
    for (ozk::AiAircraft &parked : staticAircraft) {
        if (!lf_inSim(parked)) continue;
        if (lf_withinNm(user.position, lf_standPosition(parked), collisionMargin * (s + parked.radiusNm))) {
            gf_removeAct(parked);
            return;
        }
    }
}

// The couple callsign names the live aircraft: its callsign, its couple callsign B, or its callsign
// without a trailing "_". An empty couple callsign names nobody.
bool lf_fliesUnder(const ozk::AircraftIdentity &live, const std::string &coupleCallsign) {
    if (coupleCallsign.empty()) return false;
    if (coupleCallsign == live.callsign) return true;
    if (!live.coupleCallsignB.empty() && coupleCallsign == live.coupleCallsignB) return true;
    const std::string_view cs = live.callsign;
    // A live callsign "ABC12_" is named by the couple callsign "ABC12".
    return cs.ends_with('_') && cs.substr(0, cs.size() - 1) == coupleCallsign;
}

void lf_makePlace(const ozk::LiveAircraft &live, const Stand &stand, std::size_t index) {
    ozk::AiAircraft &parked = staticAircraft[index];
    const ozk::AircraftIdentity &l = live.identity;
    // A copy, not a reference: cancelling the queued creation erases the parked record, and the
    // log line is built from s after that.
    const ozk::AircraftIdentity s = parked.identity;
    const bool sameLive = l.callsign == s.coupleCallsignA || l.registration == s.registration;
    const auto line = [&] {
        return fmt::format("{:8}: {:8} {} makes place for{} {} {} {}", gf_standText(stand.sid), s.callsign,
                           s.registration, sameLive ? " the same live version" : "", l.callsign, l.registration,
                           gf_clockStamp());
    };
    if (parked.state == LifecycleState::InSim) {
        lf_log(line());
        gf_removeAct(parked);
    } else if (parked.state == LifecycleState::CreationQueued) {
        // When this returns true the record is gone and parked must not be touched again. When it
        // returns false nothing was erased, so the flag can still be set on it.
        if (gf_cancelQueuedStaticCreation(s.callsign)) {
            lf_log("queued " + line());
        } else {
            parked.cancelCreation = true;
        }
    }
}

void lf_clearAdjacent(const ozk::LiveAircraft &live, const Stand &stand, std::int32_t adjacentSid) {
    const Stand *adjacent = gf_standBySid(adjacentSid);
    // An unknown sid falls back to 0/0, which for a stand elsewhere in the world is far beyond any
    // wing span, so nothing is removed.
    const ozk::LatLon adjacentPosition = adjacent ? ozk::LatLon{adjacent->lat, adjacent->lon} : ozk::LatLon{0, 0};
    const double distance = gf_distanceNm(adjacentPosition, {stand.lat, stand.lon});
    const double liveHalfSpan = gf_halfSpanNm(live.identity.type);
    for (ozk::AiAircraft &parked : staticAircraft) {
        if (parked.standId != adjacentSid || !lf_inSim(parked)) continue;
        // The wings would overlap when the two half spans exceed the distance between the stands:
        // 0.010 + 0.012 nm is more than 0.020 nm, so the parked aircraft goes.
        if (liveHalfSpan + gf_halfSpanNm(parked.identity.type) > distance) {
            lf_log(fmt::format("{:8}: {:8} removed by adjacent parking {} at {}", gf_standText(adjacentSid),
                               parked.identity.callsign, live.identity.callsign, stand.sid));
            gf_removeAct(parked);
            return;
        }
    }
}

bool lf_isTaxiing(const ozk::LiveAircraft &aircraft) {
    return aircraft.groundMode &&
           (aircraft.phase == ozk::FlightPhase::Taxi || aircraft.phase == ozk::FlightPhase::TaxiToStand) &&
           lf_inSim(aircraft) && !aircraft.takeOffRoll && !aircraft.rollOut;
}

} // namespace

void gf_takeStand(ozk::LiveAircraft &aircraft, Stand &stand) {
    for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
        if (staticAircraft[i].standId == stand.sid) {
            lf_makePlace(aircraft, stand, i);
            // lf_makePlace may erase the record and move another to index i, so the walk ends
            // here.
            break;
        }
    }
    for (const std::int32_t adjacentSid : stand.adjacent)
        lf_clearAdjacent(aircraft, stand, adjacentSid);
}

// Decides and logs only; the caller has to let the static go. The tests run from the
// parked-traffic key over the registration to the couple callsigns, and the first hit gives the
// logged reason.
bool gf_isStaticReplacedByLive(const ozk::LiveAircraft &live, const ozk::AiAircraft &parked) {
    if (!gf_inSimOrQueued(parked)) return false;
    const ozk::AircraftIdentity &l = live.identity;
    const ozk::AircraftIdentity &s = parked.identity;
    if (parked.fromParkedTraffic && parked.parkedTrafficKey == live.key) {
        lf_log(fmt::format("{:8}: {:8} removed, new {} {} has same hexid", gf_standText(parked.standId), s.callsign,
                           lf_groundWord(live), l.callsign));
        return true;
    }
    // Two empty registrations are equal but say nothing about the aircraft, hence the test for
    // empty.
    if (!l.registration.empty() && l.registration == s.registration) {
        lf_log(fmt::format("{:8}: {:8} {} removed, new {} {} has same regcode {}", gf_standText(parked.standId),
                           s.callsign, s.registration, lf_groundWord(live), l.callsign, l.registration));
        return true;
    }
    if (lf_fliesUnder(l, s.coupleCallsignA) || lf_fliesUnder(l, s.coupleCallsignB)) {
        lf_log(fmt::format("{:8}: {:8} \"{} {}\" removed, new {} {} \"{} {}\" has {} callsign {}",
                           gf_standText(parked.standId), s.callsign, s.coupleCallsignA, s.coupleCallsignB,
                           lf_groundWord(live), l.callsign, l.coupleCallsignA, l.coupleCallsignB,
                           l.callsign == s.coupleCallsignA ? "same" : "coupled", gf_clockStamp()));
        return true;
    }
    return false;
}

bool gf_removeStaticReplacedByLive(const ozk::LiveAircraft &live) {
    for (ozk::AiAircraft &parked : staticAircraft) {
        if (gf_isStaticReplacedByLive(live, parked)) {
            gf_letStaticGo(parked);
            // Returns at once because gf_letStaticGo may have erased a record, which would upset
            // the loop. gf_replaceStaticsByLive goes through gf_forEachStatic for the same reason.
            return true;
        }
    }
    return false;
}

void gf_replaceStaticsByLive(const ozk::LiveAircraft &live) {
    gf_forEachStatic([&live](ozk::AiAircraft &parked) {
        if (gf_isStaticReplacedByLive(live, parked)) gf_letStaticGo(parked);
    });
}

// Measures from the live position to the stand position of the parked aircraft. True tells the
// caller that the removal was started, so it can drop that aircraft from its own working list.
bool ozk::LiveAircraft::avoidStaticCollision(AiAircraft &parked) const {
    if (!lf_inSim(parked) ||
        !lf_withinNm(lf_position(*this), lf_standPosition(parked), collisionMargin * (parked.radiusNm + radiusNm)))
        return false;
    lf_log(fmt::format("{:8}: {:8} removed for collision avoidance with live {}", gf_standText(parked.standId),
                       parked.identity.callsign, identity.callsign));
    gf_removeAct(parked);
    return true;
}

bool gf_avoidUserCollisionAir(ozk::LiveAircraft &aircraft) {
    return lf_airCollision(aircraft, lf_userCopy());
}

void gf_avoidUserCollisionGround() {
    lf_groundCollision(lf_userCopy());
}

bool gf_userWouldTouch(ozk::LatLon position, double halfSpanNm) {
    if (!userOnGround.load()) return false;
    const UserCopy user = lf_userCopy();
    // An unknown user span counts as 0 here, so the other aircraft's half span alone sets the
    // limit; lf_groundCollision gives up in that case.
    return lf_withinNm(user.position, position, collisionMargin * (user.halfSpanNm.value_or(0) + halfSpanNm));
}

void gf_avoidUserCollisions() {
    const UserCopy user = lf_userCopy();
    if (userOnGround.load()) {
        if (COLLISION_USER_GND.get()) lf_groundCollision(user);
        // Also reached with the ground setting off, so the air check does not run for a user on
        // the ground.
        return;
    }
    if (!COLLISION_USER_AIR.get()) return;
    for (ozk::LiveAircraft &aircraft : liveAircraft)
        if (lf_airCollision(aircraft, user)) return;
}

void gf_avoidTaxiCollisions() {
    if (!COLLISION_LIVE_PARKED_GND.get() || staticAircraft.empty()) return;
    // The statics' stand positions side by side, so the walks of many live aircraft stay in the cache;
    // a static leaves the list once it is not in the simulator any more.
    struct Spot {
        double lat;
        double lon;
        double radiusNm;
        // Index into staticAircraft. It stays valid through the loops below because
        // avoidStaticCollision does not erase the record.
        std::size_t index;
    };
    std::vector<Spot> spots;
    spots.reserve(staticAircraft.size());
    for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
        const ozk::AiAircraft &parked = staticAircraft[i];
        if (lf_inSim(parked)) spots.push_back({parked.standLat, parked.standLon, parked.radiusNm, i});
    }
    for (ozk::LiveAircraft &aircraft : liveAircraft) {
        if (!lf_isTaxiing(aircraft) || (aircraft.lat == aircraft.lastCheckLat && aircraft.lon == aircraft.lastCheckLon))
            continue;
        // Stored before the walk, so an aircraft that stops is not compared with the same spots
        // again until it moves.
        aircraft.lastCheckLat = aircraft.lat;
        aircraft.lastCheckLon = aircraft.lon;
        for (auto spot = spots.begin(); spot != spots.end(); ++spot) {
            if (!lf_maybeWithinNm({aircraft.lat, aircraft.lon}, {spot->lat, spot->lon},
                                  collisionMargin * (spot->radiusNm + aircraft.radiusNm)))
                continue;
            if (aircraft.avoidStaticCollision(staticAircraft[spot->index])) {
                // Spares the live aircraft that follow a spot that is being cleared. The erase
                // invalidates the iterator, so the walk must end here, which also means one static
                // per live aircraft and call.
                spots.erase(spot);
                break;
            }
        }
    }
}

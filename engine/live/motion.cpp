#include "engine/live/motion.h"

#include "airports/park_state.h"
#include "airports/parking_file.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/live/ground_plane.h"
#include "engine/live/intake.h"
#include "engine/removal.h"
#include "engine/stands/soft_learning.h"
#include "engine/stands/stand_options.h"
#include "engine/stands/stand_text.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using ozk::FlightPhase;
using ozk::LiveAircraft;
using ozk::TrackPoint;
using std::numbers::pi;

namespace {

constexpr std::int64_t minSegmentTicks = 25;
constexpr std::int32_t baseWindow = 1000;

bool lf_samePosition(const TrackPoint &a, const TrackPoint &b) {
    return a.lat == b.lat && a.lon == b.lon;
}

double lf_degrees(double radians) {
    return radians * ozk::radToDeg;
}

// The window shrinks by 100 per segment back to its base.
void lf_narrow(std::int32_t &window) {
    if (window > baseWindow) window = std::max(window - 100, baseWindow);
}

UserAcState lf_userSnapshot() {
    const std::lock_guard lock(userAcMutex);
    return userAcSnapshot;
}

} // namespace

double gf_courseDifference(double course, double heading) {
    return gf_angleDifference(heading, course);
}

std::int32_t gf_clampTick(std::int64_t tick) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(tick, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t gf_tickNow() {
    return engineTickCount.load();
}

double gf_wrapHeading(double angle) {
    if (angle > 2 * pi) return angle - 2 * pi;
    if (angle < 0) return angle + 2 * pi;
    return angle;
}

namespace ozk {

void LiveAircraft::setPhase(FlightPhase p) {
    if (phase == p) return;
    previousPhase = phase;
    phase = p;
}

std::int64_t LiveAircraft::ticksTo(const TrackPoint &point) const {
    return std::max<std::int64_t>(std::int64_t{point.dueTick} - gf_tickNow(), minSegmentTicks);
}

void LiveAircraft::widenWindow() {
    maxAdvanceTicks = 3000;
    maxDelayTicks = takeOffRoll ? 5000 : 3000;
}

void LiveAircraft::narrowWindow() {
    lf_narrow(maxAdvanceTicks);
    lf_narrow(maxDelayTicks);
}

void LiveAircraft::endDeadReckoning() {
    if (extrapolationsLeft <= 0) return;
    extrapolationsLeft = 0;
    widenWindow();
}

bool LiveAircraft::hasGroundCurve() const {
    return !std::isnan(groundCurve.p1East) && !std::isnan(groundCurve.p1North);
}

void LiveAircraft::clearGroundCurve() {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    groundCurve.s0 = none;
    groundCurve.s1 = none;
    groundCurve.p1East = none;
    groundCurve.p1North = none;
}

void LiveAircraft::nextSegment() {
    for (;;) {
        if (followsWay() && !targetReached()) {
            // The target stays the target until the aircraft is on it; its speed makes up the time.
            track.front().dueTick = gf_clampTick(std::int64_t{gf_tickNow()} + 1);
            return;
        }
        if (track.size() < 2) {
            if (extrapolateIfAllowed()) continue;
            if (phase != FlightPhase::Parked) gf_learnSoftOption(*this);
            gf_removeAct(*this);
            return;
        }
        if (groundMode || !track[1].stationary || category == AircraftCategory::Rotorcraft) {
            startSegment();
            return;
        }
        // An airborne aeroplane never waits at a stationary point.
        track.erase(track.begin() + 1);
    }
}

void LiveAircraft::startSegment() {
    clearGroundCurve();
    curveParameter = 0;
    {
        TrackPoint &next = track[1];
        if (!next.stationary && lf_samePosition(next, track[0])) next.stationary = true;
        if (!next.stationary) segmentCourse = gf_initialCourse(gf_pointPosition(track[0]), gf_pointPosition(next));
    }
    if (groundMode) {
        setUpGroundSegment();
    } else {
        timeAirSegment();
    }
    if (track.size() < 2) return;
    const TrackPoint &next = track[1];
    if (next.stationary) {
        if (!rollOut && !takeOffRoll) narrowWindow();
    } else if (groundMode) {
        finishGroundSegment();
    } else {
        setUpAirSegment();
    }
    if (followsWay()) startFollowing(track[0], track[1]);
    track.pop_front();
}

bool LiveAircraft::extrapolateIfAllowed() {
    if (phase == FlightPhase::TaxiToStand) checkArrival();
    const std::int32_t e = extrapolationsLeft;
    if (e < 0) return false;
    if (e == 1) {
        extrapolationsLeft = -1;
        return false;
    }
    std::int32_t allowance = 0;
    if (e > 1) {
        allowance = e - 1;
    } else if (!gf_categoryShown(category)) {
        allowance = 0;
    } else if (groundMode) {
        allowance = phase == FlightPhase::Parked || phase == FlightPhase::PushBackDone ? 1 : 10;
    } else {
        const UserAcState user = lf_userSnapshot();
        const LatLon userPosition{user.latitude, user.longitude};
        if (!gf_isNotNullIsland(userPosition) || gf_distanceNm(userPosition, {lat, lon}) < lateralRangeNm.load() - 0.5)
            allowance = 8;
    }
    if (allowance <= 0) return false;
    if (e == 0) reckonedFrom = track.front();
    addExtrapolatedPoint(allowance);
    return true;
}

void LiveAircraft::addExtrapolatedPoint(std::int32_t allowance) {
    extrapolationsLeft = allowance;
    const TrackPoint front = track.front();
    TrackPoint x = front;
    const double seconds = groundMode ? 3 : 8;
    double v = 0;
    if (front.stationary || phase == FlightPhase::Parked) {
        x.stationary = true;
        x.groundSpeedKt = 0;
    } else if (!groundMode) {
        if (approachConfig) {
            v = allowance >= 4 ? std::max(front.groundSpeedKt * 90 / 100, 1.0) : front.groundSpeedKt;
        } else {
            v = std::max(front.groundSpeedKt * 95 / 100, 1.0);
        }
        x.groundSpeedKt = v;
    } else if (rollOut) {
        const double g = front.groundSpeedKt;
        v = g >= 140 ? 100 : g >= 100 ? 80 : g >= 80 ? 60 : g >= 60 ? 30 : 20;
        x.verticalSpeedFpm = 0;
        x.groundSpeedKt = v;
    } else if (takeOffRoll) {
        const double g = front.groundSpeedKt;
        if (g <= 30) {
            v = 40;
        } else if (g <= 60) {
            v = 80;
        } else if (g <= 100) {
            v = 110;
        } else if (g <= 140) {
            v = 150;
            x.verticalSpeedFpm = 600;
        } else if (g <= 160) {
            v = 170;
            x.verticalSpeedFpm = 1200;
        } else {
            v = 180;
            x.verticalSpeedFpm = 2400;
        }
        x.groundSpeedKt = v;
    } else {
        x.groundSpeedKt = 0;
        x.stationary = true;
    }
    if (v > 0) {
        const double feet = seconds * 100 * v * feetPerNm / static_cast<double>(ticksPerHour);
        if (!groundMode) {
            // In the air the way goes on from the last point along its track, on the arc of the reports'
            // turn (its bend that of the reported speed, however slower the reckoning goes).
            const double track = front.trackDeg * degToRad;
            const double metres = feet * 0.3048;
            const double turned = reckonedBend() * metres;
            const double after = track + turned;
            const LatLon to = gf_groundPosition(gf_pointPosition(front), gf_arcOffset(track, metres, turned));
            x.lat = to.lat;
            x.lon = to.lon;
            x.trackDeg = gf_wrapHeading(after) * radToDeg;
        } else {
            const LatLon to = gf_destinationPoint(gf_pointPosition(front), heading, feet);
            x.lat = to.lat;
            x.lon = to.lon;
        }
        x.stationary = lf_samePosition(x, front);
        bool climbing = false;
        if (approachConfig && landingStage == 0) {
            x.verticalSpeedFpm = -667;
            x.altitudeFt = front.altitudeFt - seconds * 10.005;
            climbing = true;
        } else if (phase == FlightPhase::TakeOff) {
            x.verticalSpeedFpm = 1500;
            x.altitudeFt = front.altitudeFt + seconds * 25;
            climbing = true;
        }
        if (climbing) {
            x.airborne = x.altitudeFt > 0;
            if (x.altitudeFt <= 0) x.altitudeFt = 0;
        }
    }
    if (phase == FlightPhase::Parked) {
        x.dueTick = gf_clampTick(std::int64_t{front.dueTick} + sevenDaysTicks);
    } else {
        const std::int64_t wait = phase == FlightPhase::PushBackDone ? 300 : static_cast<std::int64_t>(seconds);
        x.dueTick = gf_clampTick(std::int64_t{front.dueTick} + 100 * wait);
    }
    if (phase == FlightPhase::Parked || phase == FlightPhase::PushBackDone) {
        seenAtStand = false;
        if (Stand *stand = gf_standBySid(standId)) stand->occupiedByLive = false;
    }
    track.push_back(x);
}

void LiveAircraft::setNextDueTick(std::int64_t ticks) {
    TrackPoint &next = track[1];
    const std::int64_t now = gf_tickNow();
    std::int64_t c = now + ticks;
    if (extrapolationsLeft <= 0) {
        const std::int64_t latest = std::int64_t{next.dueTick} + maxDelayTicks;
        c = c > latest ? latest : std::max(c, std::int64_t{next.dueTick} - maxAdvanceTicks);
    }
    next.dueTick = gf_clampTick(std::max(c, now));
}

double LiveAircraft::estimateSpeedKt() const {
    const TrackPoint &front = track[0];
    const TrackPoint &next = track[1];
    if (front.groundSpeedKt == 0 && next.groundSpeedKt == 0) {
        const double ticks =
            static_cast<double>(std::max<std::int64_t>(std::int64_t{next.dueTick} - front.dueTick, minSegmentTicks));
        return std::max(1.0, gf_distanceNm(gf_pointPosition(front), gf_pointPosition(next)) *
                                 static_cast<double>(ticksPerHour) / ticks);
    }
    return (front.groundSpeedKt + next.groundSpeedKt) / 2;
}

double LiveAircraft::estimateTurn() const {
    if (track.size() <= 2) return 0;
    return gf_courseDifference(gf_initialCourse(gf_pointPosition(track[1]), gf_pointPosition(track[2])), heading);
}

void LiveAircraft::timeAirSegment() {
    // A flying aircraft keeps its reports' due ticks: its speed follows them (follow.cpp); a hovering
    // helicopter waits at a standing point as on the ground.
    if (track[1].stationary && category == AircraftCategory::Rotorcraft) timeGroundSegment();
}

void LiveAircraft::timeGroundSegment() {
    const TrackPoint &front = track[0];
    const TrackPoint &next = track[1];
    const std::int64_t now = gf_tickNow();
    if (next.stationary) {
        const std::int64_t r =
            std::max<std::int64_t>(std::int64_t{next.dueTick} - front.dueTick, minSegmentTicks) - (now - front.dueTick);
        setNextDueTick(std::max(r, minSegmentTicks));
        return;
    }
    // A curve is as long as its way from where the aircraft is.
    const double d = hasGroundCurve() ? gf_curveLengthM(groundCurve) / 1852
                                      : gf_distanceNm(gf_pointPosition(front), gf_pointPosition(next));
    std::int64_t k = std::max<std::int64_t>(std::llround(d * static_cast<double>(ticksPerHour) / estimateSpeedKt()),
                                            minSegmentTicks);
    if (phase == FlightPhase::TaxiToStand) {
        // The roll onto the stand lasts until the aircraft stands on it.
        k = std::max(k, standRollTicks());
    } else if (hasGroundCurve()) {
        // The heading turns at the turn rate: a curve lasts at least as long as its turn.
        const double a = curveTurnDeg;
        const auto turnTicks = static_cast<std::int64_t>(std::ceil(a * degToRad / turnRateBase));
        k = std::max(k, turnTicks);
        if (a >= 90) {
            maxAdvanceTicks = std::max(maxAdvanceTicks, 2000);
            maxDelayTicks = std::max(maxDelayTicks, 2000);
        }
    }
    setNextDueTick(k);
}

void LiveAircraft::setUpGroundSegment() {
    switch (phase) {
    case FlightPhase::Parked:
        widenWindow();
        if (leavingStand) {
            const double c = gf_initialCourse({standLat, standLon}, gf_pointPosition(track.back()));
            if (std::abs(std::round(lf_degrees(gf_courseDifference(c, standHeading)))) >= 90) {
                pushBack();
                return; // it keeps its reports' due ticks
            }
            pullOut();
        }
        timeGroundSegment();
        return;
    case FlightPhase::PushBack:
        if (pushBackGoesOn()) return;
        finishPushBack();
        [[fallthrough]];
    case FlightPhase::PushBackDone:
        // It waits where the push back ended until its reports move on: then it taxis.
        if (track[1].stationary) {
            timeGroundSegment();
            return;
        }
        setPhase(FlightPhase::Taxi);
        break;
    default:
        break;
    }
    // Taxiing, rolling on a runway and rolling toward a stand follow the way as reported (follow.cpp); a stand
    // found for the stop ahead takes a taxiing aircraft onto the stand instead.
    if (phase == FlightPhase::Taxi && track.back().stationary && staticParkingActive.load()) standSearchOnTaxiIn();
    if (phase == FlightPhase::TaxiToStand || track[1].stationary) timeGroundSegment();
}

void LiveAircraft::turnToward(double target) {
    const double turn = gf_courseDifference(target, heading);
    heading = gf_wrapHeading(heading + std::clamp(turn, -turnRateBase, turnRateBase));
}

void LiveAircraft::integrateTick() {
    if (followsWay()) {
        followTick();
    } else {
        moveOnGround();
    }
    if (phase == FlightPhase::TakeOff) {
        takeOffTick();
    } else {
        if (heightAboveGroundFt <= 400 && approachConfig && !groundMode) flareStep();
        if (derotation) {
            pitch += pitchStep;
            if (pitch > staticPitch) finishDerotation();
            bank += bankStep;
        } else if (landingStage != 0) {
            pitch = std::max(pitch + pitchStep, -0.06981317007977318);
            bank += bankStep;
            altitudeFt += altitudeStep;
        } else if (groundMode) {
            pitch = staticPitch;
            bank = 0;
        } else {
            pitch += pitchStep;
            bank += bankStep;
            altitudeFt += altitudeStep;
        }
    }
    if (lon > 180) {
        lon -= 360;
    } else if (lon < -180) {
        lon += 360;
    }
}

void LiveAircraft::finishDerotation() {
    pitch = staticPitch;
    pitchStep = 0;
    bank = 0;
    bankStep = 0;
    derotation = false;
    landingStage = 0;
}

bool LiveAircraft::onUserCollisionPath() const {
    const TrackPoint &front = track.front();
    const UserAcState user = lf_userSnapshot();
    const LatLon userPosition{user.latitude, user.longitude};
    const LatLon p = gf_pointPosition(front);
    const double d = gf_distanceNm(userPosition, p);
    if (d > 6 || std::abs(front.altitudeFt - user.altitude) >= 3000) return false;
    // Before its creation the aircraft has no course of its own yet: the course to its next point.
    const double course = track.size() >= 2 ? gf_initialCourse(p, gf_pointPosition(track[1])) : segmentCourse;
    const double a = gf_courseDifference(course, gf_initialCourse(userPosition, p));
    return d * feetPerNm * std::abs(std::sin(a)) <= 4000;
}

void LiveAircraft::prepareRecreate() {
    TrackPoint x = track.front();
    if (phase == FlightPhase::Parked) {
        if (track.size() > 1) {
            gf_logText(fmt::format("{:8}: {} {} livery change stream.size: {} !", gf_standText(standId),
                                   identity.callsign, gf_utcClockText(), track.size()));
            track.resize(1);
        }
        track.front().stationary = true;
        x.stationary = true;
        track.front().trackDeg = lf_degrees(heading);
    } else {
        x.lat = lat;
        x.lon = lon;
        x.bank = bank;
        x.altitudeFt = altitudeFt;
        x.stationary = track.front().lat == lat && track.front().lon == lon;
    }
    x.dueTick = gf_clampTick(std::int64_t{gf_tickNow()} + 1);
    track.push_back(x);
    state = LifecycleState::Recreate;
}

} // namespace ozk

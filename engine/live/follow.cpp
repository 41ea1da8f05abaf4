// The way a live aircraft follows its track when it is pushed back, taxis, rolls on a runway or flies: it
// moves where its nose points (its tail while pushed back), at a speed of its own, and steers toward a point a little
// ahead on the way its reports draw (pure pursuit), so that a few metres or degrees of jitter in the reports never
// swing its nose and it turns while it rolls. On the ground it turns no faster than its turn rate, slows into corners
// its speed cannot take and stops where its reports stop; in the air it flies the way as air_follow.cpp has it. Its
// speed is its reported speed, made faster (at most half as fast again on the ground, a quarter in the air) while it is
// behind its reports' due ticks and slower while it is ahead, so that time lost in a turn or a gap is made up. The
// steering is worked out every few ticks; each tick only turns the nose and steps along it.
#include "engine/live/ground_plane.h"
#include "engine/live/motion.h"

#include "engine/live/categories.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using ozk::FlightPhase;
using ozk::GroundVector;
using ozk::LiveAircraft;
using ozk::TrackPoint;

// On the ground the point steered to lies this many seconds ahead at the speed, within these metres.
constexpr double lookAheadGroundS = 3;
constexpr double lookAheadGroundMinM = 10;
constexpr double lookAheadGroundMaxM = 300;
// On a straight way (the reported tracks ahead within the first degrees given, the nose within the second)
// it lies farther ahead, so that the reports' jitter across the way leaves the nose steady.
constexpr double straightLookAheadS = 8;
constexpr double straightLookAheadMinM = 30;
constexpr double straightTrackRad = 6 * ozk::degToRad;
constexpr double straightNoseRad = 25 * ozk::degToRad;
// Being a distance behind the due ticks, the speed rises by it over this many seconds (within the bounds).
constexpr double catchUpSeconds = 12;
constexpr double fastestShareGround = 1.5;
constexpr double fastestShareAir = 1.25;
constexpr double slowestShareGround = 0.5;
// Taxiing faster than this is no taxiing, whatever time there is to make up.
constexpr double fastestTaxiMps = 35 * ozk::mpsPerKt;
// Speed changes on the ground, m/s2: speeding up and braking (harder on the runway after landing).
constexpr double groundAccelerationMps2 = 0.8;
constexpr double groundBrakingMps2 = 1.2;
// On the take-off roll, full power: an airliner reaches its lift-off speed in well under a minute.
constexpr double takeOffAccelerationMps2 = 3;
constexpr double rollOutBrakingMps2 = 3;
// A rolling aircraft slows into a corner no slower than this; from standstill it turns in place when its way
// leaves more than this off its nose.
constexpr double slowestCornerMps = 1;
constexpr double turnInPlaceFromStandstillRad = 45 * ozk::degToRad;
// A target closer than this ahead along its leg counts as reached, metres and seconds at the speed. On the
// ground one this near behind the nose has been passed (jitter put it there: no aircraft turns back for
// it), a point where the reports stand this near behind it too, one this near a standing aircraft, and one
// so far off the nose beside it that it would have to circle to reach it.
constexpr double reachedM = 0.5;
constexpr double reachedS = 0.1;
constexpr double passedBehindM = 15;
constexpr double passedStandBehindM = 40;
constexpr double standsNearM = 20;
constexpr double besideRad = std::numbers::pi / 3;
// The way ahead is looked at in chords of these metres, or of the way of these seconds at the speed, when
// longer; corners are looked for this far beyond the braking distance.
constexpr double cornerChordM = 8;
constexpr double cornerChordS = 2.5;
constexpr double cornerScanM = 20;
// Behind its target by more than this, the target is given up for the next one (a way that cannot be
// followed); ticks.
constexpr std::int32_t giveUpTargetTicks = 6000;
// Standing on its way with reports that move off queued, the aircraft turns in place toward the first of them
// this far from it (nearer ones are the jitter of the stop) while the way leaves more than this off its nose.
constexpr double lineUpPointM = 30;
constexpr double lineUpRad = 5 * ozk::degToRad;

double lf_kt(double mps) {
    return mps / ozk::mpsPerKt;
}

} // namespace

namespace ozk {

bool LiveAircraft::followsWay() const {
    switch (phase) {
    case FlightPhase::Airborne:
    case FlightPhase::TakeOff:
        return true;
    case FlightPhase::PushBack:
        return true;
    case FlightPhase::Taxi:
    case FlightPhase::TaxiToStand:
        return !hasGroundCurve() && !rollsOntoStand();
    default:
        return !groundMode;
    }
}

bool LiveAircraft::rollsOn() const {
    return !track.empty() && (!track.front().stationary || (followsWay() && speedMps > 0));
}

void LiveAircraft::startFollowing(const TrackPoint &reached, const TrackPoint &target) {
    fromLat = reached.lat;
    fromLon = reached.lon;
    fromSpeedKt = reached.groundSpeedKt;
    fromAltitudeFt = wayAltitudeFt(reached);
    fromTrackDeg = reached.trackDeg;
    // The due tick of the point left as reported; a stop is left when its wait ends.
    fromDueTick = targetDueTick != 0 && !reached.stationary ? targetDueTick : reached.dueTick;
    targetDueTick = target.dueTick;
    if (targetDueTick <= fromDueTick) targetDueTick = fromDueTick + 1;
    nextSteerTick = gf_tickNow();
}

bool LiveAircraft::targetReached() const {
    const TrackPoint &target = track.front();
    if (target.stationary) return true;
    const LatLon here{lat, lon};
    const GroundVector from = gf_groundOffset(here, {fromLat, fromLon});
    const GroundVector to = gf_groundOffset(here, gf_pointPosition(target));
    const GroundVector leg = gf_minus(to, from);
    const double length = gf_length(leg);
    // Along the leg, or along the nose where the leg has no length (the point the aircraft started on).
    const double left = length > 1e-6 ? gf_dot(to, leg) / length : gf_dot(to, gf_unitAlong(travelDirection()));
    if (left <= std::max(reachedM, reachedS * speedMps)) return true;
    if (!groundMode && track.size() > 1) {
        // In the air a target behind the nose that the aircraft is already past along the way on from it has
        // been passed (a report put it back of the one before, or the aircraft ran ahead of its due place):
        // turned back for, it would be circled.
        const GroundVector next = gf_minus(gf_groundOffset(here, gf_pointPosition(track[1])), to);
        if (gf_dot(to, next) < 0 && gf_dot(to, gf_unitAlong(travelDirection())) <= 0) return true;
    }
    if (groundMode) {
        const double away = gf_length(to);
        const bool stand = target.groundSpeedKt == 0;
        const double off = away > 1e-6 ? std::abs(gf_courseDifference(gf_directionOf(to), travelDirection())) : 0;
        if (off >= std::numbers::pi / 2 && away <= (stand ? passedStandBehindM : passedBehindM)) return true;
        // A stand beside the aircraft it would have to circle to reach.
        if (stand && off >= besideRad && away <= passedBehindM) return true;
        if (stand && speedMps == 0 && away <= standsNearM) return true;
    }
    return gf_tickNow() > targetDueTick + giveUpTargetTicks;
}

void LiveAircraft::lookAheadPoint(GroundVector start, double distance, GroundVector &point) const {
    const LatLon here{lat, lon};
    double walked = 0;
    GroundVector at = start;
    point = start;
    for (const TrackPoint &p : track) {
        const GroundVector to = gf_groundOffset(here, gf_pointPosition(p));
        const GroundVector leg = gf_minus(to, at);
        const double length = gf_length(leg);
        if (!p.stationary && walked + length >= distance) {
            const double part = length > 0 ? (distance - walked) / length : 0;
            point = {at.east + part * leg.east, at.north + part * leg.north};
            return;
        }
        point = to;
        // Nothing lies beyond a stop to steer to.
        if (p.stationary) return;
        walked += length;
        at = to;
    }
}

double LiveAircraft::straightWayAhead(GroundVector start, double within) const {
    const LatLon here{lat, lon};
    const double track0 = track.front().trackDeg * degToRad;
    double walked = 0;
    GroundVector at = start;
    for (const TrackPoint &p : track) {
        if (p.stationary || p.groundSpeedKt == 0 ||
            std::abs(gf_courseDifference(p.trackDeg * degToRad, track0)) > straightTrackRad)
            break;
        const GroundVector to = gf_groundOffset(here, gf_pointPosition(p));
        walked += gf_length(gf_minus(to, at));
        if (walked >= within) return within;
        at = to;
    }
    return walked;
}

double LiveAircraft::wayToStop(GroundVector start, double within) const {
    const LatLon here{lat, lon};
    double walked = 0;
    GroundVector at = start;
    for (const TrackPoint &p : track) {
        const GroundVector to = gf_groundOffset(here, gf_pointPosition(p));
        walked += gf_length(gf_minus(to, at));
        if (p.stationary) return walked;
        if (walked > within) return -1;
        at = to;
    }
    // Taxiing, the aircraft stops where its known way ends, as it would wait there for more reports.
    return groundMode && !takeOffRoll && !rollOut ? walked : -1;
}

double LiveAircraft::cornerSpeedAhead(GroundVector start, GroundVector heading0, double within, double braking) const {
    // The way ahead in chords of a few metres each (so that a few metres of jitter between two reports are
    // no corner): where it turns by an angle over a chord, its bend asks for a speed at which the turn rate
    // follows it; the speed now is the one from which the aircraft can brake to each of those in time.
    const LatLon here{lat, lon};
    const double turnRatePerS = turnRateBase * 100;
    const double chord = std::max(cornerChordM, speedMps * cornerChordS);
    double limit = 1e9;
    double walked = 0;    // along the way to the point reached
    double sinceMark = 0; // along the way since the last chord's end
    GroundVector at = start;
    GroundVector mark = start;
    GroundVector direction = heading0;
    for (const TrackPoint &p : track) {
        if (p.stationary) break;
        const GroundVector to = gf_groundOffset(here, gf_pointPosition(p));
        const GroundVector leg = gf_minus(to, at);
        double length = gf_length(leg);
        GroundVector from = at;
        while (length > 0 && sinceMark + length >= chord) {
            const double part = (chord - sinceMark) / length;
            const GroundVector end{from.east + part * (to.east - from.east),
                                   from.north + part * (to.north - from.north)};
            const GroundVector c = gf_minus(end, mark);
            const double cl = gf_length(c);
            walked += chord - sinceMark;
            length -= chord - sinceMark;
            from = end;
            sinceMark = 0;
            if (cl > 1e-6) {
                const GroundVector unit{c.east / cl, c.north / cl};
                const double turn = std::acos(std::clamp(gf_dot(unit, direction), -1.0, 1.0));
                if (turn > 1e-6) {
                    const double cornerMps = std::max(turnRatePerS * chord / turn, slowestCornerMps);
                    const double before = std::max(walked - chord, 0.0);
                    limit = std::min(limit, std::sqrt(cornerMps * cornerMps + 2 * braking * before));
                }
                direction = unit;
            }
            mark = end;
            if (walked > within) return limit;
        }
        sinceMark += length;
        walked += length;
        at = to;
        // Nor faster at a point than its reported speed allows when catching up.
        const double pointMps = fastestShareGround * std::max(p.groundSpeedKt, 1.0) * mpsPerKt;
        limit = std::min(limit, std::sqrt(pointMps * pointMps + 2 * braking * walked));
        if (walked > within) return limit;
    }
    return limit;
}

double LiveAircraft::travelDirection() const {
    return phase == FlightPhase::PushBack ? gf_wrapHeading(heading + std::numbers::pi) : heading;
}

double LiveAircraft::wayBehindDueTicks(double progress, double length) const {
    // The due ticks put the aircraft on its leg, or past its target on a leg after it.
    const std::int64_t now = gf_tickNow();
    if (now <= targetDueTick) {
        const double span = static_cast<double>(std::max<std::int64_t>(std::int64_t{targetDueTick} - fromDueTick, 1));
        return std::clamp(static_cast<double>(now - fromDueTick) / span, 0.0, 1.0) * length - progress;
    }
    double behind = length - progress;
    std::int64_t tickBefore = targetDueTick;
    for (std::size_t i = 1; i < track.size(); ++i) {
        const double leg = gf_distanceNm(gf_pointPosition(track[i - 1]), gf_pointPosition(track[i])) * 1852;
        const std::int64_t tick = track[i].dueTick;
        if (now < tick) {
            const double span = static_cast<double>(std::max<std::int64_t>(tick - tickBefore, 1));
            return behind + leg * static_cast<double>(now - tickBefore) / span;
        }
        behind += leg;
        tickBefore = tick;
    }
    return behind;
}

void LiveAircraft::steer() {
    if (track.empty()) return;
    nextSteerTick = gf_tickNow() + steerTicks;
    if (groundMode) rotateWhenDue();
    const double travel = travelDirection();
    // A target reached (or passed) before it is due is left at once: the next tick takes the next one; on
    // the ground a point where the reports stop is stood at until it is due.
    bool waits = false;
    if (track.front().dueTick > gf_tickNow() + 1 && targetReached()) {
        waits = groundMode && track.front().groundSpeedKt == 0;
        if (!waits) track.front().dueTick = gf_clampTick(std::int64_t{gf_tickNow()} + 1);
    }
    const LatLon here{lat, lon};
    const TrackPoint &target = track.front();
    // Where the aircraft is on the leg from the point it left to its target, and where the due ticks put it.
    const GroundVector from = gf_groundOffset(here, {fromLat, fromLon});
    const GroundVector to = gf_groundOffset(here, gf_pointPosition(target));
    const GroundVector leg = gf_minus(to, from);
    const double length = gf_length(leg);
    const GroundVector along =
        length > 1e-6 ? GroundVector{leg.east / length, leg.north / length} : gf_unitAlong(travel);
    const double progress = -gf_dot(from, along);
    const double span = static_cast<double>(std::max<std::int64_t>(std::int64_t{targetDueTick} - fromDueTick, 1));
    const double behindM = wayBehindDueTicks(progress, length);
    // The reported speed there: from a standstill the speed it moves off at, toward a stop the speed it
    // comes in at (it speeds up and brakes at its own rates); two standing ends give the speed of the time
    // between them.
    const double part = length > 1e-6 ? std::clamp(progress / length, 0.0, 1.0) : 1.0;
    const double fromKt = fromSpeedKt > 0 ? fromSpeedKt : target.groundSpeedKt;
    const double toKt = target.groundSpeedKt > 0 ? target.groundSpeedKt : fromKt;
    double reportedMps = (fromKt + (toKt - fromKt) * part) * mpsPerKt;
    if (fromKt == 0 && !target.stationary) reportedMps = std::max(1.0 * mpsPerKt, length / span * 100);
    const bool onGround = groundMode;
    double wanted = reportedMps + behindM / catchUpSeconds;
    // Making up time, no faster than the share of the slower end of the leg (a report between them may have
    // been left out), and never slower than the reported speed there for it.
    const double slowerEndMps = fromKt > 0 && toKt > 0 ? std::min(fromKt, toKt) * mpsPerKt : reportedMps;
    wanted = std::clamp(wanted, reportedMps * (onGround ? slowestShareGround : slowestShareAir),
                        std::max(reportedMps, slowerEndMps * (onGround ? fastestShareGround : fastestShareAir)));
    if (onGround && !takeOffRoll && !rollOut) wanted = std::min(wanted, std::max(fastestTaxiMps, reportedMps));
    const double startAt = std::clamp(progress, 0.0, length);
    const GroundVector start{from.east + startAt * along.east, from.north + startAt * along.north};
    if (onGround) {
        steerOnGround(start, along, travel, wanted, waits);
    } else {
        steerInAir(start, length > 1e-6 ? startAt / length : 1.0, wanted, reportedMps);
    }
    // The nose's direction and the degrees one metre takes, for the ticks to come.
    noseEast = std::sin(travel);
    noseNorth = std::cos(travel);
    latPerM = 1 / metresPerDegreeLat;
    lonPerM = 1 / (std::cos(lat * degToRad) * metresPerDegreeLat);
}

void LiveAircraft::steerOnGround(GroundVector start, GroundVector along, double travel, double wanted, bool waits) {
    // The point ahead to steer to, from the aircraft's place on its leg; on a straight way farther ahead.
    double lookAhead = std::clamp(speedMps * lookAheadGroundS, lookAheadGroundMinM, lookAheadGroundMaxM);
    const TrackPoint &target = track.front();
    if (phase != FlightPhase::PushBack &&
        std::abs(gf_courseDifference(target.trackDeg * degToRad, travel)) <= straightNoseRad) {
        const double straight = std::max(speedMps * straightLookAheadS, straightLookAheadMinM);
        lookAhead = std::max(lookAhead, straightWayAhead(start, std::min(straight, lookAheadGroundMaxM)));
    }
    GroundVector aim = gf_groundOffset({lat, lon}, gf_pointPosition(target));
    lookAheadPoint(start, lookAhead, aim);
    const double stopM = wayToStop(start, stopScanM);
    double aimM = gf_length(aim);
    if (aimM < 1e-3) {
        aim = gf_unitAlong(travel);
        aimM = 1;
    }
    const double off = gf_courseDifference(gf_directionOf(aim), travel);
    const double curvature = 2 * std::sin(off) / aimM;
    const double seconds = steerTicks / 100.0;
    const double turnRatePerS = turnRateBase * 100;
    const double braking = rollOut ? rollOutBrakingMps2 : groundBrakingMps2;
    bool turnInPlace = false;
    if (stopM >= 0) {
        // Braking to stand on the stop.
        const double stopDistance = std::max(stopM, 0.0);
        wanted = std::min(wanted, std::sqrt(2 * braking * stopDistance));
    }
    if (std::abs(curvature) > 1e-9)
        wanted = std::min(wanted, std::max(turnRatePerS / std::abs(curvature), slowestCornerMps));
    const double scan = speedMps * speedMps / (2 * braking) + cornerScanM;
    wanted = std::min(wanted, cornerSpeedAhead(start, along, scan, braking));
    if (waits) {
        wanted = 0;
    } else if (speedMps <= 0.05 && std::abs(off) > turnInPlaceFromStandstillRad) {
        turnInPlace = true;
        wanted = 0;
    }
    const double acceleration = takeOffRoll ? takeOffAccelerationMps2 : groundAccelerationMps2;
    double speed = std::clamp(wanted, speedMps - braking * seconds, speedMps + acceleration * seconds);
    speed = std::max(speed, 0.0);
    stopAheadM = stopM;
    const double turn = waits         ? 0
                        : turnInPlace ? (off > 0 ? turnRatePerS : -turnRatePerS)
                                      : std::clamp(speed * curvature, -turnRatePerS, turnRatePerS);
    turnStep = turn / 100;
    turnChange = 0;
    speedMps = speed;
    trueAirspeedKt = lf_kt(speed);
}

void LiveAircraft::lineUpWhileStanding() {
    // Turned while it waits, it moves off when due instead of turning in place then and falling behind.
    if (phase != FlightPhase::Taxi || !groundMode || towed || takeOffRoll || rollOut || speedMps > 0) return;
    const LatLon here{lat, lon};
    for (const TrackPoint &p : track) {
        if (p.stationary || p.airborne) continue;
        const GroundVector to = gf_groundOffset(here, gf_pointPosition(p));
        if (gf_length(to) < lineUpPointM) continue;
        const double off = gf_courseDifference(gf_directionOf(to), heading);
        if (std::abs(off) > lineUpRad) heading = gf_wrapHeading(heading + std::clamp(off, -turnRateBase, turnRateBase));
        return;
    }
}

void LiveAircraft::followTick() {
    if (gf_tickNow() >= nextSteerTick) steer();
    // Turn the nose, then step along it; the direction turns by small-angle rotation.
    const double t = turnStep;
    heading = gf_wrapHeading(heading + t);
    const double c = 1 - t * t / 2;
    const double east = noseEast * c + noseNorth * t;
    const double north = noseNorth * c - noseEast * t;
    noseEast = east;
    noseNorth = north;
    turnStep += turnChange;
    double step = speedMps / 100;
    if (stopAheadM >= 0) {
        if (step >= stopAheadM) {
            step = stopAheadM;
            speedMps = 0;
        }
        stopAheadM -= step;
    }
    lat += noseNorth * step * latPerM;
    lon += noseEast * step * lonPerM;
}

} // namespace ozk

// The way a live aircraft flies its reports. Each leg of its way (from the point it left to its target,
// from there to the points after it) is a curve that leaves and reaches its points along their smoothed
// tracks, so that a turn between reports far apart (a slow report rate, a gap) is flown as the arc it is
// and not cut along the chord; beyond its last point the way goes on in the turn the reports flew. The
// aircraft steers toward a point a long way ahead on it (pure pursuit: on a steady turn of the way that is
// the way's own turn), so that the jitter left in the reports is averaged out over a long stretch. The
// heading turns at the rate worked out, its change held to what the bank rate gives; the wings show the
// bank of that turn, and stay level for the small turns that keep the aircraft on its way. The altitude
// follows the way's smoothed profile a few seconds ahead of where the aircraft is on it.
#include "engine/live/motion.h"

#include "engine/live/categories.h"
#include "engine/live/ground_plane.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using ozk::GroundVector;
using ozk::LiveAircraft;
using ozk::TrackPoint;

// The point steered to lies this many seconds ahead at the speed, at least these metres, and farther at
// high speed: the square of the speed over this acceleration (m/s2), so that the jitter of the reports'
// tracks asks for the same small bank at any speed.
constexpr double lookAheadAirS = 10;
constexpr double lookAheadAirMinM = 300;
constexpr double lookAheadAirMps2 = 12;
// Off its way, the most the aircraft heads across it to rejoin it.
constexpr double interceptRad = 20 * ozk::degToRad;
// From a bearing this far off the nose, fully from twice it, the turn toward it is held to one that can be
// taken off again by the time the nose is there.
constexpr double brakeFromRad = 10 * ozk::degToRad;
// More than this many metres off the leg it flies, the aircraft steers by the bearing it will have this many
// seconds on.
constexpr double rejoinFromM = 100;
constexpr double rejoinLeadS = 2;
// On short final (on approach below these feet) it lies only these seconds ahead, so that the aircraft
// lines up with the runway its reports touch down on before it touches down.
constexpr double shortFinalFt = 300;
constexpr double lookAheadShortFinalS = 5;
// Speed changes in the air, m/s2.
constexpr double airAccelerationMps2 = 1.5;
// No turn faster than this, whatever the bank would give.
constexpr double fastestAirTurnRad = 4 * ozk::degToRad;
// The bank of a turn shows less this (the wings stay level below it): the turns that keep the aircraft on
// its way through the jitter of its reports are too small to be seen.
constexpr double levelWingsBankRad = 3 * ozk::degToRad;
// The altitude steered to is the way's this many seconds ahead.
constexpr double profileSeconds = 8;
// Airliners turn at up to this bank: a turn through a gap is reckoned no sharper.
constexpr double usualBankRad = 25 * ozk::degToRad;
// A turn just begun is an airliner rolling into its usual turn: that bank or rate one (rad/s), whichever is
// the slower.
constexpr double rateOneTurn = 3 * ozk::degToRad;
// A turn of the reports slower than this, rad/s, is jitter on a straight: dead reckoning goes straight on.
constexpr double slowestReckonedTurn = 0.5 * ozk::degToRad;
// Tracks this far off their leg's chord are no tangents of it (a jump in the reports): the leg is straight.
constexpr double tangentLimitRad = 60 * ozk::degToRad;

struct WayPlace {
    GroundVector point;  // metres from the aircraft
    double distance = 0; // along the way from the aircraft's place on its leg
    double altitudeFt = 0;
    double direction = 0; // of the way there, radians
};

// The place the distance along the way from the part of its first leg the aircraft has flown, or the way's
// end (its last point, a stop, or with endOnGround its first point on the ground) when that comes first.
// Each leg is the cubic whose offset from its chord leaves and reaches the chord at the angles of the
// tracks at its ends.
WayPlace lf_wayAt(const LiveAircraft &a, double startPart, double distance, bool endOnGround = false) {
    const ozk::LatLon here{a.lat, a.lon};
    ozk::LatLon begin{a.fromLat, a.fromLon};
    double beginTrack = a.fromTrackDeg * ozk::degToRad;
    double beginAltitude = a.fromAltitudeFt;
    double part = startPart;
    double walked = 0;
    for (std::size_t i = 0; i < a.track.size(); ++i) {
        const TrackPoint &p = a.track[i];
        const double endTrack = p.trackDeg * ozk::degToRad;
        const GroundVector b = ozk::gf_groundOffset(here, begin);
        const GroundVector chord = ozk::gf_minus(ozk::gf_groundOffset(here, gf_pointPosition(p)), b);
        const double c = ozk::gf_length(chord);
        const double chordDirection = c > 1e-6 ? ozk::gf_directionOf(chord) : beginTrack;
        double t0 = 0;
        double t1 = 0;
        const double a0 = gf_courseDifference(beginTrack, chordDirection);
        const double a1 = gf_courseDifference(endTrack, chordDirection);
        if (c > 1e-6 && !p.stationary && std::abs(a0) < tangentLimitRad && std::abs(a1) < tangentLimitRad) {
            t0 = std::tan(a0);
            t1 = std::tan(a1);
        }
        const double left = (1 - part) * c;
        if (walked + left >= distance || p.stationary || (endOnGround && !p.airborne)) {
            const double u = c > 1e-6 ? std::clamp(part + (distance - walked) / c, part, 1.0) : 1.0;
            const double offset = c * (t0 * (u * u * u - 2 * u * u + u) + t1 * (u * u * u - u * u));
            const GroundVector along = ozk::gf_unitAlong(chordDirection);
            WayPlace place;
            place.point = {b.east + along.east * u * c + along.north * offset,
                           b.north + along.north * u * c - along.east * offset};
            place.distance = walked + (u - part) * c;
            place.altitudeFt = beginAltitude + (a.wayAltitudeFt(p) - beginAltitude) * u;
            place.direction = chordDirection + std::atan(t0 * (3 * u * u - 4 * u + 1) + t1 * (3 * u * u - 2 * u));
            return place;
        }
        walked += left;
        part = 0;
        begin = gf_pointPosition(p);
        beginTrack = endTrack;
        beginAltitude = a.wayAltitudeFt(p);
    }
    // Beyond its last point the way goes on as the reports went: along its track, in the turn they flew.
    const double arc = distance - walked;
    const double turned = a.reckonedBend() * arc;
    const GroundVector end = ozk::gf_groundOffset(here, begin);
    const GroundVector beyond = ozk::gf_arcOffset(beginTrack, arc, turned);
    WayPlace place;
    place.point = {end.east + beyond.east, end.north + beyond.north};
    place.distance = distance;
    place.altitudeFt = beginAltitude;
    place.direction = beginTrack + turned;
    return place;
}

} // namespace

namespace ozk {

double LiveAircraft::wayAltitudeFt(const TrackPoint &point) const {
    return !point.airborne && groundAltitudeFt ? *groundAltitudeFt : point.altitudeFt;
}

double LiveAircraft::reckonedTurn() const {
    // No faster than the usual bank of a turn (within the category's) gives at the reported speed: a faster
    // fit is the jitter of the few reports of a turn just begun. A turn just begun is reckoned at that usual
    // turn: the few reports since it began fit it slower, the bank still rolling in as they were made
    // (1.5-1.7 deg/s for a true 2), and the way reckoned on them through a gap ran wide of the turn.
    const double turn = reports.fittedTurnRate;
    if (std::abs(turn) < slowestReckonedTurn) return 0;
    const double speed = std::max(reports.speedMps, 1.0);
    const double fastest = gravity * std::tan(std::min(usualBankRad, maxBankByCategory.at(category))) / speed;
    if (reports.turnBegun) return std::copysign(std::min(fastest, rateOneTurn), turn);
    return std::clamp(turn, -fastest, fastest);
}

double LiveAircraft::reckonedBend() const {
    return reckonedTurn() / std::max(reports.speedMps, 1.0);
}

double LiveAircraft::bankFor(double turn, double speed) const {
    const double maxBank = maxBankByCategory.at(category);
    const double coordinated = std::atan(speed * turn / gravity);
    const double shown = std::max(std::abs(coordinated) - levelWingsBankRad, 0.0) * maxBank /
                         std::max(maxBank - levelWingsBankRad, 1e-6);
    return -std::copysign(std::min(shown, maxBank), coordinated);
}

void LiveAircraft::steerInAir(GroundVector start, double startPart, double wanted, double reportedMps) {
    const double seconds = steerTicks / 100.0;
    const double fast = std::max({speedMps, wanted, 1.0});
    const double reach = approachConfig && heightAboveGroundFt < shortFinalFt
                             ? std::max(lookAheadShortFinalS * fast, lookAheadAirMinM)
                             : std::max({lookAheadAirS * fast, fast * fast / lookAheadAirMps2, lookAheadAirMinM});
    const WayPlace aim = lf_wayAt(*this, startPart, reach);
    // Toward the point ahead on the arc that leads there from the nose (pure pursuit): on a steady turn of
    // the way that is the way's own turn, and the jitter of the points is averaged out over the distance. The
    // arc is the one through the point itself, however far off the way the aircraft is.
    const double aimM = gf_length(aim.point);
    double bearing = aimM > 1e-3 ? gf_directionOf(aim.point) : heading;
    const double aimDistance = std::max(reach, aimM);
    // Far off its way (a turn reckoned through a gap went on past the turn's end) it rejoins the way at a
    // bounded angle, as a pilot intercepts a course: headed straight at the point it would cross the way
    // steeply and swing past it, its bank reversing too slowly to hold it there.
    const GroundVector along = gf_minus(aim.point, start);
    const double alongM = gf_length(along);
    const double way = alongM > 1e-3 ? gf_directionOf(along) : bearing;
    const double across = gf_courseDifference(bearing, way);
    const bool bounded = std::abs(across) > interceptRad;
    if (bounded) bearing = way + std::copysign(interceptRad, across);
    double off = aimM > 1e-3 ? gf_courseDifference(bearing, heading) : 0;
    // The bearing turns as the aircraft flies on and the point moves on along the way: by the sines of the
    // way there and of the nose off it, over the distance; at the bounded angle, as the way turns.
    const auto bearingTurn = [&] {
        return bounded ? fast * 2 * std::sin(aim.direction - way) / std::max(alongM, reach)
                       : fast * (std::sin(aim.direction - bearing) - std::sin(heading - bearing)) / aimDistance;
    };
    const double turnNow = turnStep * 100; // rad/s
    // Off its way it steers by the bearing it will have a little later at the turn it has: the turn lags
    // what it asks for by the time the bank takes to change, and without this lead the aircraft came back
    // across its way and round it again and again, a minute each time.
    if (aimM > 1e-3 && gf_length(start) > rejoinFromM) off += (bearingTurn() - turnNow) * rejoinLeadS;
    // A point abeam or behind is turned toward as one abeam is: on the arc whose diameter is the way to it.
    const double curvature = 2 * std::sin(std::clamp(off, -std::numbers::pi / 2, std::numbers::pi / 2)) / aimDistance;
    double turn = fast * curvature;
    // Toward a bearing well off the nose no faster than the turn can be taken off again by the time the nose
    // is there, less what the bearing turns on itself: the turn changes at the bank rate, and one held on
    // until then swings the nose far past it, and the aircraft across its way and back. Near the nose the
    // pursuit's own turn is the steadier.
    const double braking = std::clamp((std::abs(off) - brakeFromRad) / brakeFromRad, 0.0, 1.0);
    if (turn * off > 0 && braking > 0) {
        const double turnRateChange = gravity * bankRateByCategory.at(category) * 100 / std::max(speedMps, 1.0);
        const double most =
            std::max(std::copysign(bearingTurn(), off), 0.0) + std::sqrt(turnRateChange * std::abs(off));
        turn += braking * (std::copysign(std::min(std::abs(turn), most), off) - turn);
    }
    const double maxBank = maxBankByCategory.at(category);
    // No faster than the turn ahead can be flown at the category's bank.
    if (std::abs(curvature) > 1e-9)
        wanted = std::min(wanted, std::max(std::sqrt(gravity * std::tan(maxBank) / std::abs(curvature)),
                                           reportedMps * slowestShareAir));
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    const double stopM = rotorcraft ? wayToStop(start, stopScanM) : -1;
    if (stopM >= 0) wanted = std::min(wanted, std::sqrt(2 * airAccelerationMps2 * std::max(stopM, 0.0)));
    const double speed = std::max(
        std::clamp(wanted, speedMps - airAccelerationMps2 * seconds, speedMps + airAccelerationMps2 * seconds), 0.0);
    stopAheadM = stopM;
    // The turn changes as fast as the bank rate lets it; the wings show its bank, level for a small one.
    const double v = std::max(speed, 1.0);
    const double rate = bankRateByCategory.at(category);
    const double mostChange = gravity * rate * 100 / v * seconds;
    turn = std::clamp(turn, -fastestAirTurnRad, fastestAirTurnRad);
    const double turnThen = turnNow + std::clamp(turn - turnNow, -mostChange, mostChange);
    turnStep = turnNow / 100;
    turnChange = (turnThen - turnNow) / 100 / steerTicks;
    bankStep = std::clamp((bankFor(turnThen, v) - bank) / steerTicks, -rate, rate);
    speedMps = speed;
    // The take-off climbs by its own steps until it climbs in full; from there it follows the profile.
    const bool climbingOut = phase == FlightPhase::TakeOff && takeOffCounter < -300;
    if (altitudeByProfile && landingStage == 0 && (phase != FlightPhase::TakeOff || climbingOut))
        steerAltitude(startPart);
}

void LiveAircraft::steerAltitude(double startPart) {
    // The altitude the way gives a few seconds ahead of the aircraft's place on it, and the climb or
    // descent that reaches it there; never beyond the touch-down, so that the descent is not rounded off
    // over the runway ahead of it.
    const double v = std::max(speedMps, 1.0);
    const WayPlace ahead = lf_wayAt(*this, startPart, v * profileSeconds, true);
    const double ticks = std::max(ahead.distance / v * 100, 100.0);
    double step = (ahead.altitudeFt - altitudeFt) / ticks;
    // Close to the ground, climbing out, the aircraft climbs at least 0.2 ft per tick.
    step = !approachConfig && heightAboveGroundFt <= 1000 ? std::min(climbLimit, std::max(step, 0.2))
                                                          : std::min(step, climbLimit);
    altitudeStep = step;
    segmentVerticalSpeedFpm = step * 6000;
    verticalSpeedFps = step * 100;
    if (phase == FlightPhase::TakeOff) return; // the take-off sets its own pitch
    // The pitch of that vertical speed: 3 degrees nose up level, 2.2 more per 600 fpm of climb, 1.1 less per
    // 600 fpm of descent.
    const double vs = segmentVerticalSpeedFpm;
    const double w = vs < 0 ? 0.5 * std::max(vs, -3000.0) : std::min(vs, 2400.0);
    const double target = -0.05235987755982989 - (w / 600) * 2.2 * std::numbers::pi / 180;
    const double pitchRate = pitchRateByCategory.at(category);
    pitchStep = std::clamp((target - pitch) / steerTicks, -pitchRate, pitchRate);
}

} // namespace ozk

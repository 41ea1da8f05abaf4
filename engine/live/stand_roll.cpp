// The roll onto an assigned stand, nose first at push speed and the base turn rate. Along one ground curve
// when the line ahead of the nose and the stand's lead-in line (behind the stand point along its heading)
// meet ahead of both; otherwise the aircraft turns in place toward the stand point, rolls straight onto it
// and turns in place to the stand's heading. It never moves against its nose.
#include "engine/live/ground_plane.h"
#include "engine/live/motion.h"

#include "core/geodesy.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double headingToleranceRad = ozk::headingToleranceDeg * ozk::degToRad;
// Closer to the stand point than this and not facing it, the aircraft stays and only turns: the arrival
// takes it within 2 m.
constexpr double arrivedM = 1;
// A curve's legs (current position to control point, control point to stand) each at least this long and
// at most twice the distance to the stand, so the curve keeps near the straight way.
constexpr double minCurveLegM = 1;
constexpr double maxCurveLegPerDistance = 2;

// Ticks to turn from one heading to another at the rate; 0 within the tolerance.
std::int64_t lf_turnTicks(double from, double to, double ratePerTick) {
    const double turn = std::abs(gf_courseDifference(to, from));
    if (turn <= headingToleranceRad) return 0;
    return static_cast<std::int64_t>(std::ceil(turn / ratePerTick));
}

// Ticks to cover the metres at the metres per tick.
std::int64_t lf_rollTicks(double metres, double stepM) {
    return static_cast<std::int64_t>(std::ceil(metres / stepM));
}

} // namespace

namespace ozk {

double LiveAircraft::standRollStepM() const {
    return pushSpeedKt * 1852 / static_cast<double>(ticksPerHour);
}

void LiveAircraft::setUpStandCurve() {
    const GroundVector stand = gf_groundOffset({lat, lon}, {standLat, standLon});
    const GroundVector nose = gf_unitAlong(heading);
    const GroundVector leadIn = gf_unitAlong(standHeading);
    // ahead * nose + behind * leadIn = stand: the control point lies `ahead` metres in front of the nose
    // and `behind` metres back from the stand point on its lead-in line.
    const double det = gf_cross(nose, leadIn);
    if (std::abs(det) < std::sin(headingToleranceRad)) return;
    const double ahead = gf_cross(stand, leadIn) / det;
    const double behind = gf_cross(nose, stand) / det;
    const double maxLeg = maxCurveLegPerDistance * gf_length(stand);
    if (ahead < minCurveLegM || behind < minCurveLegM || ahead > maxLeg || behind > maxLeg) return;
    groundCurve.originLat = lat;
    groundCurve.originLon = lon;
    groundCurve.s0 = 0;
    groundCurve.s1 = 1.0;
    groundCurve.p1East = ahead * nose.east;
    groundCurve.p1North = ahead * nose.north;
    groundCurve.p2East = stand.east;
    groundCurve.p2North = stand.north;
    curveParameter = 0;
    curveTurnDeg = std::abs(gf_courseDifference(standHeading, heading)) * radToDeg;
}

std::int64_t LiveAircraft::standRollTicks() const {
    // A turn ends within the tolerance of its target, so the next one may take that much longer.
    const std::int64_t slack = lf_turnTicks(0, 2 * headingToleranceRad, turnRateBase) + 1;
    const double stepM = standRollStepM();
    if (hasGroundCurve()) {
        // Enough ticks for the curve: run at an even pace of its parameter it would keep to push speed at
        // an end, where it runs fastest, and to the turn rate where its tangent, whose turn per parameter
        // is |a x b| / |(1 - t) a + t b|^2, turns fastest, where that mix of its two legs is shortest.
        const GroundVector a{groundCurve.p1East, groundCurve.p1North};
        const GroundVector b{groundCurve.p2East - a.east, groundCurve.p2North - a.north};
        const GroundVector d{b.east - a.east, b.north - a.north};
        const double dd = d.east * d.east + d.north * d.north;
        const double t = dd > 0 ? std::clamp(-(a.east * d.east + a.north * d.north) / dd, 0.0, 1.0) : 0.0;
        const double shortest = gf_length({a.east + t * d.east, a.north + t * d.north});
        const double speedTicks = 2 * std::max(gf_length(a), gf_length(b)) / stepM;
        const double turnTicks = std::abs(gf_cross(a, b)) / (shortest * shortest * turnRateBase);
        return static_cast<std::int64_t>(std::ceil(std::max(speedTicks, turnTicks))) + slack;
    }
    const GroundVector stand = gf_groundOffset({lat, lon}, {standLat, standLon});
    const double distance = gf_length(stand);
    const double toStand = distance > 0 ? gf_wrapHeading(std::atan2(stand.east, stand.north)) : heading;
    const std::int64_t turnOnStand = lf_turnTicks(distance > 0 ? toStand : heading, standHeading, turnRateBase);
    const std::int64_t turnToStand = lf_turnTicks(heading, toStand, turnRateBase);
    if (distance >= arrivedM || turnToStand == 0)
        return turnToStand + lf_rollTicks(distance, stepM) + turnOnStand + slack;
    return lf_turnTicks(heading, standHeading, turnRateBase) + slack;
}

bool LiveAircraft::rollsOntoStand() const {
    const TrackPoint &target = track.front();
    return (phase == FlightPhase::TaxiToStand || phase == FlightPhase::Taxi || phase == FlightPhase::Parked) &&
           standId != 0 && target.lat == standLat && target.lon == standLon;
}

void LiveAircraft::rollOntoStand() {
    const GroundVector stand = gf_groundOffset({lat, lon}, {standLat, standLon});
    const double distance = gf_length(stand);
    const double toStand = distance > 0 ? gf_directionOf(stand) : heading;
    if (distance > 0 && std::abs(gf_courseDifference(toStand, heading)) <= headingToleranceRad) {
        const double stepM = standRollStepM();
        if (distance <= stepM) {
            lat = standLat;
            lon = standLon;
        } else {
            const LatLon p =
                gf_groundPosition({lat, lon}, {stand.east * stepM / distance, stand.north * stepM / distance});
            lat = p.lat;
            lon = p.lon;
        }
    } else if (distance >= arrivedM) {
        turnToward(toStand);
    } else if (std::abs(gf_courseDifference(standHeading, heading)) > headingToleranceRad) {
        turnToward(standHeading);
    } else {
        return; // on the stand at its heading
    }
    keepTarget();
}

} // namespace ozk

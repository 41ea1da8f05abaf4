// The motion of a live aircraft on the ground: it moves where its nose points, backwards while it is
// pushed back. Where its way leaves more than a few degrees off the nose it stands and turns first; it
// runs a ground curve no faster than the curve's tangent may turn at its turn rate; it never steps
// farther than its speed allows. A target it has not reached stays its target past the target's due
// tick, so a slowed aircraft comes in late instead of cutting across to the next point or dashing after
// it.
#include "engine/live/ground_plane.h"
#include "engine/live/motion.h"

#include "core/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double rollToleranceRad = ozk::turnInPlaceAboveDeg * ozk::degToRad;
// Closer to its target than this the aircraft is on it.
constexpr double onTargetM = 0.001;
// The least progress along a curve per tick: a curve that folds back on itself still ends.
constexpr double minCurvePace = 1e-5;

} // namespace

namespace ozk {

void LiveAircraft::moveOnGround() {
    if (hasGroundCurve()) {
        followGroundCurve();
    } else if (rollsOntoStand()) {
        rollOntoStand();
    } else if (phase != FlightPhase::PushBackDone) {
        rollStraight();
    }
}

double LiveAircraft::noseFor(double travel) const {
    return phase == FlightPhase::PushBack ? gf_wrapHeading(travel + std::numbers::pi) : travel;
}

void LiveAircraft::keepTarget() {
    TrackPoint &target = track.front();
    const std::int64_t now = gf_tickNow();
    if (target.dueTick <= now + 1) target.dueTick = gf_clampTick(now + 2);
}

double LiveAircraft::ticksLeft() const {
    return static_cast<double>(std::max<std::int64_t>(std::int64_t{track.front().dueTick} - gf_tickNow(), 1));
}

void LiveAircraft::rollStraight() {
    const TrackPoint &target = track.front();
    const GroundVector way = gf_groundOffset({lat, lon}, gf_pointPosition(target));
    const double distance = gf_length(way);
    if (distance <= onTargetM) {
        lat = target.lat;
        lon = target.lon;
        return;
    }
    const double nose = noseFor(ozk::gf_directionOf(way));
    const bool facing = std::abs(gf_courseDifference(nose, heading)) <= rollToleranceRad;
    turnToward(nose);
    const double step = facing ? std::min(distance / ticksLeft(), groundStepM) : 0;
    if (step >= distance) {
        lat = target.lat;
        lon = target.lon;
        return;
    }
    const LatLon p = gf_groundPosition({lat, lon}, {way.east * step / distance, way.north * step / distance});
    lat = p.lat;
    lon = p.lon;
    keepTarget();
}

void LiveAircraft::followGroundCurve() {
    const GroundCurve &c = groundCurve;
    const double t = curveParameter;
    const double tangent = gf_curveTangent(c, t);
    if (std::abs(gf_courseDifference(noseFor(tangent), heading)) > rollToleranceRad) {
        turnToward(noseFor(tangent));
        keepTarget();
        return;
    }
    // The even pace along the curve that ends it when its end is due, slowed where the speed or the
    // tangent's turn would exceed what the aircraft can do; checked over the step itself, where the curve
    // bends unevenly.
    const GroundVector v = gf_curveVelocity(c, t);
    const double speed = gf_length(v);
    const double stepM = std::min(gf_curveLengthM(c, t) / ticksLeft(), groundStepM);
    double dt = speed > 0 ? stepM / speed : (1 - t) / ticksLeft();
    const double bend = std::abs(gf_cross(v, gf_curveBend(c)));
    if (bend > 0) dt = std::min(dt, turnRateBase * speed * speed / bend);
    const GroundVector from = gf_curveOffset(c, t);
    for (int k = 0; k < 4 && dt > 0; ++k) {
        const GroundVector to = gf_curveOffset(c, t + dt);
        const double turn = std::abs(gf_courseDifference(gf_curveTangent(c, t + dt), tangent));
        const double chord = gf_length({to.east - from.east, to.north - from.north});
        const double over = std::max(turn / turnRateBase, chord / groundStepM);
        if (over <= 1) break;
        dt /= over;
    }
    const double s = std::min(t + std::max(dt, minCurvePace), 1.0);
    LatLon point;
    double h = 0;
    if (!gf_groundCurvePoint(c, s, point, h)) {
        gf_logText(fmt::format("{} error in curve at index: {:.2F}", identity.callsign, s));
        return;
    }
    curveParameter = s;
    lat = point.lat;
    lon = point.lon;
    turnToward(noseFor(gf_curveTangent(c, s)));
    if (s < 1) keepTarget();
}

} // namespace ozk

// The flat plane of the ground motion: metres east and north of an origin, as the ground curves use it.
#pragma once

#include "core/geodesy.h"

#include <cmath>
#include <numbers>

namespace ozk {

struct GroundVector {
    double east = 0;
    double north = 0;
};

inline double gf_cross(GroundVector a, GroundVector b) {
    return a.east * b.north - a.north * b.east;
}

inline double gf_length(GroundVector a) {
    return std::hypot(a.east, a.north);
}

inline GroundVector gf_minus(GroundVector a, GroundVector b) {
    return {a.east - b.east, a.north - b.north};
}

inline double gf_dot(GroundVector a, GroundVector b) {
    return a.east * b.east + a.north * b.north;
}

// The direction of a vector, radians from north in [0, 2 pi).
inline double gf_directionOf(GroundVector v) {
    const double d = std::atan2(v.east, v.north);
    return d < 0 ? d + 2 * std::numbers::pi : d;
}

// The unit vector of a heading (radians from north).
inline GroundVector gf_unitAlong(double heading) {
    return {std::sin(heading), std::cos(heading)};
}

// The way from the origin along an arc that leaves it on the track (radians from north): its length in
// metres and the radians it turns (to the right positive); a straight where it hardly turns.
inline GroundVector gf_arcOffset(double track, double metres, double turned) {
    if (std::abs(turned) <= 1e-9) return {metres * std::sin(track), metres * std::cos(track)};
    const double radius = metres / turned;
    return {radius * (std::cos(track) - std::cos(track + turned)),
            radius * (std::sin(track + turned) - std::sin(track))};
}

// The position in metres east and north of the origin.
inline GroundVector gf_groundOffset(LatLon origin, LatLon p) {
    return {(p.lon - origin.lon) * std::cos(origin.lat * degToRad) * metresPerDegreeLat,
            (p.lat - origin.lat) * metresPerDegreeLat};
}

// The position the metres east and north of the origin.
inline LatLon gf_groundPosition(LatLon origin, GroundVector offset) {
    return {origin.lat + offset.north / metresPerDegreeLat,
            origin.lon + offset.east / (std::cos(origin.lat * degToRad) * metresPerDegreeLat)};
}

// The quadratic ground curve from its origin through its control point P1 to its end P2, its parameter t
// running from 0 to 1: the point, the derivative in metres per unit of t, the second derivative, the
// direction of travel and the length.
inline GroundVector gf_curveOffset(const GroundCurve &c, double t) {
    return {2 * t * (1 - t) * c.p1East + t * t * c.p2East, 2 * t * (1 - t) * c.p1North + t * t * c.p2North};
}
inline GroundVector gf_curveVelocity(const GroundCurve &c, double t) {
    return {2 * (1 - t) * c.p1East + 2 * t * (c.p2East - c.p1East),
            2 * (1 - t) * c.p1North + 2 * t * (c.p2North - c.p1North)};
}
inline GroundVector gf_curveBend(const GroundCurve &c) {
    return {2 * (c.p2East - 2 * c.p1East), 2 * (c.p2North - 2 * c.p1North)};
}
// A curve that starts on its control point leaves along its bend.
inline double gf_curveTangent(const GroundCurve &c, double t) {
    const GroundVector v = gf_curveVelocity(c, t);
    return gf_directionOf(gf_length(v) > 1e-9 ? v : gf_curveBend(c));
}
// The length in metres from the parameter on, summed over chords of an eighth of that part each.
inline double gf_curveLengthM(const GroundCurve &c, double from = 0) {
    constexpr int pieces = 8;
    double length = 0;
    GroundVector a = gf_curveOffset(c, from);
    for (int k = 1; k <= pieces; ++k) {
        const GroundVector b = gf_curveOffset(c, from + (1 - from) * k / pieces);
        length += gf_length({b.east - a.east, b.north - a.north});
        a = b;
    }
    return length;
}

} // namespace ozk

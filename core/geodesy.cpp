/*
 * Computes distances, courses and positions on a sphere, along with points on a short ground curve
 * treated as flat. Positions come in and go out in degrees, while bearings, headings and courses
 * are radians, so each function converts on entry and, for positions, on return. The functions
 * keep no state.
 */
#include "core/geodesy.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using ozk::degToRad;
using ozk::LatLon;
using ozk::radToDeg;
using std::numbers::pi;

double gf_distanceNm(LatLon a, LatLon b) {
    const double latA = a.lat * degToRad, latB = b.lat * degToRad;
    const double sinLat = std::sin((latA - latB) / 2);
    const double sinLon = std::sin((a.lon - b.lon) * degToRad / 2);
    // Rounding can lift the term of nearly opposite points above 1, where asin has no value.
    const double h = std::clamp(sinLat * sinLat + std::cos(latA) * std::cos(latB) * sinLon * sinLon, 0.0, 1.0);
    // The arcsine is half the central angle, hence the factor of twice the radius. One degree
    // along the equator gives 0.0087266 * 6875.49, about 60 nm.
    return std::asin(std::sqrt(h)) * ozk::nmPerRadianTimes2;
}

LatLon gf_destinationPoint(LatLon from, double bearingRad, double distanceFt) {
    const double d = distanceFt * ozk::radiansPerFoot;
    const double phi1 = from.lat * degToRad;
    const double lon1 = from.lon * degToRad;
    const double phi2 = std::asin(std::sin(phi1) * std::cos(d) + std::cos(phi1) * std::sin(d) * std::cos(bearingRad));
    // Wraps the longitude into one turn. fmod keeps the sign of its dividend, so 190 degrees comes
    // out as 190 again and needs the correction below to become -170.
    double lambda = pi - std::fmod(pi - lon1 -
                                       std::atan2(std::sin(bearingRad) * std::sin(d) * std::cos(phi1),
                                                  std::cos(d) - std::sin(phi1) * std::sin(phi2)),
                                   2 * pi);
    if (lambda < -pi)
        lambda += 2 * pi;
    else if (lambda > pi)
        lambda -= 2 * pi;
    return {phi2 * radToDeg, lambda * radToDeg};
}

bool gf_groundCurvePoint(const ozk::GroundCurve &c, double s, LatLon &point, double &heading) {
    // Written as a negated range test so that an s that is not a number fails too. On every false
    // return point and heading keep their old values.
    if (std::isnan(c.p1East) || std::isnan(c.p1North) || !(s >= c.s0 && s <= c.s1)) return false;
    const double t = (s - c.s0) / (c.s1 - c.s0);
    // Coinciding ends give no parameter (0 / 0): no point rather than a success with nothing set.
    if (!(t >= 0 && t <= 1)) return false;
    // A quadratic Bezier curve whose first point is the origin, so its (1 - t)^2 term is zero.
    // With p1East 10, p2East 20 and t 0.5 this gives 5 + 5 = 10 m.
    const double east = c.p1East * 2 * t * (1 - t) + c.p2East * t * t;
    const double north = c.p1North * 2 * t * (1 - t) + c.p2North * t * t;
    if (std::isnan(east) || std::isnan(north)) return false;
    // Direction of the curve's derivative; east goes first so that the angle runs clockwise from
    // north.
    double h = std::atan2(2 * (1 - t) * c.p1East + 2 * t * (c.p2East - c.p1East),
                          2 * (1 - t) * c.p1North + 2 * t * (c.p2North - c.p1North));
    if (h < 0)
        h += 2 * pi;
    else if (h > 2 * pi)
        h -= 2 * pi;
    // A degree of longitude shrinks with the cosine of the latitude, taken at the origin for the
    // whole curve.
    point = {c.originLat + north / ozk::metresPerDegreeLat,
             c.originLon + east / (std::cos(c.originLat * degToRad) * ozk::metresPerDegreeLat)};
    heading = h;
    return true;
}

double gf_initialCourse(LatLon from, LatLon to) {
    const double phi1 = from.lat * degToRad, phi2 = to.lat * degToRad;
    const double dLon = (to.lon - from.lon) * degToRad;
    const double theta = std::atan2(std::sin(dLon) * std::cos(phi2),
                                    std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLon));
    if (theta >= 0) return theta;
    // A tiny negative angle would round up to 2 pi itself.
    const double course = theta + 2 * pi;
    return course < 2 * pi ? course : 0.0;
}

double gf_angleDifference(double a, double b) {
    if (a < b) {
        const double d = b - a;
        return d > pi ? d - 2 * pi : d;
    }
    if (a > b) return -gf_angleDifference(b, a);
    return 0;
}

bool gf_isNotNullIsland(LatLon p) {
    return !(p.lat >= 0 && p.lat <= 0.0009 && p.lon >= 0 && p.lon <= 0.05);
}

std::string gf_latLonText(LatLon p) {
    return fmt::format("{:.6f},{:.6f}", p.lat, p.lon);
}

std::string gf_formatDouble(std::string_view format, double value) {
    return fmt::format(fmt::runtime(format), value);
}

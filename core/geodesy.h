// Positions and angles on a spherical Earth whose great-circle minute of arc is one nautical mile.
#pragma once

#include <limits>
#include <string>
#include <string_view>

namespace ozk {

// Degrees, north and east positive.
struct LatLon {
    double lat = 0;
    double lon = 0;
};

// A taxiing aircraft's quadratic ground curve from the origin over the control point P1 to the end
// point P2 (metres east and north of the origin), for the path parameter s in [s0, s1]. A control
// point that is not a number means no curve.
struct GroundCurve {
    double originLat = 0;
    double originLon = 0;
    double s0 = 0;
    double p2North = 0;
    double p2East = 0;
    double s1 = 0;
    double p1East = std::numeric_limits<double>::quiet_NaN();
    double p1North = std::numeric_limits<double>::quiet_NaN();
};

inline constexpr double earthRadiusNm = 3437.7467707849;
inline constexpr double earthRadiusFt = 20888146.4;
inline constexpr double degToRad = 0.017453292519943295;
inline constexpr double radToDeg = 57.29577951308232;
inline constexpr double metresPerDegreeLat = 111132.95;
inline constexpr double radiansPerFoot = 4.787404208238998e-8;
inline constexpr double nmPerRadianTimes2 = 6875.493541569878;

} // namespace ozk

// Great-circle distance in nautical miles (haversine).
double gf_distanceNm(ozk::LatLon a, ozk::LatLon b);
// The point reached from a position on an initial bearing (radians) after a distance in feet;
// longitude in [-180, 180].
ozk::LatLon gf_destinationPoint(ozk::LatLon from, double bearingRad, double distanceFt);
// The point and heading (radians from north, [0, 2 pi]) at s on the curve; false without a curve,
// for s outside [s0, s1], and for a curve whose parameter range is a single point.
bool gf_groundCurvePoint(const ozk::GroundCurve &curve, double s, ozk::LatLon &point, double &heading);
// The initial great-circle course from one position to another, radians in [0, 2 pi).
double gf_initialCourse(ozk::LatLon from, ozk::LatLon to);
// The signed smallest turn from heading a to heading b, radians in [-pi, pi].
double gf_angleDifference(double a, double b);
// False for a position in the box of a never-set, all-zero position.
bool gf_isNotNullIsland(ozk::LatLon position);
// "{:.6f},{:.6f}" of latitude and longitude.
std::string gf_latLonText(ozk::LatLon position);
// The value formatted by a format text the program gives at run time; throws fmt::format_error.
std::string gf_formatDouble(std::string_view format, double value);

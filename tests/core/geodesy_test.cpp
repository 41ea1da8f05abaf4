/*
 * Checks the spherical geometry on points whose answers can be worked out by hand: distance,
 * destination, course, angle difference, the curve on the ground and the text forms. Angles are in
 * radians, while positions are in degrees. Most effort goes to the edges, such as opposite points,
 * the 180 degree meridian, the full turn and refused curve input, where rounding or wrapping
 * decides the result.
 */
#include "core/geodesy.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace {

using ozk::GroundCurve;
using ozk::LatLon;
using std::numbers::pi;

TEST(Geodesy, Distance) {
    struct Case {
        LatLon a, b;
        double nm;
    };
    // One degree of a great circle is 60 nautical miles. At 50 N a degree of longitude shrinks by
    // the cosine of the latitude: 60 * 0.64279 = 38.567.
    const Case cases[] = {
        {{0, 0}, {1, 0}, 60.0}, {{0, 0}, {0, 1}, 60.0},         {{50, 10}, {50, 11}, 38.567},
        {{52, 4}, {52, 4}, 0},  {{0, 0}, {0, 180}, 180 * 60.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(gf_distanceNm(c.a, c.b), c.nm, 0.001) << c.a.lat << "," << c.a.lon;
}

TEST(Geodesy, NearlyOppositePointsGiveADistance) {
    for (double lat : {0.0, 1e-9, 45.0, 89.999999}) {
        // The second point lies 1e-12 degrees off the exact opposite. With a formula ending in an
        // inverse sine or cosine, rounding here can push the argument past 1 and give NaN.
        const double d = gf_distanceNm({lat, 10}, {-lat, 10 - 180 + 1e-12});
        EXPECT_FALSE(std::isnan(d)) << lat;
        EXPECT_NEAR(d, 180 * 60.0, 0.01) << lat;
    }
}

TEST(Geodesy, DestinationPoint) {
    // 364567.2 feet are 60 nautical miles, one degree. East from 179.9 that reaches 180.9, which
    // has to come back as -179.1.
    const LatLon across = gf_destinationPoint({0, 179.9}, pi / 2, 364567.2);
    EXPECT_NEAR(across.lat, 0, 1e-6);
    EXPECT_NEAR(across.lon, -179.1, 1e-6);
    const LatLon north = gf_destinationPoint({10, 20}, 0, 364567.2);
    EXPECT_NEAR(north.lat, 11, 1e-6);
    EXPECT_NEAR(north.lon, 20, 1e-9);
    const LatLon west = gf_destinationPoint({0, -179.9}, 3 * pi / 2, 364567.2);
    EXPECT_NEAR(west.lon, 179.1, 1e-6);
    const LatLon back = gf_destinationPoint({52.3, 4.76}, 1.0, 50000);
    // The factors 2 and / 2 cancel out: the expected distance is the angle travelled times the
    // earth's radius.
    EXPECT_NEAR(gf_distanceNm({52.3, 4.76}, back), 50000 * ozk::radiansPerFoot * 2 * ozk::earthRadiusNm / 2, 1e-6);
}

TEST(Geodesy, GroundCurve) {
    // The curve starts at the origin, heads for a control point 100 m north and ends 100 m north
    // and 100 m east, while s runs from 10 to 20. Designated initializers must follow the order in
    // which the members are declared.
    GroundCurve curve{.originLat = 52,
                      .originLon = 4,
                      .s0 = 10,
                      .p2North = 100,
                      .p2East = 100,
                      .s1 = 20,
                      .p1East = 0,
                      .p1North = 100};
    LatLon p;
    double heading = -1;
    ASSERT_TRUE(gf_groundCurvePoint(curve, 10, p, heading));
    EXPECT_DOUBLE_EQ(p.lat, 52);
    EXPECT_DOUBLE_EQ(p.lon, 4);
    EXPECT_NEAR(heading, 0, 1e-12); // towards the control point, due north

    ASSERT_TRUE(gf_groundCurvePoint(curve, 20, p, heading));
    EXPECT_NEAR(p.lat, 52 + 100 / ozk::metresPerDegreeLat, 1e-12);
    // Metres east become degrees through the cosine of the origin's latitude, not of the point's
    // own.
    EXPECT_NEAR(p.lon, 4 + 100 / (std::cos(52 * ozk::degToRad) * ozk::metresPerDegreeLat), 1e-12);
    EXPECT_NEAR(heading, pi / 2, 1e-12); // leaving the control point towards the end, due east

    // Now the start heads 50 m west per 100 m north, about -0.46 rad, which is reported as about
    // 5.82.
    curve.p1East = -50; // a heading west of north comes out in [0, 2 pi]
    ASSERT_TRUE(gf_groundCurvePoint(curve, 10, p, heading));
    EXPECT_GT(heading, pi);
    EXPECT_LT(heading, 2 * pi);
}

TEST(Geodesy, GroundCurveRefusals) {
    const GroundCurve curve{.originLat = 52,
                            .originLon = 4,
                            .s0 = 10,
                            .p2North = 100,
                            .p2East = 100,
                            .s1 = 20,
                            .p1East = 0,
                            .p1North = 100};
    GroundCurve none = curve;
    none.p1East = NAN;
    GroundCurve point = curve; // both ends of the parameter range coincide
    point.s1 = point.s0;
    struct Case {
        // A reference is enough even for the GroundCurve{} below: brace initialization keeps that
        // temporary alive as long as the array.
        const GroundCurve &curve;
        double s;
    };
    const Case cases[] = {{curve, 20.001}, {curve, 9.999}, {curve, NAN}, {none, 15}, {GroundCurve{}, 0}, {point, 10}};
    for (const auto &c : cases) {
        // Values no result would leave by chance, to show that a refusal doesn't touch the
        // outputs.
        LatLon p{1, 2};
        double heading = 3;
        EXPECT_FALSE(gf_groundCurvePoint(c.curve, c.s, p, heading)) << c.s;
        EXPECT_EQ(p.lat, 1);
        EXPECT_EQ(heading, 3);
    }
}

TEST(Geodesy, AngleDifference) {
    // The second angle minus the first, taken the short way round: 6.1 - 2 pi = -0.183.
    EXPECT_DOUBLE_EQ(gf_angleDifference(0.1, 6.2), -0.1831853071795857);
    EXPECT_DOUBLE_EQ(gf_angleDifference(6.2, 0.1), 0.1831853071795857);
    EXPECT_DOUBLE_EQ(gf_angleDifference(1, 2), 1);
    EXPECT_DOUBLE_EQ(gf_angleDifference(2, 1), -1);
    EXPECT_EQ(gf_angleDifference(4, 4), 0);
    EXPECT_DOUBLE_EQ(gf_angleDifference(0, pi), pi);
}

TEST(Geodesy, InitialCourse) {
    struct Case {
        LatLon to;
        double course;
    };
    // The last target gives a course of about -1e-16. Adding 2 pi to that rounds to 2 pi itself,
    // which the range below excludes, so 0 is expected.
    const Case cases[] = {{{0, 1}, pi / 2}, {{1, 0}, 0}, {{0, -1}, 3 * pi / 2}, {{-1, 0}, pi}, {{10, -1e-15}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(gf_latLonText(c.to));
        const double course = gf_initialCourse({0, 0}, c.to);
        EXPECT_NEAR(course, c.course, 1e-12);
        EXPECT_GE(course, 0);
        EXPECT_LT(course, 2 * pi);
    }
    // North-east from 50 N: the great circle starts a little east of the rhumb line's 45 degrees.
    EXPECT_NEAR(gf_initialCourse({50, 8}, {50.01, 8.01}) * 180 / pi, 32.73, 0.01);
}

TEST(Geodesy, NullIsland) {
    struct Case {
        LatLon p;
        bool set;
    };
    // The box that counts as unset reaches north and east from 0, 0: latitude 0.001 is already
    // outside, longitude 0.05 still inside, and small negative values are outside.
    for (const auto &c : {Case{{0, 0}, false}, Case{{0.0009, 0.05}, false}, Case{{0.001, 0}, true},
                          Case{{-0.0001, 0}, true}, Case{{0, 0.0501}, true}, Case{{0, -0.01}, true}})
        EXPECT_EQ(gf_isNotNullIsland(c.p), c.set) << c.p.lat << "," << c.p.lon;
}

TEST(Geodesy, Texts) {
    EXPECT_EQ(gf_latLonText({52.1, 4.75}), "52.100000,4.750000");
    EXPECT_EQ(gf_latLonText({-33.9461, -151.177}), "-33.946100,-151.177000");
    EXPECT_EQ(gf_formatDouble("true heading:{:.2F}", 271.456), "true heading:271.46");
    // The unclosed brace is found when the call runs, so a bad pattern shows up as an exception.
    EXPECT_THROW(gf_formatDouble("bad {:d", 1.0), fmt::format_error);
}

} // namespace

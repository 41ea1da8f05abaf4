// Track following: segment timing, stationary points, speed estimates, ground curves, mid points and
// dead reckoning.
#include "engine/live/motion.h"

#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace ozk;
using namespace ozk::test;
using std::numbers::pi;

constexpr double degree = pi / 180;

using Motion = EngineTest;

TEST_F(Motion, APastDueReportGivesASegmentOfAQuarterSecond) {
    engineTickCount = 1000;
    LiveAircraft a =
        inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 250, 900, 5000), pointAt(20, 0, 250, 950, 5000)});
    a.nextSegment();
    ASSERT_EQ(a.track.size(), 1u);
    EXPECT_EQ(a.track.front().dueTick, 1025);
    EXPECT_DOUBLE_EQ(a.latStep * 25, a.track.front().lat - a.lat);
}

TEST_F(Motion, StationaryNextPointSkippedInTheAirHoveredByAHelicopter) {
    for (const AircraftCategory category : {AircraftCategory::Large, AircraftCategory::Rotorcraft}) {
        SCOPED_TRACE(static_cast<int>(category));
        engineTickCount = 100;
        TrackPoint hover = pointAt(1000, 0, 0, 400, 2000);
        hover.stationary = true;
        LiveAircraft a =
            inSimAircraft(category, {pointAt(0, 0, 100, 100, 2000), hover, pointAt(3000, 0, 100, 700, 2000)});
        a.nextSegment();
        if (category == AircraftCategory::Rotorcraft) {
            EXPECT_TRUE(a.track.front().stationary);
            EXPECT_EQ(a.track.size(), 2u);
        } else {
            EXPECT_FALSE(a.track.front().stationary);
            EXPECT_EQ(a.track.size(), 1u);
        }
    }
}

TEST_F(Motion, SpeedOfTwoStandingReportsIsDistanceOverTimeAtLeastOneKnot) {
    struct Case {
        double northM;
        std::int32_t due;
        double speed;
    };
    // 1852 m in 360000 ticks is 1 kt; 926 m in 10 ticks would be 1800 kt; 1 m in an hour is below 1 kt.
    for (const Case &c : {Case{1852, 360000, 1.0}, Case{926, 10, 926.0 / 1852 * 360000 / 25}, Case{1, 360000, 1.0}}) {
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0), pointAt(c.northM, 0, 0, c.due)});
        EXPECT_NEAR(a.estimateSpeedKt(), c.speed, c.speed * 1e-3) << c.northM;
    }
    LiveAircraft moving = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 10, 0), pointAt(100, 0, 20, 1000)});
    EXPECT_DOUBLE_EQ(moving.estimateSpeedKt(), 15);
}

// A taxi turn at the next point: curved up to 160 degrees from where the aircraft is to the point after
// it, run no faster than its tangent may turn: the heading turns monotonically at no more than the turn
// rate, every step goes where the nose points, and the aircraft comes round onto the leg after the turn,
// later than the point is due when the turn is sharp for its speed.
TEST_F(Motion, TaxiTurnsAsCurves) {
    struct Case {
        double turnDeg;
        double speedKt; // above 43 kt a sharp turn is not split at a mid point first
        bool curved;
        bool late;
    };
    for (const Case &c : {Case{30, 15, true, false}, Case{150, 45, true, true}, Case{170, 45, false, true}}) {
        SCOPED_TRACE(c.turnDeg);
        engineTickCount = 0;
        const double t = c.turnDeg * degree;
        const auto leg = static_cast<std::int32_t>(100.0 / 1852 * 360000 / c.speedKt); // 100 m
        const TrackPoint after = pointAt(100 + 100 * std::cos(t), 100 * std::sin(t), c.speedKt, 2 * leg);
        LiveAircraft a = inSimAircraft(AircraftCategory::Large,
                                       {pointAt(0, 0, c.speedKt, 0), pointAt(100, 0, c.speedKt, leg), after,
                                        pointAt(100 + 200 * std::cos(t), 200 * std::sin(t), c.speedKt, 3 * leg)});
        a.heading = 0;
        a.nextSegment();
        EXPECT_EQ(!std::isnan(a.groundCurve.p1East), c.curved);
        if (!c.curved) continue;
        EXPECT_NEAR(a.curveTurnDeg, c.turnDeg, 0.01);
        EXPECT_DOUBLE_EQ(a.track.front().lat, after.lat); // the point of the turn is dropped
        const std::int32_t due = a.track.front().dueTick;
        double previous = a.heading;
        double largestTurn = 0, largestOffNose = 0;
        // The segment's ticks, until the aircraft is on the point after the turn and that point is due.
        while (engineTickCount.load() < a.track.front().dueTick) {
            const LatLon position{a.lat, a.lon};
            a.integrateTick();
            engineTickCount.store(engineTickCount.load() + 1);
            const double turn = a.heading - previous;
            EXPECT_GE(turn, -1e-12);
            largestTurn = std::max(largestTurn, turn);
            previous = a.heading;
            if (gf_distanceNm(position, {a.lat, a.lon}) * 1852 > 0.001)
                largestOffNose =
                    std::max(largestOffNose,
                             std::abs(gf_courseDifference(gf_initialCourse(position, {a.lat, a.lon}), a.heading)));
        }
        EXPECT_LE(largestTurn, a.turnRateBase + 1e-12);
        EXPECT_LT(largestOffNose, degree);
        EXPECT_EQ(engineTickCount.load() > due + 50, c.late); // half a second
        EXPECT_LT(gf_distanceNm({a.lat, a.lon}, gf_pointPosition(after)) * 1852, 0.01);
        EXPECT_NEAR(a.heading, t, degree);
    }
}

TEST_F(Motion, MidPointsForSharpSlowTurnsAndSpeedChanges) {
    struct Case {
        const char *what;
        std::deque<TrackPoint> points;
        bool inserted;
    };
    const Case cases[] = {
        {"turn of 90 degrees at walking speed after 100 m and 1000 ticks",
         {pointAt(0, 0, 10, 0), pointAt(100, 0, 10, 1000), pointAt(100, 100, 10, 2000)},
         true},
        {"the same turn after 40 m",
         {pointAt(0, 0, 10, 0), pointAt(40, 0, 10, 1000), pointAt(40, 100, 10, 2000)},
         false},
        {"speed change of 6 kt over 150 m", {pointAt(0, 0, 10, 0), pointAt(150, 0, 16, 1000)}, true},
        {"speed change of 6 kt over 90 m", {pointAt(0, 0, 10, 0), pointAt(90, 0, 16, 1000)}, false},
        {"speed change of 5 kt over 150 m", {pointAt(0, 0, 10, 0), pointAt(150, 0, 15, 1000)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engineTickCount = 0;
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, c.points);
        const TrackPoint next = c.points[1];
        a.nextSegment();
        const TrackPoint &target = a.track.front();
        if (c.inserted) {
            EXPECT_NEAR(target.lat, (c.points[0].lat + next.lat) / 2, 1e-12);
            EXPECT_DOUBLE_EQ(target.groundSpeedKt, (c.points[0].groundSpeedKt + next.groundSpeedKt) / 2);
        } else if (!std::isnan(a.groundCurve.p1East)) {
            EXPECT_DOUBLE_EQ(target.lat, c.points[2].lat);
        } else {
            EXPECT_DOUBLE_EQ(target.lat, next.lat);
        }
    }
}

TEST_F(Motion, DeadReckoningInTheAirAndOnAStand) {
    lateralRangeNm = 50;
    struct Case {
        const char *what;
        double userDistanceNm;
        int points;
    };
    for (const Case &c : {Case{"1 nm inside the range", 49, 8}, Case{"at the edge of the range", 49.6, 0}}) {
        SCOPED_TRACE(c.what);
        engineTickCount = 100;
        {
            const std::lock_guard lock(userAcMutex);
            userAcSnapshot.latitude = 50 + c.userDistanceNm / 60;
            userAcSnapshot.longitude = 8;
        }
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 400, 100, 30000)});
        int points = 0;
        double speed = 400;
        while (a.state == LifecycleState::InSim) {
            a.nextSegment();
            if (a.state != LifecycleState::InSim) break;
            ++points;
            speed *= 0.95;
            EXPECT_NEAR(a.track.front().groundSpeedKt, speed, 1e-9);
            // Eight seconds ahead, re-timed by distance over the mean speed of the segment.
            EXPECT_NEAR(a.track.front().dueTick - engineTickCount.load(), 800, 40);
            engineTickCount = a.track.front().dueTick;
        }
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(a.state, LifecycleState::Removing);
    }

    engineTickCount = 100;
    TrackPoint standing = pointAt(0, 0, 0, 100);
    standing.stationary = true;
    LiveAircraft parked = inSimAircraft(AircraftCategory::Large, {standing});
    parked.phase = FlightPhase::Parked;
    parked.nextSegment();
    EXPECT_EQ(parked.track.front().dueTick, 100 + 60480000);
    engineTickCount = parked.track.front().dueTick;
    parked.nextSegment();
    EXPECT_EQ(parked.state, LifecycleState::Removing);
}

TEST_F(Motion, CollisionPathWithTheUserBeforeCreation) {
    {
        const std::lock_guard lock(userAcMutex);
        userAcSnapshot.latitude = 50.05; // 3 nm north
        userAcSnapshot.longitude = 8;
        userAcSnapshot.altitude = 3000;
    }
    struct Case {
        const char *what;
        double eastOfCourseM;
        double altitudeFt;
        bool onPath;
    };
    for (const Case &c : {Case{"heading for the user", 0, 3500, true}, Case{"1000 m beside the line", 1000, 3500, true},
                          Case{"1500 m beside the line", 1500, 3500, false}, Case{"3000 ft above", 0, 6000, false}}) {
        SCOPED_TRACE(c.what);
        LiveAircraft a =
            inSimAircraft(AircraftCategory::Large, {pointAt(0, c.eastOfCourseM, 200, 0, c.altitudeFt),
                                                    pointAt(1000, c.eastOfCourseM, 200, 1000, c.altitudeFt)});
        a.state = LifecycleState::NotCreated;
        EXPECT_EQ(a.onUserCollisionPath(), c.onPath);
    }
}

} // namespace

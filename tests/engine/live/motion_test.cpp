// Track following: the pace on the due ticks, stationary points, speed estimates, taxi turns and dead
// reckoning.
#include "engine/live/motion.h"

#include "core/geodesy.h"

#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace ozk;
using namespace ozk::test;
using std::numbers::pi;

constexpr double degree = pi / 180;

using Motion = EngineTest;

constexpr double metresPerDegreeLon = metresPerDegreeLat * 0.6427876096865394; // at 50 deg north

// A way straight north along 8 deg east in the air, a point a second at the speed given; `backM` moves one
// point back along it.
std::deque<TrackPoint> northInTheAir(double kt, int seconds, double altitudeFt, int backAt = -1, double backM = 0) {
    const double metresPerSecond = kt * 1852 / 3600;
    std::deque<TrackPoint> points;
    for (int k = 0; k <= seconds; ++k)
        points.push_back(pointAt(k * metresPerSecond - (k == backAt ? backM : 0), 0, kt, k * 100, altitudeFt));
    return points;
}

// An aircraft behind its reports' due ticks (its creation late, a gap): it makes the time up at a bounded
// pace, at most a quarter faster than its reports in the air (10 s behind) and half as fast again on the
// ground (20 s behind), never jumping, and is back on its due ticks within a minute.
TEST_F(Motion, TimeBehindTheReportsIsMadeUpAtABoundedPace) {
    struct Case {
        const char *what;
        double speedKt;
        double altitudeFt;
        double fastestShare;
        double behindS;
    };
    for (const Case &c : {Case{"in the air", 250, 10000, 1.25, 10}, Case{"taxiing", 15, 0, 1.5, 20}}) {
        SCOPED_TRACE(c.what);
        engineTickCount = static_cast<std::int32_t>(100 * c.behindS);
        const double metresPerTick = c.speedKt * 1852 / 360000;
        std::deque<TrackPoint> points;
        for (int k = 0; k <= 120; ++k) // a point a second, the first due the seconds behind ago
            points.push_back(pointAt(k * 100 * metresPerTick, 0, c.speedKt, k * 100, c.altitudeFt));
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, points);
        a.heading = 0;
        double longestStep = 0;
        LatLon before{a.lat, a.lon};
        for (int t = 0; t < 6000; ++t) {
            runTicks(a, 1);
            longestStep = std::max(longestStep, gf_distanceNm(before, {a.lat, a.lon}) * 1852);
            before = {a.lat, a.lon};
        }
        EXPECT_LE(longestStep, c.fastestShare * metresPerTick * 1.001);
        // Where the due ticks put it now, along the straight way north: within a second of it.
        const double dueNorthM = engineTickCount.load() * metresPerTick;
        const double northM = (a.lat - 50.0) * metresPerDegreeLat;
        EXPECT_LT(std::abs(dueNorthM - northM), 100 * metresPerTick);
    }
}

// An airliner in the air whose report lies back of the one before (the jitter of the service's positions):
// once it is past that point it flies on along its way, on its due ticks, and does not turn back for it nor
// fly on away from its way.
TEST_F(Motion, AReportBackOfTheOneBeforeIsPassedInTheAir) {
    engineTickCount = 0;
    constexpr double kt = 250;
    LiveAircraft a = inSimAircraft(AircraftCategory::Large, northInTheAir(kt, 180, 10000, 20, 300));
    a.heading = 0;
    double farthestAsideM = 0;
    for (int t = 0; t < 15000 && a.state == LifecycleState::InSim; ++t) {
        runTicks(a, 1);
        farthestAsideM = std::max(farthestAsideM, std::abs(a.lon - 8.0) * metresPerDegreeLon);
    }
    EXPECT_EQ(a.state, LifecycleState::InSim);
    EXPECT_LT(farthestAsideM, 50);
    // Where the due ticks put it now, along the straight way north: within a second of it.
    const double metresPerSecond = kt * 1852 / 3600;
    const double dueNorthM = engineTickCount.load() / 100.0 * metresPerSecond;
    EXPECT_LT(std::abs(dueNorthM - (a.lat - 50.0) * metresPerDegreeLat), metresPerSecond);
}

// An airliner off its way, which runs on straight north (its way drawn afresh after a gap): 3 km west of it
// and headed straight east at it, it turns to rejoin the way at a bounded angle and its nose does not swing
// past that angle and take it across the way and far past it; 450 m west of it and headed along it, it
// comes back onto it without swinging across it and round it again.
TEST_F(Motion, FarOffItsWayItRejoinsItWithoutSwingingPast) {
    struct Case {
        double westM;
        double headingDeg;
        double kt;
        double pastM; // at most this far east of the way
    };
    for (const Case &c : {Case{3000, 90, 200, 150}, Case{450, 0, 250, 60}}) {
        SCOPED_TRACE(c.westM);
        engineTickCount = 0;
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, northInTheAir(c.kt, 400, 7000));
        a.lon = 8.0 - c.westM / metresPerDegreeLon;
        a.heading = c.headingDeg * degree;
        double farthestPastM = 0, mostLeftDeg = 0;
        for (int t = 0; t < 30000 && a.state == LifecycleState::InSim; ++t) {
            runTicks(a, 1);
            farthestPastM = std::max(farthestPastM, (a.lon - 8.0) * metresPerDegreeLon);
            mostLeftDeg = std::max(mostLeftDeg, -std::remainder(a.heading, 2 * pi) / degree);
        }
        EXPECT_EQ(a.state, LifecycleState::InSim);
        EXPECT_LT(farthestPastM, c.pastM);
        EXPECT_LT(mostLeftDeg, 10);
    }
}

// The turn a way is reckoned on in when its reports stop, from reports a second apart whose tracks jitter
// by a degree, and the smoothed track of the latest: a turn begun five or eight reports ago at 2 deg/s
// (250 kt, 24.6 degrees of bank) is reckoned at the usual turn of an airliner, 25 degrees of bank, and
// its smoothing keeps up with it; one flown for half a minute at the rate it is flown; a turn of no more
// degrees than the jitter of a few tracks can make (7 at 1.8 deg/s) at the rate its few reports fit, never
// the usual turn; a turn that has ended, and a straight, straight on.
TEST_F(Motion, TheTurnReckonedOnFromTheLatestReports) {
    struct Case {
        const char *what;
        double straightS;
        double turnS;
        double afterS;
        double turnDegPerS;
        double reckonedDegPerS;
        double within;
        double trackWithinDeg;
    };
    const double kt = 250;
    const double metresPerSecond = kt * mpsPerKt;
    const double usual = gravity * std::tan(25 * degree) / metresPerSecond / degree;
    for (const Case &c :
         {Case{"a turn begun 5 s ago", 30, 5, 0, 2, usual, 0.01, 5},
          Case{"a turn begun 8 s ago", 30, 8, 0, 2, usual, 0.01, 3},
          Case{"a turn flown for 30 s", 30, 30, 0, 2, 2, 0.15, 1},
          Case{"a turn of 7 degrees begun 4 s ago", 30, 4, 0, 1.8, 1.5, 0.4, 5},
          Case{"a turn ended 8 s ago", 10, 30, 8, 2, 0, 0.3, 3.5}, Case{"a straight", 40, 0, 0, 0, 0, 0.3, 2}}) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        std::normal_distribution<double> jitterDeg(0, 1);
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, kt, 100, 8000)});
        double north = 0, east = 0, track = 0;
        const double end = c.straightS + c.turnS + c.afterS;
        for (int k = 0; k <= end; ++k) {
            TrackPoint p = pointAt(north, east, kt, 0, 8000);
            p.trackDeg = std::fmod(track + jitterDeg(random) + 360, 360);
            a.reports.take(p, 1000 + k);
            const double turn = k >= c.straightS && k < c.straightS + c.turnS ? c.turnDegPerS : 0;
            const double mean = (track + turn / 2) * degree;
            north += metresPerSecond * std::cos(mean);
            east += metresPerSecond * std::sin(mean);
            track += turn;
        }
        EXPECT_NEAR(a.reckonedTurn() / degree, c.reckonedDegPerS, c.within);
        EXPECT_LT(std::abs(std::remainder(a.reports.trackRad / degree - track, 360)), c.trackWithinDeg);
    }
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

// A taxi turn at the next point, from 30 to 150 degrees: the aircraft turns while it rolls (slowing into
// the sharper turns, never stopping), its heading turning at no more than the turn rate, every step where
// its nose points, and comes round onto the leg after the turn.
TEST_F(Motion, TaxiTurnsWhileRolling) {
    for (const double turnDeg : {30.0, 90.0, 150.0}) {
        SCOPED_TRACE(turnDeg);
        engineTickCount = 0;
        const double t = turnDeg * degree;
        const double speedKt = 15;
        const auto leg = static_cast<std::int32_t>(100.0 / 1852 * 360000 / speedKt); // 100 m
        std::deque<TrackPoint> points{pointAt(0, 0, speedKt, 0), pointAt(100, 0, speedKt, leg)};
        for (int k = 1; k <= 4; ++k) {
            points.push_back(pointAt(100 + 50 * k * std::cos(t), 50 * k * std::sin(t), speedKt, leg + k * leg / 2));
            points.back().trackDeg = turnDeg; // as reported
        }
        const TrackPoint last = points.back();
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, points);
        a.heading = 0;
        double largestTurn = 0, largestOffNose = 0, slowest = 1e9;
        // Until the aircraft is within 50 m of the last point, on the leg after the turn.
        while (gf_distanceNm({a.lat, a.lon}, gf_pointPosition(last)) * 1852 > 50 && engineTickCount.load() < 10000) {
            const LatLon position{a.lat, a.lon};
            const double heading = a.heading;
            runTicks(a, 1);
            largestTurn = std::max(largestTurn, std::abs(gf_courseDifference(a.heading, heading)));
            slowest = std::min(slowest, a.speedMps);
            if (gf_distanceNm(position, {a.lat, a.lon}) * 1852 > 0.001)
                largestOffNose =
                    std::max(largestOffNose,
                             std::abs(gf_courseDifference(gf_initialCourse(position, {a.lat, a.lon}), a.heading)));
        }
        EXPECT_LE(largestTurn, a.turnRateBase + 1e-12);
        EXPECT_LT(largestOffNose, degree);
        EXPECT_GT(slowest, 0.5);
        EXPECT_NEAR(gf_courseDifference(a.heading, t), 0, 3 * degree);
        // On the leg after the turn: its distance across the leg's line.
        const double northM = (a.lat - 50.0) * metresPerDegreeLat - 100;
        const double eastM = (a.lon - 8.0) * metresPerDegreeLon;
        EXPECT_LT(std::abs(northM * std::sin(t) - eastM * std::cos(t)), 2.0);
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
        double lastLat = a.track.back().lat;
        for (int t = 0; t < 20000 && a.state == LifecycleState::InSim; ++t) {
            runTicks(a, 1);
            if (a.state != LifecycleState::InSim || a.track.back().lat == lastLat) continue;
            // A point more, eight seconds on from the point just reached, a little slower.
            ++points;
            speed *= 0.95;
            lastLat = a.track.back().lat;
            EXPECT_NEAR(a.track.back().groundSpeedKt, speed, 1e-9);
            EXPECT_NEAR(a.track.back().dueTick - engineTickCount.load(), 800, 2);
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

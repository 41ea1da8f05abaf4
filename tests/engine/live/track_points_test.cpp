// The point filters of the track point intake.
#include "engine/live/motion.h"

#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ozk;
using namespace ozk::test;

using TrackPoints = EngineTest;

TEST_F(TrackPoints, DuplicatesAndNearRepeats) {
    struct Case {
        const char *what;
        bool airborneInSim;
        double northM; // of the new report from the last one
        double speedKt;
        bool taken;
        bool stationary;
        bool backStanding = false; // the last point is a standstill
    };
    const Case cases[] = {
        {"same position while taxiing: a standstill", false, 0, 5, true, true},
        {"same position while airborne in the simulator", true, 0, 5, false, false},
        {"within 1.5e-4 degrees behind a moving point while taxiing: a copy of the last point", false, -10, 5, true,
         true},
        {"within 1.5e-4 degrees of a standstill while taxiing: a copy of the last point", false, 10, 5, true, true,
         true},
        {"within 1.5e-4 degrees on along the track of a moving point: a move, also to a stop", false, 10, 0, true,
         false},
        {"within 1.5e-4 degrees while airborne in the simulator", true, 10, 5, false, false},
        {"farther away", false, 30, 5, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackPoint back = pointAt(50, 0, c.backStanding ? 0 : 5, 200);
        back.stationary = c.backStanding;
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 5, 100), back});
        a.groundMode = !c.airborneInSim;
        a.phase = c.airborneInSim ? FlightPhase::Airborne : FlightPhase::Taxi;
        a.addTrackPoint(pointAt(50 + c.northM, 0, c.speedKt, 150));
        ASSERT_EQ(a.track.size(), c.taken ? 3u : 2u);
        if (!c.taken) continue;
        const TrackPoint &n = a.track.back();
        EXPECT_EQ(n.stationary, c.stationary);
        // Due ticks increase strictly along the queue.
        EXPECT_EQ(n.dueTick, 201);
        EXPECT_DOUBLE_EQ(n.lat, c.stationary ? a.track[1].lat : pointAt(50 + c.northM, 0, 0, 0).lat);
        if (c.stationary) {
            EXPECT_EQ(n.groundSpeedKt, 0);
        }
    }
}

TEST_F(TrackPoints, TakeOffRollKeepsRolling) {
    LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 60, 100), pointAt(500, 0, 60, 200)});
    a.takeOffRoll = true;
    a.addTrackPoint(pointAt(500, 0, 20, 300)); // same position, still moving
    a.addTrackPoint(pointAt(900, 0, 0, 400));  // elsewhere, no speed
    EXPECT_EQ(a.track.size(), 2u);
    a.addTrackPoint(pointAt(900, 0, 70, 400));
    EXPECT_EQ(a.track.size(), 3u);
}

TEST_F(TrackPoints, ShortStopsAreSmoothedOut) {
    struct Case {
        const char *what;
        std::int32_t stopTicks;
        double restartNorthM; // of the new report from the stop
        std::size_t kept;
    };
    const Case cases[] = {
        {"a stop of 10 s", 1000, 100, 3},
        {"a stop of 20 s", 2000, 100, 5},
        {"a stop of 20 s, moving on within 22 m of the last moving point", 2000, -90, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The stop lasts from the last moving point (due at 500) to the last standing report.
        TrackPoint stop = pointAt(100, 0, 0, 501);
        stop.stationary = true;
        TrackPoint still = stop;
        still.dueTick = 500 + c.stopTicks;
        // The last moving point lies 100 m south of the stop.
        LiveAircraft a =
            inSimAircraft(AircraftCategory::Large, {pointAt(-100, 0, 10, 0), pointAt(0, 0, 10, 500), stop, still});
        a.addTrackPoint(pointAt(100 + c.restartNorthM, 0, 10, 1000 + c.stopTicks));
        EXPECT_EQ(a.track.size(), c.kept);
        EXPECT_FALSE(a.track.back().stationary);
    }
}

TEST_F(TrackPoints, TurnFilterOnApproach) {
    // The aircraft flies north; a report 120 degrees off (to the south-east) of the aircraft.
    const auto offReport = [] { return pointAt(-500, 866, 150, 900, 1000); };
    LiveAircraft alone = inSimAircraft(AircraftCategory::Large, {pointAt(2000, 0, 150, 500, 1500)});
    alone.approachConfig = true;
    alone.addTrackPoint(offReport());
    EXPECT_EQ(alone.track.size(), 1u);

    LiveAircraft queued =
        inSimAircraft(AircraftCategory::Large, {pointAt(2000, 0, 150, 500, 1500), pointAt(4000, 0, 150, 800, 1200)});
    queued.approachConfig = true;
    queued.addTrackPoint(offReport());
    ASSERT_EQ(queued.track.size(), 2u); // the last queued point made way for the report
    EXPECT_DOUBLE_EQ(queued.track.back().lat, offReport().lat);
}

TEST_F(TrackPoints, HoveringHelicopterTakesRepeats) {
    LiveAircraft a = inSimAircraft(AircraftCategory::Rotorcraft, {pointAt(0, 0, 0, 100, 500)});
    a.addTrackPoint(pointAt(0, 0, 0, 200, 500));
    EXPECT_EQ(a.track.size(), 2u);
}

TEST_F(TrackPoints, AnOverfullQueueRemovesTheAircraft) {
    std::deque<TrackPoint> points;
    for (int i = 0; i <= 200; ++i)
        points.push_back(pointAt(i * 10.0, 0, 10, i * 10));
    for (const LifecycleState state : {LifecycleState::InSim, LifecycleState::NotCreated}) {
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, points);
        a.state = state;
        a.addTrackPoint(pointAt(5000, 0, 10, 5000));
        a.addTrackPoint(pointAt(5100, 0, 10, 5100));
        EXPECT_EQ(a.track.size(), 201u);
        if (state == LifecycleState::InSim) {
            EXPECT_EQ(a.state, LifecycleState::Removing);
            EXPECT_EQ(removalQueue.size(), 1u); // queued once, whatever the reports after it
        } else {
            EXPECT_TRUE(a.removeFlag);
        }
    }
}

// A standing aircraft whose reports move on starts in time to be on the new point when it is due at the
// point's speed (30 m at 8 kt take 729 ticks), at once when that time is past; a stop inside the track lasts
// as long.
TEST_F(TrackPoints, AStandingAircraftStartsInTimeForItsNextPoint) {
    struct Case {
        std::int32_t nextDue;
        std::int32_t start;
    };
    for (const Case &c : {Case{6000, 6000 - 729}, Case{900, 301}}) {
        SCOPED_TRACE(c.nextDue);
        engineTickCount = 300;
        TrackPoint standing = pointAt(0, 0, 0, 200);
        standing.stationary = true;
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {standing});
        a.addTrackPoint(pointAt(30, 0, 8, c.nextDue));
        ASSERT_EQ(a.track.size(), 2u);
        EXPECT_EQ(a.track.front().dueTick, c.start);
        EXPECT_EQ(a.track.front().groundSpeedKt, 8);
    }
    engineTickCount = 300;
    TrackPoint stop = pointAt(100, 0, 0, 5000);
    stop.stationary = true;
    LiveAircraft rolling = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 8, 300), stop});
    rolling.addTrackPoint(pointAt(130, 0, 8, 9000));
    EXPECT_EQ(rolling.track[1].dueTick, 9000 - 729);
}

} // namespace

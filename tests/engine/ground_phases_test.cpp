// Ground phases: departure from a stand, push back against pull out, the push back legs and the conflict
// rules of a new aircraft's placement on a stand.
#include "engine/ground_phases.h"

#include "engine/motion.h"
#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace ozk;
using namespace ozk::test;

// A Large aircraft (half span 18 m) parked in the simulator on stand 1 at 50 N, 8 E, nose north.
class GroundPhases : public EngineTest {
protected:
    GroundPhases() {
        stands.push_back(standAt("A1", 0, 30));
        stands.push_back(standAt("A2", 40, 30));
        numberStands();
        stands[0].adjacent = {2};
        stands[1].adjacent = {1};
    }

    static LiveAircraft parked(const std::string &callsign = "BAW12", std::int32_t sid = 1) {
        TrackPoint p = pointAt(sid == 1 ? 0 : 40, 0, 0, 100);
        p.stationary = true;
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {p}, callsign);
        a.phase = FlightPhase::Parked;
        a.standId = sid;
        a.standLat = p.lat;
        a.standLon = p.lon;
        a.standHeading = 0;
        return a;
    }
};

TEST_F(GroundPhases, DepartureFromTheStand) {
    struct Case {
        const char *what;
        std::vector<double> reportsNorthM; // south is negative
        bool leaving;
        LifecycleState state;
    };
    const Case cases[] = {
        {"first report 10 m away: recorded", {-10}, false, LifecycleState::InSim},
        {"three moves of 3 m ending half a span beyond the first", {-10, -14, -18, -22}, true, LifecycleState::InSim},
        {"a report 3 m closer restarts the count", {-10, -14, -18, -14, -18, -22}, false, LifecycleState::InSim},
        {"one report more than a span beyond the first", {-10, -30}, true, LifecycleState::InSim},
        {"150 m away: departure at once", {-150}, true, LifecycleState::InSim},
        {"250 m away: removed", {-250}, false, LifecycleState::Removing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft a = parked();
        std::int32_t due = 200;
        for (const double north : c.reportsNorthM)
            a.addTrackPoint(pointAt(north, 0, 3, due += 100));
        EXPECT_EQ(a.leavingStand, c.leaving);
        EXPECT_EQ(a.state, c.state);
        EXPECT_TRUE(a.seenAtStand);
    }
}

TEST_F(GroundPhases, PushBackOrPullOutByWhereTheReportsLie) {
    struct Case {
        double offDeg; // of the later reports from the stand's nose, seen from the stand
        FlightPhase phase;
    };
    for (const Case &c : {Case{100, FlightPhase::PushBack}, Case{80, FlightPhase::Taxi}}) {
        SCOPED_TRACE(c.offDeg);
        engineTickCount = 1000;
        LiveAircraft a = parked();
        a.leavingStand = true;
        const double t = c.offDeg * std::numbers::pi / 180;
        a.track.push_back(pointAt(60 * std::cos(t), 60 * std::sin(t), 5, 3000));
        a.setUpGroundSegment();
        EXPECT_EQ(a.phase, c.phase);
        if (c.phase == FlightPhase::PushBack) {
            // front, mid point, 2.5 stand radii straight back, the end of the turn to one side
            ASSERT_EQ(a.track.size(), 4u);
            EXPECT_NEAR(gf_distanceNm(gf_pointPosition(a.track[0]), gf_pointPosition(a.track[2])) * 1852, 75, 0.5);
            EXPECT_EQ(a.pushBackStage, 2);
        } else {
            ASSERT_EQ(a.track.size(), 2u); // two half spans ahead of the stand
            EXPECT_NEAR(gf_distanceNm({a.standLat, a.standLon}, gf_pointPosition(a.track[1])) * 1852, 36, 0.5);
            EXPECT_FALSE(a.leavingStand);
        }
    }
}

TEST_F(GroundPhases, PushBackLegsStraightOrTurning) {
    struct Case {
        const char *what;
        std::optional<double> reportedHeadingDeg;
        double endEastM; // of the end point from the push line
    };
    // Pushed south from a stand facing north: a nose turned right leaves the tail to the west.
    for (const Case &c : {Case{"no report", std::nullopt, 0}, Case{"a report heading right", 30.0, -18}}) {
        SCOPED_TRACE(c.what);
        engineTickCount = 1000;
        LiveAircraft a = parked();
        a.leavingStand = true;
        a.track.push_back(pointAt(-60, 0, 5, 3000));
        a.setUpGroundSegment();
        if (c.reportedHeadingDeg) {
            TrackPoint report = pointAt(-60, 0, 3, 1500);
            report.heading = *c.reportedHeadingDeg * std::numbers::pi / 180;
            a.addTrackPoint(report);
        }
        a.track.pop_front();
        a.setUpGroundSegment(); // the mid point is reached
        const TrackPoint &end = a.track.back();
        EXPECT_NEAR((end.lon - 8.0) * 111132.95 * std::cos(50 * std::numbers::pi / 180), c.endEastM, 0.5);
        EXPECT_EQ(std::isnan(a.groundCurve.p1East), !c.reportedHeadingDeg.has_value());
        a.track.pop_front();
        a.track.push_back(a.track.back());
        a.setUpGroundSegment(); // the end point is due
        EXPECT_EQ(a.phase, FlightPhase::PushBackDone);
        EXPECT_EQ(a.pushBackLastDistNm, 900);
    }
}

TEST_F(GroundPhases, TaxiStartsOnlyWellAwayFromThePushedBackAircraft) {
    LiveAircraft a = parked();
    a.phase = FlightPhase::PushBackDone;
    a.pushBackLastDistNm = 900;
    a.addTrackPoint(pointAt(5 * 18, 0, 5, 500)); // 5 half spans: not yet
    EXPECT_EQ(a.phase, FlightPhase::PushBackDone);
    a.addTrackPoint(pointAt(5.5 * 18, 0, 5, 600)); // farther than the one before and beyond 2.75
    EXPECT_EQ(a.phase, FlightPhase::Taxi);
    EXPECT_EQ(a.track.size(), 2u);
}

TEST_F(GroundPhases, PlacementConflictsOnTheStand) {
    struct Case {
        const char *parkedCallsign;
        const char *newCallsign;
        bool seenAtStand;
        bool ok;
        bool parkedRemoved;
    };
    const Case cases[] = {
        {"BAW12", "BAW12", false, true, true},    // the same callsign: the parked one goes
        {"BAW12", "BAW12_", false, false, false}, // the new one is the ghost
        {"BAW12_", "BAW12", false, true, true},   // the parked one is the ghost
        {"DLH1_", "BAW12", false, true, true},    {"DLH1", "BAW12_", false, false, false},
        {"DLH1", "BAW12", true, false, false}, // reports show it on its stand
        {"DLH1", "BAW12", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parkedCallsign) + " / " + c.newCallsign);
        LiveAircraft o = parked(c.parkedCallsign);
        o.seenAtStand = c.seenAtStand;
        bool ok = true;
        EXPECT_TRUE(lf_standConflictAtPlacement(ok, 1, c.newCallsign, o));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(o.state == LifecycleState::Removing, c.parkedRemoved);
    }
    LiveAircraft elsewhere = parked("DLH1", 2);
    bool ok = true;
    EXPECT_FALSE(lf_standConflictAtPlacement(ok, 1, "BAW12", elsewhere));
}

TEST_F(GroundPhases, AdjacentNeighboursAtPlacementAndOnTaxiIn) {
    // Stands 40 m apart: two A320s (half spans 17.9 m) fit, an A388 beside a B744 does not.
    struct Case {
        const char *type;
        const char *neighbourType;
        bool blocks;
    };
    for (const Case &c : {Case{"A320", "A320", false}, Case{"A388", "B744", true}}) {
        SCOPED_TRACE(c.type);
        LiveAircraft newcomer = parked("BAW12", 1);
        newcomer.identity.type = c.type;
        LiveAircraft neighbour = parked("DLH1", 2);
        neighbour.identity.type = c.neighbourType;
        bool ok = true;
        EXPECT_EQ(lf_adjacentBlocksPlacement(2, newcomer, stands[0], ok, neighbour), c.blocks);
        EXPECT_EQ(ok, !c.blocks);
        lf_removeAdjacentOverlap(2, newcomer, stands[0], neighbour);
        EXPECT_EQ(neighbour.state == LifecycleState::Removing, c.blocks);
    }
}

} // namespace

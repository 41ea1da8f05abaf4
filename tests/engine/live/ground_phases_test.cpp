// Ground phases: departure from a stand, push back against pull out, the push back along the reports, the
// conflict rules of a new aircraft's placement on a stand, and taxi-in: the stand approach and the arrival.
#include "engine/live/ground_phases.h"

#include "engine/live/motion.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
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
            // It is pushed toward the reported point itself.
            ASSERT_EQ(a.track.size(), 2u);
            EXPECT_EQ(a.track[1].dueTick, 3000);
        } else {
            ASSERT_EQ(a.track.size(), 2u); // two half spans ahead of the stand
            EXPECT_NEAR(gf_distanceNm({a.standLat, a.standLon}, gf_pointPosition(a.track[1])) * 1852, 36, 0.5);
            EXPECT_FALSE(a.leavingStand);
        }
    }
}

// Pushed back tail first along its reports from a stand facing north, 40 m south and round to the west;
// it waits where they stop (or goes on at once where they lead ahead of its nose) and taxis when they move
// on.
TEST_F(GroundPhases, PushBackFollowsItsReportsUntilTheyStop) {
    struct Case {
        const char *what;
        bool stop;
    };
    for (const Case &c : {Case{"a stop after the push", true}, Case{"no stop", false}}) {
        SCOPED_TRACE(c.what);
        engineTickCount = 1000;
        LiveAircraft a = parked();
        a.leavingStand = true;
        // 3 kt is 1.54 m/s: 4 m in 260 ticks.
        std::int32_t due = 1000;
        for (int k = 1; k <= 10; ++k)
            a.track.push_back(pointAt(-4.0 * k, 0, 3, due += 260));
        for (int k = 1; k <= 5; ++k)
            a.track.push_back(pointAt(-40 - 2.0 * k, 3.0 * k, 3, due += 260));
        const TrackPoint pushEnd = a.track.back();
        const std::int32_t pushEndDue = due;
        if (c.stop) {
            TrackPoint stop = pushEnd;
            stop.groundSpeedKt = 0;
            stop.stationary = true;
            stop.dueTick = due += 2000;
            a.track.push_back(stop);
        }
        for (int k = 1; k <= 10; ++k)
            a.track.push_back(pointAt(-50, 15 - 10.0 * k, 10, due += 200));
        double worstOffTail = 0;
        bool waited = false;
        while (a.phase == FlightPhase::Parked || a.phase == FlightPhase::PushBack ||
               a.phase == FlightPhase::PushBackDone) {
            ASSERT_LT(engineTickCount.load(), 20000);
            const LatLon before{a.lat, a.lon};
            runTicks(a, 1);
            waited = waited || a.phase == FlightPhase::PushBackDone;
            if (a.phase == FlightPhase::PushBack && gf_distanceNm(before, {a.lat, a.lon}) * 1852 > 0.001)
                worstOffTail =
                    std::max(worstOffTail, std::abs(gf_courseDifference(gf_initialCourse(before, {a.lat, a.lon}),
                                                                        gf_wrapHeading(a.heading + std::numbers::pi))));
        }
        EXPECT_EQ(a.phase, FlightPhase::Taxi);
        // It stands for the tug to leave, a moment where the reports roll on at once.
        EXPECT_TRUE(waited);
        EXPECT_LT(worstOffTail, 1 * std::numbers::pi / 180);
        // The taxi starts where the push back ended, when the reports move on.
        EXPECT_LT(gf_distanceNm({a.lat, a.lon}, gf_pointPosition(pushEnd)) * 1852, c.stop ? 1.0 : 5.0);
        if (c.stop) {
            EXPECT_GE(engineTickCount.load(), due - 10 * 200 - 100);
        } else {
            EXPECT_LE(engineTickCount.load(), pushEndDue + 400);
        }
    }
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

// The aircraft has stopped `southM` metres south of stand A1 (A2 lies 40 m north of A1).
class StandApproach : public GroundPhases {
protected:
    StandApproach() { staticParkingActive = true; }
    ~StandApproach() override {
        userOnGround = false;
        const std::lock_guard lock(userAcMutex);
        userAcState = UserAcState{};
    }

    static LiveAircraft stoppedAt(double southM) {
        TrackPoint stop = pointAt(-southM, 0, 0, 100);
        stop.stationary = true;
        TrackPoint waiting = stop;
        waiting.dueTick = 600;
        return inSimAircraft(AircraftCategory::Large, {stop, waiting});
    }
};

TEST_F(StandApproach, OneSearchPerStopWithinTheRadiusAndAwayFromTheUser) {
    struct Case {
        const char *what;
        double southM;
        bool wide; // it landed and its data stopped
        std::function<void(LiveAircraft &)> setup;
        std::int32_t sid; // 0: no stand taken
    };
    const auto none = [](LiveAircraft &) {};
    const Case cases[] = {
        {"a stand within 20 m", 15, false, none, 1},
        {"beyond 20 m", 25, false, none, 0},
        {"within 55 m once data stopped after landing", 25, true, none, 1},
        {"beyond 55 m", 60, true, none, 0},
        {"the user's reserved stand", 15, false, [](LiveAircraft &) { userReservedStand.set("A1"); }, 0},
        {"the stand under the user", 15, false,
         [](LiveAircraft &) {
             userOnGround = true;
             const std::lock_guard lock(userAcMutex);
             userAcState.latitude = stands[0].lat;
             userAcState.longitude = stands[0].lon;
         },
         0},
        {"a stop position searched before", 15, false,
         [](LiveAircraft &a) {
             a.lastStandSearchLat = a.track.back().lat;
             a.lastStandSearchLon = a.track.back().lon;
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        userReservedStand.set("");
        userOnGround = false;
        LiveAircraft a = stoppedAt(c.southM);
        c.setup(a);
        EXPECT_EQ(a.approachStand(c.wide), c.sid != 0);
        EXPECT_EQ(a.standId, c.sid);
        EXPECT_EQ(a.phase, c.sid != 0 ? FlightPhase::TaxiToStand : FlightPhase::Taxi);
        if (c.sid == 0) continue;
        ASSERT_EQ(a.track.size(), 3u); // the front, the stand, standing on it
        EXPECT_LT(gf_distanceNm(gf_pointPosition(a.track[2]), {stands[0].lat, stands[0].lon}) * 1852, 0.01);
        EXPECT_TRUE(a.track[2].stationary);
        // The same stop is not searched again.
        LiveAircraft again = stoppedAt(c.southM);
        again.lastStandSearchLat = a.lastStandSearchLat;
        again.lastStandSearchLon = a.lastStandSearchLon;
        EXPECT_FALSE(again.approachStand(c.wide));
    }
}

TEST_F(StandApproach, TheArrivingAircraftMakesRoomOnAndBesideItsStand) {
    // A2 lies 40 m from A1: an A388 there overlaps the arriving A320, another A320 does not.
    const auto parkedOn = [](const std::string &callsign, std::int32_t key, std::int32_t sid, const char *type) {
        LiveAircraft o = parked(callsign, sid);
        o.key = key;
        o.objectId = static_cast<std::uint32_t>(key);
        o.identity.type = type;
        liveAircraft.push_back(o);
    };
    parkedOn("ONA1", 40011, 1, "A320");
    parkedOn("WIDE2", 40012, 2, "A388");
    parkedOn("SLIM2", 40013, 2, "A320");
    LiveAircraft a = stoppedAt(15);
    ASSERT_TRUE(a.approachStand(false));
    std::vector<std::string> removed;
    for (const LiveAircraft &o : liveAircraft)
        if (o.state == LifecycleState::Removing) removed.push_back(o.identity.callsign);
    EXPECT_EQ(removed, (std::vector<std::string>{"ONA1", "WIDE2"}));
}

TEST_F(StandApproach, ArrivalWithinTwoMetresParks) {
    struct Case {
        double offM;
        FlightPhase phase;
    };
    for (const Case &c : {Case{1.9, FlightPhase::Parked}, Case{2.1, FlightPhase::Taxi}}) {
        SCOPED_TRACE(c.offM);
        recentLiveKeys.clear();
        stands[0].occupiedByLive = false;
        slotNow = SlotTime(2, 17);
        LiveAircraft a = stoppedAt(15);
        ASSERT_TRUE(a.approachStand(false));
        a.lat = northOf(-c.offM).lat;
        a.lon = northOf(-c.offM).lon;
        a.track.resize(1);
        a.checkArrival();
        const bool parks = c.phase == FlightPhase::Parked;
        EXPECT_EQ(a.phase, c.phase);
        EXPECT_EQ(stands[0].occupiedByLive, parks);
        EXPECT_EQ(a.track.front().stationary, true);
        EXPECT_EQ(recentLiveKeys.size(), parks ? 1u : 0u);
        if (parks) {
            EXPECT_EQ(a.arrival, SlotTime(2, 17));
        }
    }
}

TEST_F(StandApproach, AReportFarOffDuringTheRollLetsItFinishTheRollNoseFirst) {
    // Stopped 15 m south of A1, nose south: it turns about in place and rolls north. A report 100 m off
    // while it rolls makes it taxi on from the stand, which it still reaches nose first.
    LiveAircraft a = stoppedAt(15);
    a.heading = std::numbers::pi;
    engineTickCount = 100;
    ASSERT_TRUE(a.approachStand(false));
    const LatLon stand{stands[0].lat, stands[0].lon};
    const auto metresTo = [&a](LatLon p) { return gf_distanceNm({a.lat, a.lon}, p) * 1852; };
    runTicks(a, 2900);
    ASSERT_LT(metresTo(stand), 14.5); // rolling
    a.addTrackPoint(pointAt(0, 100, 10, engineTickCount.load() + 3000));
    ASSERT_EQ(a.phase, FlightPhase::Taxi);
    for (int tick = 0; tick < 2000 && metresTo(stand) > 0.01; ++tick) {
        const LatLon before{a.lat, a.lon};
        runTicks(a, 1);
        if (metresTo(before) > 0.001) {
            EXPECT_LT(std::abs(gf_courseDifference(gf_initialCourse(before, {a.lat, a.lon}), a.heading)), 0.01) << tick;
        }
    }
    EXPECT_LT(metresTo(stand), 0.01);
}

TEST_F(StandApproach, TaxiInRollsOntoItsStandAfterALastTurn) {
    // Taxiing north, the aircraft turns by the angle 10 m on and stops 22 m after the turn, within 35 m
    // of where it is; the stand lies 10 m beyond the stop on the new course.
    struct Case {
        const char *what;
        double turnDeg;
        double headingDeg; // at the start
        bool turnPoint;    // reported; without it the heading is turned in place
    };
    const Case cases[] = {
        {"straight on", 0, 0, true},
        {"a turn in place", 0, 40, false},
        {"a 30 degree curve", 30, 0, true},
        {"a 90 degree curve", 90, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double t = c.turnDeg * std::numbers::pi / 180;
        const auto along = [t](double m, double speedKt, std::int32_t due) {
            return pointAt(10 + m * std::cos(t), m * std::sin(t), speedKt, due);
        };
        const TrackPoint standPoint = along(32, 0, 0);
        stands = {Stand("S1", {}, StandPosition{standPoint.lat, standPoint.lon, t}, 30, false, false, false)};
        numberStands();
        engineTickCount = 100;
        TrackPoint stop = along(22, 0, 2500);
        stop.stationary = true;
        std::deque<TrackPoint> points{pointAt(0, 0, 8, 100), pointAt(10, 0, 5, 400), along(22, 3, 1500), stop};
        if (!c.turnPoint) points.erase(points.begin() + 1);
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, points);
        a.heading = c.headingDeg * std::numbers::pi / 180;
        runTicks(a, 6000);
        EXPECT_EQ(a.state, LifecycleState::InSim);
        EXPECT_EQ(a.phase, FlightPhase::Parked);
        EXPECT_EQ(a.standId, 1);
        EXPECT_LT(gf_distanceNm({a.lat, a.lon}, {standPoint.lat, standPoint.lon}) * 1852, 2.0);
        EXPECT_NEAR(std::remainder(a.heading - t, 2 * std::numbers::pi) * 180 / std::numbers::pi, 0, 1.0);
    }
}

} // namespace

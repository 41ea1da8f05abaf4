// The last metres of a taxi-in: reports that stop on, short of or beyond a stand whose heading lies off
// the final course. The aircraft drives onto the stand nose first, along a curve where the stand lies off
// its way, else turning in place, and parks on the stand's heading.
#include "core/geodesy.h"
#include "tests/engine/replay_fixture.h"

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr double standRadiusM = 40;
constexpr double neighbourM = 80; // from the stand, to either side of the final course

struct Case {
    std::string name;
    const char *type;
    double courseDeg;       // the final course of the reports
    double standHeadingDeg; // nose direction of the stand
    double standAheadM;     // the stand lies this far beyond the stop on the final course (behind it when negative)
    double standRightM;     // and this far to the right of the final course
    bool curves;            // the aircraft turns while it rolls (else only in place)
    double taxiKt = 20;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

LatLon lf_moved(LatLon from, double bearingDeg, double metres) {
    return gf_destinationPoint(from, bearingDeg * degToRad, metres / 1852 * 6076.11549);
}

double lf_metres(LatLon a, LatLon b) {
    return gf_distanceNm(a, b) * 1852;
}

class StandArrival : public ReplayTest, public ::testing::WithParamInterface<Case> {
protected:
    // Taxiing at 20 kt on the course for 50 s, then standing still on the stop for 150 s; the stand and
    // its two neighbours placed around the stop.
    void arriveAs(const Case &c) {
        rtstandin::Scenario scenario;
        scenario.flights = {
            rtstandin::gf_makeFlight("484a01", "KLM1342", c.type, "", "CDG", "AMS", "A3",
                                     rtstandin::PathBuilder(replayLat, replayLon, 0, 300, 200, replayFieldFt)
                                         .move(50, c.courseDeg, c.taxiKt, c.taxiKt, 0)
                                         .hold(150, c.courseDeg))};
        scenario.parked.clear();
        const rtstandin::TrackPoint &stop = scenario.flights[0].track.back();
        const LatLon stand =
            lf_moved(lf_moved({stop.lat, stop.lon}, c.courseDeg, c.standAheadM), c.courseDeg + 90, c.standRightM);
        stands.clear();
        stands.emplace_back("S1", std::vector<StandOption>{},
                            StandPosition{stand.lat, stand.lon, c.standHeadingDeg * degToRad}, standRadiusM, false,
                            false, false);
        for (const double side : {-90.0, 90.0}) {
            const LatLon p = lf_moved(stand, c.courseDeg + side, neighbourM);
            stands.emplace_back(side < 0 ? "S0" : "S2", std::vector<StandOption>{}, StandPosition{p.lat, p.lon, 0},
                                standRadiusM, false, false, false);
        }
        numberStands();
        serve(scenario);
        run(200);
    }
};

TEST_P(StandArrival, DrivesOntoTheStandNoseFirst) {
    const Case &c = GetParam();
    arriveAs(c);
    const std::int32_t key = 0x484a01;
    const LiveAircraft *a = findLive(key);
    ASSERT_NE(a, nullptr);
    const Stand &stand = stands[0];
    EXPECT_EQ(a->phase, FlightPhase::Parked);
    EXPECT_EQ(a->standId, stand.sid);
    EXPECT_LT(lf_metres({a->lat, a->lon}, {stand.lat, stand.lon}), 2.0);
    EXPECT_LT(offDeg(a->heading, stand.heading), 5.0);
    // The way there, tick by tick: every move along the nose, no turn faster than the turn rate, no step
    // longer than the speed allows (the taxi's speed, push speed on the roll onto the stand), near the
    // reported way.
    const GroundMotion motion = groundMotionOf(key, scenario_.flights[0], a->pushSpeedKt);
    EXPECT_LE(motion.worstOffNoseDeg, 10.0);
    EXPECT_LE(motion.worstTurnDeg, a->turnRateBase * radToDeg * 1.0001);
    EXPECT_LE(motion.worstStepShare, catchUpShareGround + 0.01);
    EXPECT_LT(alignedDeviationOf(key, scenario_.flights[0]), 30.0);
    bool turnedRolling = false;
    const std::vector<ReplaySample> &samples = samples_.at(key);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const ReplaySample &s = samples[i];
        const ReplaySample &before = samples[i - 1];
        turnedRolling =
            turnedRolling || (s.phase == FlightPhase::TaxiToStand && lf_metres(before.position, s.position) > 0.001 &&
                              s.heading != before.heading);
    }
    EXPECT_EQ(turnedRolling, c.curves);
    // Once in the stand's circle it stays there, and it never enters a neighbour's.
    bool onStand = false;
    double farthestOnStand = 0, nearestNeighbour = 1e9;
    for (const ReplaySample &s : samples) {
        const double fromStand = lf_metres(s.position, {stand.lat, stand.lon});
        onStand = onStand || fromStand <= standRadiusM;
        if (onStand) farthestOnStand = std::max(farthestOnStand, fromStand);
        for (std::size_t n = 1; n < stands.size(); ++n)
            nearestNeighbour = std::min(nearestNeighbour, lf_metres(s.position, {stands[n].lat, stands[n].lon}));
    }
    EXPECT_TRUE(onStand);
    EXPECT_LE(farthestOnStand, standRadiusM);
    EXPECT_GT(nearestNeighbour, standRadiusM);
}

// The stand 0 to 180 degrees off the final course, on the stop, 10 and 20 m beyond it and 10 m behind it
// (the B738 northbound turning right, the B77W eastbound turning left): it rolls straight and turns in
// place. A stand beyond the stop and off to the side of its nose's new direction: one curve onto it.
std::vector<Case> lf_cases() {
    std::vector<Case> cases;
    struct Way {
        const char *type;
        double courseDeg;
        double side;
    };
    for (const Way way : {Way{"B738", 0, 1}, Way{"B77W", 90, -1}}) {
        for (const int off : {0, 45, 90, 135, 180}) {
            for (const int ahead : {0, 10, 20, -10}) {
                const std::string where = ahead == 0  ? "OnTheStop"
                                          : ahead > 0 ? std::to_string(ahead) + "mOn"
                                                      : std::to_string(-ahead) + "mBehind";
                cases.push_back({std::string(way.type) + "_" + std::to_string(off) + "_" + where, way.type,
                                 way.courseDeg, std::fmod(way.courseDeg + way.side * off + 360, 360), double(ahead), 0,
                                 false});
            }
        }
        for (const int off : {45, 90})
            cases.push_back({std::string(way.type) + "_Curve" + std::to_string(off) + "_15mOn_10mAside", way.type,
                             way.courseDeg, std::fmod(way.courseDeg + way.side * off + 360, 360), 15, way.side * 10,
                             true});
    }
    // Reports that stop 14 m short of the stand at 15 kt.
    cases.push_back({"B738_0_14mOnAt15kt", "B738", 0, 0, 14, 0, false, 15});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OffTheFinalCourse, StandArrival, ::testing::ValuesIn(lf_cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace

// The last metres of a taxi-in: reports that stop on or just short of a stand whose heading lies well off
// the final course. The aircraft turns to the stand's heading before it parks.
#include "core/geodesy.h"
#include "tests/engine/replay_fixture.h"

#include <numbers>
#include <ostream>
#include <string>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr double standRadiusM = 40;
constexpr double neighbourM = 80; // from the stand, to either side of the final course

struct Case {
    const char *name;
    const char *type;
    double courseDeg;       // the final course of the reports
    double standHeadingDeg; // nose direction of the stand
    double standAheadM;     // the stand lies this far beyond the stop on the final course
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

LatLon lf_moved(LatLon from, double bearingDeg, double metres) {
    return gf_destinationPoint(from, bearingDeg * degToRad, metres / 1852 * 6076.11549);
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
                                         .move(50, c.courseDeg, 20, 20, 0)
                                         .hold(150, c.courseDeg))};
        scenario.parked.clear();
        const rtstandin::TrackPoint &stop = scenario.flights[0].track.back();
        const LatLon stand = c.standAheadM == 0 ? LatLon{stop.lat, stop.lon}
                                                : lf_moved({stop.lat, stop.lon}, c.courseDeg, c.standAheadM);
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
        run(160);
    }
};

TEST_P(StandArrival, TurnsToTheStandHeadingBeforeItParks) {
    const Case &c = GetParam();
    arriveAs(c);
    const std::int32_t key = 0x484a01;
    const LiveAircraft *a = findLive(key);
    ASSERT_NE(a, nullptr);
    const Stand &stand = stands[0];
    EXPECT_EQ(a->phase, FlightPhase::Parked);
    EXPECT_EQ(a->standId, stand.sid);
    EXPECT_LT(gf_distanceNm({a->lat, a->lon}, {stand.lat, stand.lon}) * 1852, 2.0);
    EXPECT_NEAR(std::remainder(a->heading - stand.heading, 2 * std::numbers::pi) * radToDeg, 0, 5.0);
    // Once in the stand's circle it stays there, and it never enters a neighbour's.
    bool onStand = false;
    double farthestOnStand = 0, nearestNeighbour = 1e9;
    for (const ReplaySample &s : samples_.at(key)) {
        const double fromStand = gf_distanceNm(s.position, {stand.lat, stand.lon}) * 1852;
        onStand = onStand || fromStand <= standRadiusM;
        if (onStand) farthestOnStand = std::max(farthestOnStand, fromStand);
        for (std::size_t n = 1; n < stands.size(); ++n)
            nearestNeighbour =
                std::min(nearestNeighbour, gf_distanceNm(s.position, {stands[n].lat, stands[n].lon}) * 1852);
    }
    EXPECT_TRUE(onStand);
    EXPECT_LE(farthestOnStand, standRadiusM);
    EXPECT_GT(nearestNeighbour, standRadiusM);
}

INSTANTIATE_TEST_SUITE_P(
    OffTheFinalCourse, StandArrival,
    ::testing::Values(Case{"B738_45_OnTheStop", "B738", 0, 45, 0}, Case{"B738_60_OnTheStop", "B738", 0, 60, 0},
                      Case{"B738_75_OnTheStop", "B738", 0, 75, 0}, Case{"B738_90_OnTheStop", "B738", 0, 90, 0},
                      Case{"B738_45_10mOn", "B738", 0, 45, 10}, Case{"B738_90_10mOn", "B738", 0, 90, 10},
                      Case{"B77W_60Left_10mOn", "B77W", 0, 300, 10}, Case{"B77W_90_OnTheStop", "B77W", 0, 90, 0},
                      // Reports that end eastbound 10 m short of a nose-north stand: the turn-in is not reported.
                      Case{"B738_Eastbound_10mShort", "B738", 90, 0, 10},
                      Case{"B77W_Eastbound_10mShort", "B77W", 90, 0, 10}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

// Taxi paths with sharp corners and a push back with a stop before the taxi out, as the service reports
// them: at every tick the aircraft moves where its nose points (its tail while pushed back), turns no
// faster than its turn rate and rolls no faster than its speed, slowing into a corner it cannot take at
// speed; it keeps to its reported way within the live delay's window and stops where its reports stop.
#include "engine/live/categories.h"
#include "tests/engine/replay_fixture.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

struct Case {
    std::string name;
    rtstandin::PathBuilder path;
    bool pushBack = false; // from a stand under the first report
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class TaxiMotion : public ReplayTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TaxiMotion, MovesWhereItsNosePoints) {
    const Case &c = GetParam();
    rtstandin::Scenario scenario;
    scenario.flights = {rtstandin::gf_makeFlight("484a01", "KLM1342", "B738", "", "AMS", "LHR", "A3", c.path)};
    scenario.parked.clear();
    stands.clear();
    if (c.pushBack) {
        const rtstandin::TrackPoint &first = scenario.flights[0].track.front();
        stands.emplace_back("D1", std::vector<StandOption>{}, StandPosition{first.lat, first.lon, std::numbers::pi}, 30,
                            false, false, false);
        numberStands();
    }
    serve(scenario);
    const rtstandin::Flight &flight = scenario_.flights[0];
    run(static_cast<int>(flight.track.back().t) + 30);
    const std::int32_t key = 0x484a01;
    ASSERT_TRUE(samples_.contains(key));
    const auto motion = groundMotionOf(key, flight, pushSpeedByCategory.at(AircraftCategory::Large));
    const double aligned = alignedDeviationOf(key, flight);
    std::printf("%s: off nose %.1f deg, turn %.3f deg, step %.2f of speed, from the way %.1f m\n", c.name.c_str(),
                motion.worstOffNoseDeg, motion.worstTurnDeg, motion.worstStepShare, aligned);
    EXPECT_LE(motion.worstOffNoseDeg, 10.0);
    EXPECT_LE(motion.worstTurnDeg, turnRateByCategory.at(AircraftCategory::Large) * radToDeg * 1.0001);
    EXPECT_LE(motion.worstStepShare, catchUpShareGround + 0.01);
    EXPECT_LT(aligned, 30.0);
    const std::vector<FlightPhase> phases = phasesOf(key);
    if (c.pushBack) {
        EXPECT_EQ(phases, (std::vector{FlightPhase::Parked, FlightPhase::PushBack, FlightPhase::PushBackDone,
                                       FlightPhase::Taxi}));
    } else {
        EXPECT_EQ(phases, std::vector{FlightPhase::Taxi});
    }
    // It comes to a stop where its reports do.
    const LiveAircraft *a = findLive(key);
    ASSERT_NE(a, nullptr);
    const rtstandin::TrackPoint &stop = flight.track.back();
    EXPECT_LT(gf_distanceNm({a->lat, a->lon}, {stop.lat, stop.lon}) * 1852, 1.0);
}

std::vector<Case> lf_cases() {
    std::vector<Case> cases;
    // Corners to the right and to the left, 40 s of taxi before and after each.
    for (const int kt : {10, 15, 20}) {
        for (const int turn : {30, 60, 90, 135}) {
            const double side = turn == 60 || turn == 135 ? -1 : 1;
            cases.push_back({"Corner" + std::to_string(turn) + "At" + std::to_string(kt) + "kt",
                             rtstandin::PathBuilder(replayLat, replayLon, 0, -500, 0, replayFieldFt)
                                 .move(40, 20, kt, kt, 0)
                                 .move(40, 20 + side * turn, kt, kt, 0)
                                 .hold(40, 20 + side * turn)});
        }
    }
    // Pushed back from a stand (nose south), standing 20 s, then taxiing out west and round a corner.
    cases.push_back({"PushBackStopTaxiOut",
                     rtstandin::PathBuilder(replayLat, replayLon, 0, 300, 200, replayFieldFt)
                         .hold(60, 180)
                         .move(40, 0, 3, 3, 0)
                         .hold(20, 270)
                         .move(60, 270, 15, 15, 0)
                         .move(40, 180, 15, 15, 0)
                         .hold(40, 180),
                     true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(TaxiWays, TaxiMotion, ::testing::ValuesIn(lf_cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace

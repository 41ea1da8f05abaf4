// A reply with spoiled time stamps: every aircraft goes on by the reports that keep their time, however
// many of the reply's stamps are spoiled.
#include "tests/engine/replay_fixture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr double day = 86400;
constexpr double readsZero = std::numeric_limits<double>::quiet_NaN(); // given as an integer, which reads 0
constexpr double metresPerTickAt250Kt = 250 * 1852 / 360000.0;

struct Case {
    const char *name;
    // Per aircraft, the error of its stamp in the reply at 40 s (0: sound).
    std::vector<double> errors;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// Aircraft 4 km apart at 10000 ft and 250 kt, flying east for 60 s and then south for 60 s.
class SpoiledReply : public ReplayTest, public ::testing::WithParamInterface<Case> {
protected:
    SpoiledReply() {
        rtstandin::Scenario scenario;
        scenario.flights.clear();
        scenario.parked.clear();
        for (std::size_t k = 0; k < GetParam().errors.size(); ++k) {
            scenario.flights.push_back(rtstandin::gf_makeFlight(
                "48450" + std::to_string(k + 1), "KLM150" + std::to_string(k + 1), "B738", "", "CDG", "OSL", "A3",
                rtstandin::PathBuilder(replayLat, replayLon, 0, 4000.0 * static_cast<double>(k), -8000, 10000)
                    .move(60, 90, 250, 250, 0)
                    .move(60, 180, 250, 250, 0)));
        }
        serve(scenario);
    }

    // The longest step of one tick, in metres.
    double longestStepOf(std::int32_t key) const {
        const std::vector<ReplaySample> &flown = samples_.at(key);
        double longest = 0;
        for (std::size_t i = 1; i < flown.size(); ++i)
            longest = std::max(longest, gf_distanceNm(flown[i - 1].position, flown[i].position) * 1852);
        return longest;
    }
};

TEST_P(SpoiledReply, EveryAircraftFollowsItsReportsToTheirEnd) {
    const std::vector<double> &errors = GetParam().errors;
    run(260, [&](rtstandin::Json &data, double epoch) {
        if (epoch != replayStart + 40) return;
        for (std::size_t k = 0; k < errors.size(); ++k) {
            auto entry = data.find("48450" + std::to_string(k + 1));
            if (entry == data.end() || errors[k] == 0) continue;
            if (std::isnan(errors[k]))
                (*entry)[10] = static_cast<std::int64_t>((*entry)[10].get<double>());
            else
                (*entry)[10] = (*entry)[10].get<double>() + errors[k];
        }
    });
    for (const rtstandin::Flight &flight : scenario_.flights) {
        SCOPED_TRACE(flight.callsign);
        const std::int32_t key = std::stoi(flight.hex, nullptr, 16);
        ASSERT_TRUE(samples_.contains(key));
        // Where its reports put it with the live delay, give or take the few seconds its creation takes.
        EXPECT_LT(alignedDeviationOf(key, flight, 3, 3), 200.0);
        // No dash to catch up with reports it fell behind.
        EXPECT_LT(longestStepOf(key), 1.5 * metresPerTickAt250Kt);
        // In the simulator until its last report is due, then it flies on a little and is removed.
        EXPECT_GE(samples_.at(key).back().tick, 100 * 120 + 3000);
        EXPECT_EQ(findLive(key), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, SpoiledReply,
    ::testing::Values(
        Case{"sound", {0, 0, 0}}, Case{"one of three 30 s ahead", {30, 0, 0}},
        Case{"one of three 120 s ahead", {120, 0, 0}}, Case{"one of three 599 s ahead", {599, 0, 0}},
        Case{"one of three a day ahead", {day, 0, 0}}, Case{"two of three read 0", {0, readsZero, readsZero}},
        Case{"every stamp a day ahead", {day, day, day}}, Case{"every stamp a day behind", {-day, -day, -day}},
        Case{"every stamp reads 0", {readsZero, readsZero, readsZero}}, Case{"the only aircraft a day ahead", {day}},
        Case{"one of two a day ahead", {day, 0}}, Case{"one of two 120 s ahead", {120, 0}},
        Case{"two of four a day ahead", {day, day, 0, 0}}, Case{"two of four 120 s ahead", {120, 120, 0, 0}}),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

} // namespace

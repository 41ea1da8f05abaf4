// A reply whose time stamps are mostly spoiled: the replay goes on by the reports that keep their time.
#include "tests/engine/replay_fixture.h"

#include <string>

namespace {

using namespace ozk;
using namespace ozk::test;

// Three aircraft crossing the field at 10000 ft, reported for two minutes.
class SpoiledReply : public ReplayTest {
protected:
    SpoiledReply() {
        rtstandin::Scenario scenario;
        scenario.flights.clear();
        scenario.parked.clear();
        const auto crossing = [&](const char *hex, const char *callsign, double north, double trackDeg) {
            scenario.flights.push_back(rtstandin::gf_makeFlight(
                hex, callsign, "B738", "", "CDG", "OSL", "A3",
                rtstandin::PathBuilder(replayLat, replayLon, 0, north, -8000, 10000).move(120, trackDeg, 250, 250, 0)));
        };
        crossing("484501", "KLM1501", 0, 90);
        crossing("484502", "KLM1502", 4000, 80);
        crossing("484503", "KLM1503", -4000, 100);
        serve(scenario);
    }
};

TEST_F(SpoiledReply, TwoOfThreeTimeStampsReadZero) {
    // The reply at 40 s gives the time stamps of two of the three as integers, which read 0.
    const std::string genuine = "484501";
    run(260, [&](rtstandin::Json &data, double epoch) {
        if (epoch != replayStart + 40) return;
        for (auto &[hex, entry] : data.items())
            if (hex != genuine) entry[10] = static_cast<std::int64_t>(entry[10].get<double>());
    });
    for (const rtstandin::Flight &flight : scenario_.flights) {
        SCOPED_TRACE(flight.callsign);
        const std::int32_t key = std::stoi(flight.hex, nullptr, 16);
        ASSERT_TRUE(samples_.contains(key));
        // Each flies where its reports put it to the end of its reports, the genuine record's point due at
        // its own time: a frozen aircraft would stand kilometres behind.
        EXPECT_LT(alignedDeviationOf(key, flight), 100.0);
        EXPECT_GE(samples_.at(key).back().tick, 100 * 120 + 3000);
        // Once the reports end it flies on a little and is removed.
        EXPECT_EQ(findLive(key), nullptr);
    }
}

} // namespace

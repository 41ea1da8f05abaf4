// A sky fuller than MAX_LIVE: the simulator never holds more live aircraft than it allows, counting those
// whose creation is still on its way or settling.
#include "tests/engine/replay_fixture.h"

#include <fmt/format.h>

namespace {

using namespace ozk;
using namespace ozk::test;

TEST_F(ReplayTest, MaxLiveBoundsTheAircraftInTheSimulatorAtEveryTick) {
    // 320 aircraft at 10000 ft on a grid 3 km by 1 km, flying straight east for the whole replay (each
    // track only its two ends, so that every reply of the service stays cheap).
    rtstandin::Scenario scenario;
    scenario.flights.clear();
    scenario.parked.clear();
    for (int k = 0; k < 320; ++k) {
        const double north = -24000 + 3000 * (k % 16);
        const double east = -30000 + 1000 * (k / 16);
        rtstandin::Flight flight = rtstandin::gf_makeFlight(
            fmt::format("{:06x}", 0x484000 + k), fmt::format("KLM{}", 2000 + k), "B738", "", "CDG", "OSL", "A3",
            rtstandin::PathBuilder(replayLat, replayLon, 0, north, east, 10000).move(220, 90, 250, 250, 0));
        flight.track = {flight.track.front(), flight.track.back()};
        scenario.flights.push_back(std::move(flight));
    }
    serve(scenario);
    MAX_LIVE.set(299);
    keepTracks_ = false;
    run(200);
    EXPECT_EQ(mostObjects_, 299u);
}

} // namespace

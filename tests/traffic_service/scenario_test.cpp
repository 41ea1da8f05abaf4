// The stand-in service's scenario file: what gf_scenarioJson writes reads back as the same scenario.
#include "standins/traffic_service/scenario.h"

#include <gtest/gtest.h>

namespace {

using namespace ozk::rtstandin;

TEST(ScenarioFile, WrittenScenarioReadsBackTheSame) {
    Scenario scenario = gf_defaultScenario();
    scenario.start = 1700000000;
    const Scenario back = gf_parseScenario(gf_scenarioJson(scenario));
    EXPECT_EQ(back.start, scenario.start);
    EXPECT_EQ(back.period, scenario.period);
    EXPECT_EQ(back.metar, scenario.metar);
    EXPECT_EQ(back.qnh, scenario.qnh);
    ASSERT_EQ(back.flights.size(), scenario.flights.size());
    for (std::size_t i = 0; i < back.flights.size(); ++i) {
        const Flight &a = scenario.flights[i], &b = back.flights[i];
        EXPECT_EQ(std::tie(b.hex, b.callsign, b.type, b.registration, b.from, b.to, b.category, b.source),
                  std::tie(a.hex, a.callsign, a.type, a.registration, a.from, a.to, a.category, a.source));
        ASSERT_EQ(b.track.size(), a.track.size());
        for (std::size_t k = 0; k < a.track.size(); ++k) {
            EXPECT_DOUBLE_EQ(b.track[k].lat, a.track[k].lat);
            EXPECT_DOUBLE_EQ(b.track[k].verticalSpeedFpm, a.track[k].verticalSpeedFpm);
        }
    }
    ASSERT_EQ(back.parked.size(), scenario.parked.size());
    EXPECT_EQ(back.parked[2].stand, scenario.parked[2].stand);
    EXPECT_DOUBLE_EQ(back.parked[2].lon, scenario.parked[2].lon);
    EXPECT_DOUBLE_EQ(back.parked[2].seenAgo, scenario.parked[2].seenAgo);
}

TEST(ScenarioFile, OffsetsAreMetresNorthAndEast) {
    const auto [lat, lon] = gf_offsetPosition(52.0, 4.0, 1111.3295, 0);
    EXPECT_NEAR(lat, 52.01, 1e-9);
    EXPECT_EQ(lon, 4.0);
    const auto [lat2, lon2] = gf_offsetPosition(60.0, 4.0, 0, 1111.3295 / 2);
    EXPECT_EQ(lat2, 60.0);
    EXPECT_NEAR(lon2, 4.01, 1e-9) << "a degree east is half as long at 60 degrees";
}

} // namespace

// A busy apron at the limit of parked aircraft: aircraft reported standing on their stands come in one
// after the other and arrivals taxi in, so each newcomer takes the place of one parked before it. An
// aircraft removed for the limit stays out while the service still reports it standing on its stand.
#include "engine/parking_limits.h"
#include "tests/engine/replay_fixture.h"
#include "tests/support/work_folder.h"

#include <fmt/format.h>

#include <map>
#include <string>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr int maxPark = 4;
constexpr int standingCount = 6;
constexpr double apronNorthM = 300;
constexpr double standSpacingM = 80;
constexpr double taxiSeconds = 50;
constexpr double taxiKt = 20;

std::size_t lf_count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ParkLimit : public ReplayTest {
protected:
    ParkLimit() {
        rtstandin::Scenario scenario;
        scenario.parked.clear();
        stands.clear();
        const auto standAt = [&](int k) {
            const double east = k * standSpacingM;
            const auto [lat, lon] = rtstandin::gf_offsetPosition(replayLat, replayLon, apronNorthM, east);
            stands.emplace_back(fmt::format("G{}", k + 1), std::vector<StandOption>{}, StandPosition{lat, lon, 0}, 30,
                                false, false, false);
            return east;
        };
        // Aircraft reported standing on their stands, one more every 20 s.
        for (int k = 0; k < standingCount; ++k) {
            const double east = standAt(k);
            scenario.flights.push_back(rtstandin::gf_makeFlight(
                fmt::format("48{:04x}", k), fmt::format("KLM{}", 100 + k), "B738", fmt::format("PH-ZS{}", k), "CDG",
                "AMS", "A3",
                rtstandin::PathBuilder(replayLat, replayLon, 20 * k, apronNorthM, east, replayFieldFt).hold(600, 0)));
        }
        // Two arrivals that taxi north onto their stands.
        for (int k = 0; k < 2; ++k) {
            const double east = standAt(standingCount + k);
            const double taxiM = taxiSeconds * taxiKt * 1852 / 3600;
            scenario.flights.push_back(rtstandin::gf_makeFlight(
                fmt::format("48{:04x}", standingCount + k), fmt::format("KLM{}", 200 + k), "B738",
                fmt::format("PH-ZA{}", k), "LHR", "AMS", "A3",
                rtstandin::PathBuilder(replayLat, replayLon, 140 + 80 * k, apronNorthM - taxiM, east, replayFieldFt)
                    .move(taxiSeconds, 0, taxiKt, taxiKt, 0)
                    .hold(400, 0)));
        }
        numberStands();
        serve(scenario);
        gui.maxPark = maxPark;
    }
    ~ParkLimit() override { gui.maxPark = 0; }
};

TEST_F(ParkLimit, AnAircraftRemovedForTheLimitStaysOutWhileItStandsOnItsStand) {
    run(360);
    const std::string log = logFileText();
    std::map<std::int32_t, std::size_t> parkedAt; // parked aircraft in the simulator, by tick
    for (const auto &[key, samples] : samples_)
        for (const ReplaySample &s : samples)
            if (s.phase == FlightPhase::Parked) ++parkedAt[s.tick];
    for (const auto &[tick, parked] : parkedAt)
        ASSERT_LE(parked, static_cast<std::size_t>(maxPark)) << "tick " << tick;
    std::size_t removed = 0;
    for (const rtstandin::Flight &flight : scenario_.flights) {
        SCOPED_TRACE(flight.callsign);
        const std::int32_t key = std::stoi(flight.hex, nullptr, 16);
        // Every aircraft is created once: none that was removed comes back while it stands.
        ASSERT_EQ(created_[key].size(), 1u);
        const LiveAircraft *live = findLive(key);
        if (live != nullptr && live->state == LifecycleState::InSim) continue;
        ++removed;
        EXPECT_EQ(lf_count(log, fmt::format("{:8} max park exceeded, removed", flight.callsign)), 1u);
        EXPECT_EQ(lf_count(log, fmt::format("{:8} kept out while it stands where it was removed", flight.callsign)),
                  1u);
    }
    // Two aircraft made way for the last two that came to stand, and two for the arrivals; which ones
    // go is the limit's choice.
    EXPECT_EQ(removed, 4u);
    EXPECT_EQ(gf_countLiveParked(false), maxPark);
}

} // namespace

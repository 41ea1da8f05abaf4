// The stand-in simulator's watch over the live AI aircraft against the scenario's true paths: how far each
// aircraft is behind its reports, the bank on straight legs and the vertical rate in level flight.
#include "standins/simulator/truth_watch.h"
#include "traffic_service/traffic_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ozk::simstandin;
using ozk::rtstandin::Flight;
using ozk::rtstandin::PathBuilder;
using ozk::rtstandin::Scenario;

constexpr double lat0 = 52.3;
constexpr double lon0 = 4.76;
constexpr double fieldFt = -11;
constexpr double start = 1'700'000'000;

Flight lf_flight(std::string hex, std::string callsign, std::string registration, const PathBuilder &path) {
    return ozk::rtstandin::gf_makeFlight(std::move(hex), std::move(callsign), "B738", std::move(registration), "AMS",
                                         "LHR", "A3", path);
}

// Clean tracks, repeating every 10 minutes: the reports a reply holds are 0, 0.4, 0.8, 1.2 and 1.6 s old
// by the flights' places, so the program shows them the live delay and 0.8 s after they were made.
Scenario lf_scenario() {
    Scenario scenario;
    scenario.start = start;
    scenario.period = 600;
    auto path = [](double altitudeFt) { return PathBuilder(lat0, lon0, 0, 0, 0, altitudeFt); };
    scenario.flights = {
        lf_flight("484001", "TAXI1", "", path(fieldFt).hold(100, 90).move(500, 90, 15, 15, 0)),
        lf_flight("484002", "STRAIGHT1", "", path(5000).move(600, 0, 250, 250, 0)),
        lf_flight("484003", "", "PH-TRN", path(6000).turnFor(600, 1, 200, 200, 0)),
        lf_flight("484004", "CLIMB1", "", path(2000).move(600, 45, 200, 200, 1500)),
        lf_flight("484005", "CORNER1", "", path(1000).move(120, 90, 100, 100, 0).move(120, 0, 100, 100, 0)),
    };
    return scenario;
}
constexpr double cleanDelay = ozk::liveTrafficDelaySeconds + 0.8;

// The live aircraft of the ATC id where its flight is at the scenario time (altitude above the truth by
// climbFt), on the ground of the field when the truth is.
SimObject lf_onPath(const Flight &flight, const std::string &atcId, double t, double climbFt = 0, double bankDeg = 0) {
    const ozk::rtstandin::TrackPoint truth = *flight.at(t);
    SimObject object;
    object.id = 101;
    object.atcId = atcId;
    object.createdBy = 0;
    object.latitudeDeg = truth.lat;
    object.longitudeDeg = truth.lon;
    object.groundAltitudeFt = fieldFt;
    object.altitudeFt = truth.altitudeFt <= fieldFt ? fieldFt + object.staticCgFt : truth.altitudeFt + climbFt;
    object.bankDeg = bankDeg;
    return object;
}

// Samples a second apart from the scenario time now on; the aircraft given by the time of its sample.
std::optional<long> lf_whole(std::optional<double> value) {
    return value ? std::optional<long>(std::lround(*value)) : std::nullopt;
}

TruthMinute lf_minute(TruthWatch &watch, double now, int samples, const std::function<SimObject(int)> &aircraft) {
    for (int k = 0; k < samples; ++k)
        watch.sample({aircraft(k)}, start + now + k);
    return watch.takeMinute();
}

TEST(TruthWatch, TimeBehindItsReports) {
    const Scenario scenario = lf_scenario();
    const Flight &taxi = scenario.flights[0];
    const Flight &straight = scenario.flights[1];
    const Flight &turning = scenario.flights[2];
    const Flight &corner = scenario.flights[4];
    struct Case {
        const char *what;
        const Flight &flight;
        std::string atcId;
        double now;                     // scenario time of the first sample
        double behindS;                 // where the aircraft is put: this long before its due time
        double offsetM;                 // and this far north of its path
        std::optional<double> measured; // none: not measured
    };
    const Case cases[] = {
        {"on time", straight, "STRAIGHT1", 200, 0, 0, 0},
        {"12 s behind in the air", straight, "STRAIGHT1", 200, 12, 0, 12},
        {"5 s ahead", straight, "STRAIGHT1", 200, -5, 0, -5},
        {"20 s behind, 15 m beside its path", taxi, "TAXI1", 300, 20, 15, 20},
        {"90 s behind on the ground", taxi, "TAXI1", 400, 90, 0, 90},
        {"standing 3 m off where its truth stands", taxi, "TAXI1", 80, 40, 3, 0},
        {"matched by its registration", turning, "PH-TRN", 300, 8, 0, 8},
        {"due across the scenario's repeat", straight, "STRAIGHT1", 10, 12, 0, 12},
        {"due before its flight's track begins", corner, "CORNER1", 5, -40, 0, std::nullopt},
        {"a static aircraft", taxi, "TAXI1*", 300, 0, 0, std::nullopt},
        {"of no flight of the scenario", taxi, "XYZ123", 300, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TruthWatch watch(scenario);
        const TruthMinute minute = lf_minute(watch, c.now, 20, [&](int k) {
            SimObject object = lf_onPath(c.flight, c.atcId, scenario.wrapped(c.now + k - cleanDelay - c.behindS));
            object.latitudeDeg =
                ozk::rtstandin::gf_offsetPosition(object.latitudeDeg, object.longitudeDeg, c.offsetM, 0).first;
            return object;
        });
        if (!c.measured) {
            EXPECT_EQ(minute.aircraft, 0);
            continue;
        }
        EXPECT_EQ(minute.aircraft, 1);
        EXPECT_NEAR(minute.behindMedianS, *c.measured, 0.2);
        EXPECT_NEAR(minute.behindWorstS, *c.measured, 0.2);
    }
    // The next minute starts empty.
    TruthWatch watch(scenario);
    lf_minute(watch, 200, 5, [&](int k) { return lf_onPath(straight, "STRAIGHT1", 200 + k - cleanDelay - 12); });
    EXPECT_EQ(watch.takeMinute().aircraft, 0);
}

TEST(TruthWatch, MedianAndWorstOverTheAircraft) {
    const Scenario scenario = lf_scenario();
    TruthWatch watch(scenario);
    const double now = 300;
    // Three aircraft 2, 6 and 30 s behind; the last one is 30 s behind in half its samples only.
    for (int k = 0; k < 10; ++k) {
        const double due = now + k - cleanDelay;
        std::vector<SimObject> objects{lf_onPath(scenario.flights[1], "STRAIGHT1", due - 2),
                                       lf_onPath(scenario.flights[2], "PH-TRN", due - 6),
                                       lf_onPath(scenario.flights[3], "CLIMB1", due - (k % 2 ? 30 : 4))};
        for (std::size_t n = 0; n < objects.size(); ++n)
            objects[n].id = static_cast<std::uint32_t>(101 + n);
        watch.sample(objects, start + now + k);
    }
    const TruthMinute minute = watch.takeMinute();
    EXPECT_EQ(minute.aircraft, 3);
    EXPECT_NEAR(minute.behindMedianS, 6, 0.2);
    // Each aircraft's own median: the upper middle of its 4 s and 30 s samples.
    EXPECT_NEAR(minute.behindWorstS, 30, 0.2);
}

TEST(TruthWatch, AnAircraftWhoseReportsComeOlderThanTheLiveDelay) {
    // Reports every second; two flights' reports 4 s old, one flight's 60 s old, more than the live delay.
    Scenario scenario = lf_scenario();
    scenario.flights.resize(3);
    scenario.noise = ozk::rtstandin::ReportNoise{};
    scenario.noise->spacing = {1, 1};
    scenario.noise->gapShare = 0;
    scenario.noise->ageJumpsPerHour = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double age = k == 1 ? 60 : 4;
        scenario.flights[k].noise = ozk::rtstandin::FlightNoise{};
        scenario.flights[k].noise->age = ozk::rtstandin::Range{age, age};
    }
    TruthWatch watch(scenario);
    // Shown 3 s after its reports came, and 3 s behind them.
    const TruthMinute minute =
        lf_minute(watch, 300, 30, [&](int k) { return lf_onPath(scenario.flights[1], "STRAIGHT1", 300 + k - 60 - 3); });
    EXPECT_EQ(minute.aircraft, 1);
    EXPECT_NEAR(minute.behindMedianS, 3, 1.1);
}

TEST(TruthWatch, BankOnStraightLegsAndVerticalRateInLevelFlight) {
    const Scenario scenario = lf_scenario();
    struct Case {
        const char *what;
        std::size_t flight;
        std::string atcId;
        double at;               // scenario time of the first sample's due time
        double climbFtPerSample; // of the aircraft, against its truth
        double bankDeg;
        std::optional<long> straightBankDeg;
        std::optional<long> levelVerticalFpm;
    };
    const Case cases[] = {
        {"a straight with bank", 1, "STRAIGHT1", 200, 0, -7, 7, 0},
        {"level flight with a climb rate", 1, "STRAIGHT1", 200, 20, 0, 0, 1200},
        {"a level turn", 2, "PH-TRN", 200, 0, 25, std::nullopt, 0},
        {"a straight climb", 3, "CLIMB1", 200, 0, 3, 3, std::nullopt},
        {"10 s before a corner", 4, "CORNER1", 110, 0, 25, std::nullopt, 0},
        {"a straight leg after the corner", 4, "CORNER1", 160, 0, 4, 4, 0},
        {"on the ground", 0, "TAXI1", 300, 0, 0, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TruthWatch watch(scenario);
        const TruthMinute minute = lf_minute(watch, c.at + cleanDelay, 5, [&](int k) {
            return lf_onPath(scenario.flights[c.flight], c.atcId, c.at + k, c.climbFtPerSample * k, c.bankDeg);
        });
        EXPECT_EQ(minute.aircraft, 1);
        EXPECT_EQ(lf_whole(minute.straightBankDeg), c.straightBankDeg);
        EXPECT_EQ(lf_whole(minute.levelVerticalFpm), c.levelVerticalFpm);
    }
}

TEST(TruthWatch, AScenarioWithoutItsStart) {
    Scenario scenario = lf_scenario();
    scenario.start = 0;
    EXPECT_THROW(TruthWatch{scenario}, std::invalid_argument);
}

} // namespace

// The stand-in service's scenario file: what gf_scenarioJson writes reads back as the same scenario, noise
// included, and a bad noise member is named; the turns of the path builder.
#include "standins/traffic_service/scenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using namespace ozk::rtstandin;

// Scenarios built in memory go out through gf_scenarioJson and come back through gf_parseScenario,
// and the two are compared, so writer and parser are held to each other and not to a fixed text.
// Faulty noise objects go to the parser alone, which must throw with the exact message. The path
// tests build tracks with PathBuilder and read them through Flight::at, so the built points and
// the reading between them are tested together against figures worked out here.
TEST(ScenarioFile, WrittenScenarioReadsBackTheSame) {
    Scenario scenario = gf_defaultScenario();
    scenario.start = 1700000000;
    const Scenario back = gf_parseScenario(gf_scenarioJson(scenario));
    EXPECT_EQ(back.start, scenario.start);
    EXPECT_EQ(back.period, scenario.period);
    EXPECT_EQ(back.metar, scenario.metar);
    EXPECT_EQ(back.qnh, scenario.qnh);
    // Fatal on a difference, because the loop indexes scenario.flights up to the size of
    // back.flights and could read past its end.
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
    // Index 2 needs a default scenario of at least three parked aircraft; the check above proves
    // equal sizes only.
    EXPECT_EQ(back.parked[2].stand, scenario.parked[2].stand);
    EXPECT_DOUBLE_EQ(back.parked[2].lon, scenario.parked[2].lon);
    EXPECT_DOUBLE_EQ(back.parked[2].seenAgo, scenario.parked[2].seenAgo);
}

TEST(ScenarioFile, NoiseReadsBackTheSame) {
    Scenario scenario;
    ReportNoise &noise = scenario.noise.emplace();
    // 2^64 - 1, the largest unsigned 64-bit value. Read by way of a double it would round to 2^64,
    // so this seed shows that the number stays an integer on the way out and back.
    noise.seed = 18446744073709551615ull;
    noise.spacing = {2, 6};
    noise.gapShare = 0.2;
    noise.gap = {30, 45};
    noise.positionRmsGroundM = 4;
    noise.positionRmsAirM = 40;
    noise.trackRmsGroundDeg = 5;
    noise.trackRmsAirDeg = 2;
    noise.speedRmsGroundKt = 0.5;
    noise.speedRmsAirKt = 6;
    noise.wholeKnots = false;
    noise.verticalRmsGroundFpm = 10;
    noise.verticalRmsAirFpm = 150;
    noise.altitudeStepFt = 100;
    noise.outlierShare = 0.5;
    noise.outlierFt = {300, 400};
    noise.standingSpeedKt = 1;
    noise.standingRandomTrack = false;
    // The shares 1 and 3 do not add up to 1, and the second range has low equal to high; the
    // parser has to take both.
    noise.ageClasses = {{1, {2, 3}}, {3, {40, 40}}};
    noise.ageDriftPerMinute = 0.5;
    noise.ageJumpsPerHour = 7;
    noise.ageJump = {10, 11};
    noise.ageJumpSeconds = 60;
    scenario.flights = gf_defaultScenario().flights;
    // Flight 0 has each kind of member, flight 1 a noise object with nothing set, flight 2 none at
    // all. The writer has to keep the last two apart, which the checks on flights[1] and
    // flights[2] below prove.
    scenario.flights[0].noise = FlightNoise{Range{30, 120}, 25.5, {{100, 40}, {300, 25}}, {{200, 30, 45}}};
    scenario.flights[1].noise = FlightNoise{};

    const std::string text = gf_scenarioJson(scenario);
    const Scenario back = gf_parseScenario(text);
    EXPECT_EQ(back.noise, scenario.noise);
    EXPECT_EQ(back.flights[0].noise, scenario.flights[0].noise);
    EXPECT_EQ(back.flights[1].noise, FlightNoise{});
    EXPECT_FALSE(back.flights[2].noise);
    // Writing the parsed scenario again also covers whatever the text holds beyond the noise
    // members compared above.
    EXPECT_EQ(gf_scenarioJson(back), text);

    const Scenario partial = gf_parseScenario(R"({"noise": {"seed": 5, "age_drift": 1}})");
    // An optional equals a plain value only when it holds one, so the comparison also proves that
    // a noise object was made.
    ReportNoise expected;
    expected.seed = 5;
    expected.ageDriftPerMinute = 1;
    EXPECT_EQ(partial.noise, expected) << "members left out keep their defaults";
    EXPECT_FALSE(gf_parseScenario("{}").noise) << "no noise object: clean reports";
}

TEST(ScenarioFile, BadNoiseMembersAreNamed) {
    struct Case {
        std::string noise, aircraftNoise, message;
    };
    // Apart from the objects of a wrong kind, each case spoils one member. The lower limits
    // differ: "spacing" needs a low above 0, while "outlier" and "age" may start at 0. In [1, 9,
    // 3] the low of 9 lies above the high of 3; in [0, 1, 8] the range is sound, but the only
    // class has a share of 0.
    const Case cases[] = {
        {"3", "", "scenario: noise is not an object"},
        {R"({"postion_rms_air": 3})", "", R"(scenario: noise: unknown member "postion_rms_air")"},
        {R"({"seed": -1})", "", R"(scenario: noise: "seed" must be a whole number of at least 0)"},
        {R"({"seed": 1.5})", "", R"(scenario: noise: "seed" must be a whole number of at least 0)"},
        {R"({"spacing": [0, 10]})", "",
         R"(scenario: noise: "spacing" must be [low, high], low above 0 and at most high)"},
        {R"({"spacing": [5, 2]})", "",
         R"(scenario: noise: "spacing" must be [low, high], low above 0 and at most high)"},
        {R"({"outlier": 150})", "",
         R"(scenario: noise: "outlier" must be [low, high], low at least 0 and at most high)"},
        {R"({"gap_share": 1.5})", "", R"(scenario: noise: "gap_share" must be a number from 0 to 1)"},
        {R"({"position_rms_air": -1})", "", R"(scenario: noise: "position_rms_air" must be a number at least 0)"},
        {R"({"altitude_step": 0})", "", R"(scenario: noise: "altitude_step" must be a number above 0)"},
        {R"({"age_drift": "slow"})", "", R"(scenario: noise: "age_drift" must be a number at least 0)"},
        {R"({"whole_knots": 1})", "", R"(scenario: noise: "whole_knots" must be true or false)"},
        {R"({"age_classes": [[1, 9, 3]]})", "",
         R"(scenario: noise: "age_classes" must be a list of [share, low, high] seconds, low at most high)"},
        {R"({"age_classes": [[0, 1, 8]]})", "",
         R"(scenario: noise: "age_classes" must hold a class of a share above 0)"},
        {"{}", R"({"age": [5]})",
         R"(scenario: aircraft 484506: noise: "age" must be [low, high], low at least 0 and at most high)"},
        {"{}", R"({"position_rms": -3})",
         R"(scenario: aircraft 484506: noise: "position_rms" must be a number at least 0)"},
        {"{}", R"({"gaps": [[10, 0]]})",
         R"(scenario: aircraft 484506: noise: "gaps" must be a list of [t, seconds], seconds above 0)"},
        {"{}", R"({"age_jumps": [[10, 30]]})",
         R"(scenario: aircraft 484506: noise: "age_jumps" must be a list of [t, seconds, jump], seconds above 0 and jump at least 0)"},
        {"{}", R"({"colour": 1})", R"(scenario: aircraft 484506: noise: unknown member "colour")"},
        {"{}", "[]", "scenario: aircraft 484506: noise is not an object"},
    };
    for (const Case &c : cases) {
        // Starts with a comma because it follows the "hex" member: "[]" becomes , "noise": []
        // while an empty text adds no member at all.
        const std::string own = c.aircraftNoise.empty() ? "" : R"(, "noise": )" + c.aircraftNoise;
        const std::string text = R"({"noise": )" + c.noise + R"(, "aircraft": [{"hex": "484506")" + own +
                                 R"(, "track": [[0, 52.3, 4.7, 0, 0, 0, 0]]}]})";
        try {
            gf_parseScenario(text);
            // Reached only when the parser threw nothing. An exception not derived from
            // std::runtime_error passes the catch below and fails the whole test.
            ADD_FAILURE() << "taken: " << text;
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), c.message) << text;
        }
    }
}

// A turn's points, one about every second, lie on its circle and turn at its rate; it ends on its track, and
// the builder goes on from there.
TEST(PathBuilderTurn, TurnsAtItsRateAndEndsOnItsTrack) {
    struct Case {
        double startTrack;
        double toTrack; // for turnTo, when seconds is 0
        double seconds; // for turnFor
        double rate;
        double endTrack;
        double turnSeconds;
    };
    // The sign of the rate alone picks the side, even where that is the long way round: from 20 to
    // 350 at +1.5 is 330 degrees, so 220 s, while 350 to 20 is 30 degrees through north, so 20 s.
    // The turnFor case runs 40 s at -2 from 90 and ends on 10.
    const Case cases[] = {
        {0, 90, 0, 3, 90, 30},       {0, 270, 0, -3, 270, 30}, {350, 20, 0, 1.5, 20, 20},
        {20, 350, 0, 1.5, 350, 220}, {90, 0, 40, -2, 10, 40},  {270, 90, 0, 3, 90, 60},
    };
    constexpr double lat0 = 52.3, lon0 = 4.7, metresPerDegree = 111132.95, kt = 0.514444, pi = 3.141592653589793;
    constexpr double speedKt = 180;
    for (const Case &c : cases) {
        PathBuilder path(lat0, lon0, 0, 0, 0, 3000);
        path.move(10, c.startTrack, speedKt, speedKt, 0);
        if (c.seconds > 0)
            path.turnFor(c.seconds, c.rate, speedKt, speedKt, 0);
        else
            path.turnTo(c.toTrack, c.rate, speedKt, speedKt, 0);
        ASSERT_NEAR(path.track(), c.endTrack, 1e-9);
        // Adds one point after the turn, so the turn's last point is the one before the end of the
        // list. It also keeps Flight::at inside the track at the end of the turn.
        path.move(10, path.track(), speedKt, speedKt, 0);
        const std::vector<TrackPoint> points = path.points();
        const std::size_t turnEnd = points.size() - 2;
        ASSERT_NEAR(points[turnEnd].t, 10 + c.turnSeconds, 1e-9);
        EXPECT_NEAR(points[turnEnd].trackDeg, c.endTrack, 1e-9);

        // In metres north and east of the start; the centre lies a radius off the start of the turn.
        const auto local = [&](const TrackPoint &p) {
            return std::pair{(p.lat - lat0) * metresPerDegree,
                             (p.lon - lon0) * metresPerDegree * std::cos(lat0 * pi / 180)};
        };
        // Speed over turn rate in radians: 180 kt is 92.6 m/s, and 3 degrees a second is 0.05236,
        // which gives 1768 m.
        const double radius = speedKt * kt / (std::abs(c.rate) * pi / 180);
        const auto [n0, e0] = local(points[1]);
        // The centre lies square to the track, to the right for a positive rate and to the left
        // for a negative one. Bearings count clockwise from north, hence cos for north and sin for
        // east.
        const double side = (c.startTrack + (c.rate > 0 ? 90 : -90)) * pi / 180;
        const double cn = n0 + radius * std::cos(side), ce = e0 + radius * std::sin(side);
        Flight flight;
        flight.track = points;
        // Quarter seconds also fall between the points. A straight line between points 1 s apart
        // runs up to 92.6^2 / (8 * 1768) = 0.6 m inside the circle, which the tolerance of 1 m
        // allows for.
        for (double t = 10; t <= 10 + c.turnSeconds; t += 0.25) {
            const auto [n, e] = local(*flight.at(t));
            EXPECT_NEAR(std::hypot(n - cn, e - ce), radius, 1.0) << "at " << t << " s, from " << c.startTrack;
        }
        for (std::size_t k = 2; k <= turnEnd; ++k) {
            const double dt = points[k].t - points[k - 1].t;
            EXPECT_LE(dt, 1.5);
            // remainder brings the difference into -180 to 180, so a step from 359 to 0.5 counts
            // as 1.5 and not as -358.5.
            EXPECT_NEAR(std::remainder(points[k].trackDeg - points[k - 1].trackDeg, 360), c.rate * dt, 1e-6);
        }
        const auto [n1, e1] = local(points[turnEnd]);
        const auto [n2, e2] = local(points.back());
        // atan2 gives -180 to 180 degrees in radians, so an end track of 270 has to be compared as
        // -90.
        EXPECT_NEAR(std::atan2(e2 - e1, n2 - n1), std::remainder(c.endTrack, 360) * pi / 180, 1e-6)
            << "the move after the turn goes on along its track";
    }
}

TEST(ScenarioFile, OffsetsAreMetresNorthAndEast) {
    // A degree of latitude is 111132.95 m here, so a hundredth of that moves 0.01 degree. At 60
    // degrees cos is 0.5, and half the metres east give the same 0.01.
    const auto [lat, lon] = gf_offsetPosition(52.0, 4.0, 1111.3295, 0);
    EXPECT_NEAR(lat, 52.01, 1e-9);
    EXPECT_EQ(lon, 4.0);
    const auto [lat2, lon2] = gf_offsetPosition(60.0, 4.0, 0, 1111.3295 / 2);
    EXPECT_EQ(lat2, 60.0);
    EXPECT_NEAR(lon2, 4.01, 1e-9) << "a degree east is half as long at 60 degrees";
}

} // namespace

TEST(ScenarioFile, AFlightReportsNoSpeedWhileItStandsAndItsSpeedOnceItMoves) {
    // Taxiing at 20 kt, standing 40 s, then off at 15 kt and speeding up to 25 kt: each step's point holds
    // the speed the step ends with.
    Flight flight;
    // The steps end at 30, 70, 90 and 110 s, with end speeds of 20, 0, 15 and 25 kt.
    flight.track = PathBuilder(52.3, 4.7, 0, 0, 0, 0)
                       .move(30, 0, 20, 20, 0)
                       .hold(40, 0)
                       .move(20, 0, 15, 15, 0)
                       .move(20, 0, 15, 25, 0)
                       .points();
    const auto speedAt = [&](double t) { return flight.at(t)->groundSpeedKt; };
    // Plain interpolation from 20 kt at 30 s to 0 at 70 s would still give nearly 20 kt at 30.5 s;
    // standing has to read 0 from its start.
    for (const double t : {30.5, 35.0, 69.9})
        EXPECT_EQ(speedAt(t), 0) << "standing at " << t << " s";
    // Interpolating from the 0 held at 70 s would give 0.075 kt at 70.1 s instead of the 15 the
    // step starts with.
    for (const double t : {70.1, 75.0, 89.0})
        EXPECT_NEAR(speedAt(t), 15, 1e-6) << "rolling at " << t << " s";
    EXPECT_NEAR(speedAt(15), 20, 1e-9);
    // Halfway through the step from 90 to 110 s, (15 + 25) / 2 = 20: between two moving points the
    // speed is interpolated.
    EXPECT_NEAR(speedAt(100), 20, 1e-9);
}

// The stand-in service's reports with noise, as its live replies give them: the same seed gives the same
// replies, each flight's its own; noise off gives the clean replies exactly; and over a long replay the
// jitter, the altitude steps and outliers, the spacing and gaps and the record ages are what was asked for.
#include "core/geodesy.h"
#include "standins/traffic_service/rt_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ozk::rtstandin;

// The field altitude of -11 ft is no multiple of 25, so a ground altitude wrongly put through the
// 25 ft steps of air altitudes would show.
constexpr double start = 1700000000;
constexpr double lat0 = 52.3086;
constexpr double lon0 = 4.7639;
constexpr double fieldFt = -11;

// The entries of a live reply over the whole world.
Json lf_data(const RtServer &server, double epoch) {
    // The bounds go north, south, west, east, so no flight is left out for its position.
    return server.liveReply(epoch, 90, -90, -180, 180)["data"];
}

Scenario lf_noisyDefault(std::uint64_t seed) {
    Scenario scenario = gf_defaultScenario();
    scenario.start = start;
    // Creating the noise switches it on with its default settings; only the seed is set here.
    scenario.noise.emplace().seed = seed;
    return scenario;
}

// A reply every 2 s over the scenario's period, the flight of the hex left out.
std::vector<Json> lf_replies(const Scenario &scenario, const std::string &without = "") {
    // Each call builds its own server, so equal results come from the scenario and seed and not
    // from state kept between calls.
    RtOptions options;
    options.scenario = scenario;
    const RtServer server(options);
    std::vector<Json> replies;
    for (double t = 0; t < scenario.period; t += 2) {
        Json data = lf_data(server, start + t);
        // Erasing a key that a reply does not hold does nothing, so this also works while the
        // flight is not showing.
        data.erase(without);
        replies.push_back(std::move(data));
    }
    return replies;
}

// Whole replays are compared, so a single differing value in one reply is enough to tell two runs
// apart.
TEST(ReportNoise, TheSeedGivesTheRepliesAndEachFlightItsOwn) {
    const std::vector<Json> replies = lf_replies(lf_noisyDefault(7));
    EXPECT_EQ(lf_replies(lf_noisyDefault(7)), replies);
    EXPECT_NE(lf_replies(lf_noisyDefault(8)), replies);

    Scenario more = lf_noisyDefault(7);
    // The new flight goes in front, which moves every other flight's index up by one. Noise drawn
    // by index, or from one random sequence shared by the flights, would therefore change the
    // other reports and fail the comparison.
    more.flights.insert(more.flights.begin(),
                        gf_makeFlight("4ca001", "EIN602", "A320", "EI-DEA", "DUB", "AMS", "A3",
                                      PathBuilder(lat0, lon0, 0, 9000, 9000, 6000).move(600, 200, 250, 250, -800)));
    EXPECT_EQ(lf_replies(more, "4ca001"), replies) << "a flight added changes no other flight's reports";
}

TEST(ReportNoise, NoiseOffGivesTheCleanReply) {
    Scenario scenario;
    scenario.start = start;
    scenario.flights.push_back(
        gf_makeFlight("484506", "KLM1023", "B738", "PH-BXF", "AMS", "LHR", "A3",
                      PathBuilder(lat0, lon0, 0, 300, 200, fieldFt).hold(20, 0).move(60, 90, 15, 15, 0)));
    scenario.flights.push_back(
        gf_makeFlight("3c6444", "DLH4CK", "A321", "D-AISP", "FRA", "LHR", "A3",
                      PathBuilder(lat0, lon0, 0, 6000, 12000, 10000).move(300, 270, 280, 280, -500)));
    // A flight's own noise is taken only with the scenario's.
    scenario.flights[1].noise = FlightNoise{Range{30, 40}, 50, {{5, 30}}, {{0, 60, 40}}};
    RtOptions options;
    options.scenario = scenario;
    const RtServer server(options);
    // Texts are compared, so number formats count too: 15.0 must not become 15. The second record
    // is stamped 36.6 s into its track, and at -500 ft a minute that takes 305 ft off 10000, hence
    // 9695. The array positions seen here are those the later tests read: 3 track, 4 altitude, 5
    // speed, 10 time stamp, 14 on the ground, 15 vertical speed.
    EXPECT_EQ(
        server.liveReply(start + 37, 52.6, 52.0, 4.3, 5.3).dump(),
        R"({"status":200,"rrl":2000,"dataepoch":1700000037,"full_count":2,"data":{"484506":["484506",52.31129946941928,)"
        R"(4.7687740970398185,90.0,-11,15.0,"1000","","B738","PH-BXF",1700000037.0,"AMS","LHR","KLM1023",1,0.0,)"
        R"("KLM1023","X_adsb_icao",-11,15.0,15.0,0.0,0.0,0.0,90.0,90.0,0,0,"A3"],"3c6444":["3c6444",)"
        R"(52.362589388385715,4.8629171457805835,270.0,9695,280.0,"1000","","A321","D-AISP",1700000036.6,"FRA","LHR",)"
        R"("DLH4CK",0,-500.0,"DLH4CK","X_adsb_icao",9695,280.0,280.0,0.0,0.0,0.0,270.0,270.0,0,0,"A3"]}})");
    // At 12 s the first flight is still in its 20 s hold, so its speed and track are 0; at 37 s it
    // had been moving for 17 s.
    EXPECT_EQ(
        server.liveReply(start + 12, 52.6, 52.0, 4.3, 5.3)["data"].dump(),
        R"({"484506":["484506",52.31129946941928,4.766843444441308,0.0,-11,0.0,"1000","","B738","PH-BXF",)"
        R"(1700000012.0,"AMS","LHR","KLM1023",1,0.0,"KLM1023","X_adsb_icao",-11,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0,0,"A3"],)"
        R"("3c6444":["3c6444",52.362589388385715,4.915915452406347,270.0,9904,280.0,"1000","","A321","D-AISP",)"
        R"(1700000011.6,"FRA","LHR","DLH4CK",0,-500.0,"DLH4CK","X_adsb_icao",9904,280.0,280.0,0.0,0.0,0.0,270.0,)"
        R"(270.0,0,0,"A3"]})");
}

// An hour of four flights polled every half second, so that every report shows: a taxiing aircraft (ages 1-8
// s), a standing one (10-30 s), a cruise with a placed gap (30-120 s), and a cruise 2 s old.
class LongReplay : public ::testing::Test {
protected:
    // Pairs a report with the moment it became visible; that moment less the report's time stamp
    // is its age.
    struct Seen {
        double epoch; // of the reply that showed the report first
        Json entry;
    };

    // Runs once for the suite, since the replay is long. The tests share the scenario and the
    // collected reports and must only read them.
    static void SetUpTestSuite() {
        Scenario scenario;
        scenario.start = start;
        ReportNoise &noise = scenario.noise.emplace();
        noise.seed = 55;
        // Random age jumps would push ages out of the ranges that the age test checks, so they are
        // off.
        noise.ageJumpsPerHour = 0;
        // Six rounds of 300 s out and 300 s back fill the 3600 s and keep the aircraft near its
        // starting point.
        PathBuilder taxi(lat0, lon0, 0, 0, 0, fieldFt);
        for (int k = 0; k < 6; ++k)
            taxi.move(300, 90, 15, 15, 0).move(300, 270, 15, 15, 0);
        // The order of these calls fixes the indexes 0 to 3 by which the tests pick their flights.
        auto add = [&](std::string hex, const PathBuilder &path, FlightNoise own) {
            scenario.flights.push_back(gf_makeFlight(hex, "KLM" + hex, "B738", "", "AMS", "LHR", "A3", path));
            scenario.flights.back().noise = std::move(own);
        };
        add("480001", taxi, {Range{1, 8}, {}, {}, {}});
        add("480002", PathBuilder(lat0, lon0, 0, 200, 0, fieldFt).hold(3600, 180), {Range{10, 30}, {}, {}, {}});
        add("480003", PathBuilder(lat0, lon0, 0, 0, 0, 5000).move(3600, 45, 250, 250, 0),
            {Range{30, 120}, {}, {{600, 35}}, {}});
        add("480004", PathBuilder(lat0, lon0, 0, 1000, 0, 7000).move(3600, 135, 300, 300, 0),
            {Range{2, 2}, {}, {}, {}});
        scenario_ = scenario;
        RtOptions options;
        options.scenario = scenario;
        const RtServer server(options);
        // The polling runs 150 s past the end of the tracks, because a report up to 120 s old
        // shows only that long after its time stamp.
        for (double t = 0; t < 3750; t += 0.5) {
            const Json data = lf_data(server, start + t);
            for (const auto &[hex, entry] : data.items()) {
                const double stamp = entry[10].get<double>();
                // A report repeats in reply after reply until a newer one shows. try_emplace keeps
                // the first sighting, so the epoch stays the moment it appeared; overwriting it
                // would make every age too high.
                seen_[hex].try_emplace(stamp, Seen{start + t, entry});
            }
        }
    }
    static const Flight &flight(std::size_t index) { return scenario_.flights[index]; }
    static const std::map<double, Seen> &reports(std::size_t index) { return seen_.at(flight(index).hex); }
    // The time stamp must lie within the flight's track, as the result is dereferenced unchecked.
    static TrackPoint truth(std::size_t index, double stamp) { return *flight(index).at(stamp - start); }

    static double rms(const std::vector<double> &values) {
        double sum = 0;
        for (const double v : values)
            sum += v * v;
        return std::sqrt(sum / static_cast<double>(values.size()));
    }

    // The root mean square of the reports' differences from the truth, over the flights given.
    template <typename Difference>
    static double rmsOf(std::initializer_list<std::size_t> flights, Difference difference) {
        // The differences of all the flights go into one list, so a flight with more reports
        // weighs more than it would in a mean of separate results.
        std::vector<double> values;
        for (const std::size_t k : flights)
            for (const auto &[stamp, seen] : reports(k))
                values.push_back(difference(seen.entry, truth(k, stamp)));
        return rms(values);
    }

    static inline Scenario scenario_;
    static inline std::map<std::string, std::map<double, Seen>> seen_; // by hex id and time stamp
};

TEST_F(LongReplay, ValuesJitterAsAsked) {
    const auto metres = [](const Json &e, const TrackPoint &p) {
        return gf_distanceNm({e[1].get<double>(), e[2].get<double>()}, {p.lat, p.lon}) * 1852;
    };
    EXPECT_NEAR(rmsOf({0, 1}, metres), 3, 0.4) << "on the ground and standing";
    EXPECT_NEAR(rmsOf({2, 3}, metres), 15, 2) << "in the air";
    const auto trackDeg = [](const Json &e, const TrackPoint &p) {
        // The remainder brings the difference into -180 to 180 degrees: a report of 359 against a
        // true 1 counts as -2 and not as 358.
        return std::remainder(e[3].get<double>() - p.trackDeg, 360);
    };
    // Flight 1 is left out here and for the speed, since a standing aircraft's track is arbitrary
    // and its speed is checked by a limit below.
    EXPECT_NEAR(rmsOf({0}, trackDeg), 3, 0.4);
    EXPECT_NEAR(rmsOf({2, 3}, trackDeg), 1.5, 0.2);
    const auto knots = [](const Json &e, const TrackPoint &p) { return e[5].get<double>() - p.groundSpeedKt; };
    EXPECT_NEAR(rmsOf({0}, knots), 1, 0.2) << "rounded to whole knots";
    EXPECT_NEAR(rmsOf({2, 3}, knots), 3, 0.4);
    const auto fpm = [](const Json &e, const TrackPoint &p) { return e[15].get<double>() - p.verticalSpeedFpm; };
    // A root mean square of exactly 0 means that no ground report's vertical speed differs from
    // the truth at all.
    EXPECT_EQ(rmsOf({0, 1}, fpm), 0);
    EXPECT_NEAR(rmsOf({2, 3}, fpm), 300, 40);

    for (const std::size_t k : {0, 1})
        for (const auto &[stamp, seen] : reports(k)) {
            EXPECT_EQ(seen.entry[4], fieldFt) << "the ground altitude stays";
            EXPECT_EQ(seen.entry[14], 1);
            EXPECT_EQ(seen.entry[5].get<double>(), std::round(seen.entry[5].get<double>()));
        }
    // The extremes start at the opposite ends of the circle, so the first report replaces them.
    double lowest = 360, highest = 0;
    for (const auto &[stamp, seen] : reports(1)) {
        EXPECT_LE(seen.entry[5].get<double>(), 2) << "a standing aircraft's speed";
        lowest = std::min(lowest, seen.entry[3].get<double>());
        highest = std::max(highest, seen.entry[3].get<double>());
    }
    EXPECT_LT(lowest, 30) << "a standing aircraft's track is anything";
    EXPECT_GT(highest, 330);
}

TEST_F(LongReplay, AirAltitudesComeInStepsWithRareOutliers) {
    int count = 0, outliers = 0;
    for (const std::size_t k : {2, 3})
        for (const auto &[stamp, seen] : reports(k)) {
            const std::int64_t altitude = seen.entry[4].get<std::int64_t>();
            EXPECT_EQ(altitude % 25, 0);
            EXPECT_EQ(seen.entry[18], altitude);
            // Both cruises are level at multiples of 25 ft, 5000 and 7000, so rounding to steps
            // adds no difference of its own. What is left is either 0 or an outlier: 4850 against
            // 5000 gives 150.
            const double off = std::abs(static_cast<double>(altitude) - truth(k, stamp).altitudeFt);
            EXPECT_TRUE(off == 0 || (off >= 100 && off <= 200)) << off;
            ++count;
            outliers += off > 0 ? 1 : 0;
        }
    // The share below means little over a small sample, so the number of reports is checked first.
    // The fixed seed makes the share the same on each run.
    EXPECT_GT(count, 1000);
    EXPECT_NEAR(static_cast<double>(outliers) / count, 0.03, 0.012);
}

TEST_F(LongReplay, ReportsComeOneToTenSecondsApartWithGaps) {
    int spaces = 0, gaps = 0;
    for (const std::size_t k : {0, 1, 2}) {
        const std::map<double, Seen> &seen = reports(k);
        // The first report carries the track's start as its time stamp, although it becomes
        // visible only once its age has passed.
        EXPECT_EQ(seen.begin()->first, start) << "the first report at the start of the track";
        for (auto it = std::next(seen.begin()); it != seen.end(); ++it) {
            const double space = it->first - std::prev(it)->first;
            // Spaces are taken between time stamps, not between sightings, so drifting ages do not
            // affect them. Nothing may fall between 10 and 20 s, which makes 20 s a clear limit
            // for counting gaps; the placed gap of 35 s counts as one.
            EXPECT_TRUE((space >= 1 && space <= 10) || (space >= 20 && space <= 40)) << space;
            ++spaces;
            gaps += space >= 20 ? 1 : 0;
        }
    }
    EXPECT_GT(spaces, 1500);
    EXPECT_NEAR(static_cast<double>(gaps) / spaces, 0.01, 0.006);

    const std::map<double, Seen> &placed = reports(2);
    // This must stop the test on failure, because the next line steps on from the found entry and
    // would otherwise step past the end of the map.
    ASSERT_TRUE(placed.contains(start + 600)) << "the placed gap's last report before it";
    EXPECT_EQ(std::next(placed.find(start + 600))->first, start + 635);
}

TEST_F(LongReplay, AgesStayInTheirRangesAndDrift) {
    // Flight 3 is left out because its range, 2 to 2 s, leaves no room for a drift.
    for (const std::size_t k : {0, 1, 2}) {
        const Range range = *flight(k).noise->age;
        double youngest = 1e9, oldest = 0, before = -1, beforeAt = 0;
        for (const auto &[stamp, seen] : reports(k)) {
            // A report shows first within half a second of its age.
            const double age = seen.epoch - stamp;
            EXPECT_GE(age, range.lo - 1e-3) << flight(k).hex;
            // Polls are half a second apart, so a report can be seen up to 0.5 s late; the other
            // 0.1 s is slack.
            EXPECT_LE(age, range.hi + 0.6) << flight(k).hex;
            youngest = std::min(youngest, age);
            oldest = std::max(oldest, age);
            // The -1 marks that there is no earlier report to compare with. For reports first seen
            // 10 s apart the limit is 0.5 s of drift plus 1 s for the coarse polling.
            if (before >= 0) {
                EXPECT_LE(std::abs(age - before), 3.0 / 60 * (seen.epoch - beforeAt) + 1) << "a drift of 3 s a minute";
            }
            before = age;
            beforeAt = seen.epoch;
        }
        EXPECT_GT(oldest - youngest, (range.hi - range.lo) / 3) << flight(k).hex << " drifts through its range";
    }
}

TEST(ReportNoise, APlacedAgeJumpShows) {
    Scenario scenario;
    scenario.start = start;
    ReportNoise &noise = scenario.noise.emplace();
    // With random gaps and random jumps off, the placed jump is the only thing that can raise the
    // age beyond its usual bounds.
    noise.gapShare = 0;
    noise.ageJumpsPerHour = 0;
    scenario.flights.push_back(gf_makeFlight("480004", "KLM4", "B738", "", "", "", "A3",
                                             PathBuilder(lat0, lon0, 0, 0, 0, 7000).move(400, 135, 300, 300, 0)));
    // The jump starts at 200 s, lasts 30 s and adds 40 s to the age of 2 s, hence the 42 s
    // expected below.
    scenario.flights[0].noise = FlightNoise{Range{2, 2}, {}, {}, {{200, 30, 40}}};
    RtOptions options;
    options.scenario = scenario;
    const RtServer server(options);
    // The first report, stamped at the start, is visible only at its age of 2 s, so earlier
    // replies would fail the check for the flight.
    for (double t = 2; t < 400; t += 0.5) {
        const Json data = lf_data(server, start + t);
        ASSERT_TRUE(data.contains("480004")) << t;
        const double age = start + t - data["480004"][10].get<double>();
        // The second on either side of each edge of the jump is left unchecked, as the age may
        // already or still be the other one there.
        if (t >= 201 && t < 229) {
            EXPECT_GE(age, 42) << t;
        } else if (t < 199 || t >= 231) {
            EXPECT_LE(age, 12) << t << ": 2 s old and at most 10 s since the report";
        }
    }
}

TEST(ReportNoise, FlightsTakeTheDefaultAgeClasses) {
    Scenario scenario;
    scenario.start = start;
    scenario.noise.emplace().ageJumpsPerHour = 0;
    // None of these flights gets noise of its own, so their ages come from the defaults.
    for (int k = 0; k < 400; ++k)
        scenario.flights.push_back(gf_makeFlight(fmt::format("{:06x}", 0x490000 + k), "", "B738", "", "", "", "A3",
                                                 PathBuilder(lat0, lon0, 0, 10.0 * k, 0, fieldFt).hold(200, 0)));
    RtOptions options;
    options.scenario = scenario;
    const RtServer server(options);
    std::map<std::string, double> firstAge;
    for (double t = 0; t < 200; t += 0.5) {
        const Json data = lf_data(server, start + t);
        for (const auto &[hex, entry] : data.items())
            firstAge.try_emplace(hex, start + t - entry[10].get<double>());
    }
    ASSERT_EQ(firstAge.size(), scenario.flights.size());
    std::map<int, int> classes;
    for (const auto &[hex, age] : firstAge) {
        // The upper limits allow half a second for the polling. The ranges meet at 30 s and the
        // middle one is tested first, so 30.4 counts as class 1, while 9 fits none and gives -1.
        const int c = age <= 8.5 ? 0 : age >= 10 && age <= 30.5 ? 1 : age >= 30 ? 2 : -1;
        ASSERT_NE(c, -1) << hex << " shows at an age of no class: " << age;
        ++classes[c];
    }
    // Of 400 flights about 320, 60 and 20 are expected, give or take 24, 20 and 12.
    EXPECT_NEAR(classes[0] / 400.0, 0.80, 0.06);
    EXPECT_NEAR(classes[1] / 400.0, 0.15, 0.05);
    EXPECT_NEAR(classes[2] / 400.0, 0.05, 0.03);
}

} // namespace

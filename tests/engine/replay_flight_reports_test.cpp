// Flights replayed on reports as the service gives them (jittered positions, tracks, speeds and vertical
// rates, altitudes in 25 ft steps with outliers, irregular spacing with a gap) and on clean ones: at every
// tick the wings stay level on straight legs, the turns are an airliner's, the nose points where the
// aircraft goes, level flight stays level, a gap in the reports keeps the aircraft near its path, and it
// lifts off and touches down where its reports do.
#include "engine/live/categories.h"
#include "tests/engine/replay_truth.h"

#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

enum class Kind { Approach, ClimbOut, Holding, Cruise };
enum class Noise {
    Clean,    // the exact position every 2 s
    Rough,    // the worst of what the service gives, with one gap of 20 s
    Outliers, // the exact values but for altitudes in 25 ft steps with outliers, 1-3 s apart
};

struct FlightCase {
    std::string name;
    Kind kind;
    Noise noise;
    std::uint64_t seed = 0;
};

void PrintTo(const FlightCase &c, std::ostream *os) {
    *os << c.name;
}

constexpr double gapSeconds = 20;
constexpr double airlinerTurnDegPerS = 5;

// An airliner's flight of the kind, and the time of the gap in its reports (none when it has none clean).
struct Scripted {
    rtstandin::PathBuilder path;
    double gapAt;
    bool gapWhenClean = false;
};

Scripted lf_script(Kind kind) {
    using rtstandin::PathBuilder;
    switch (kind) {
    case Kind::Approach:
        // Base leg at 3,000 ft, a right turn onto a 3 degree final of 17 km, the flare from 40 ft,
        // touch-down, roll-out and a turn off the runway; the gap on the final.
        return {PathBuilder(replayLat, replayLon, 0, 14000, 12000, 2989)
                    .move(60, 150, 180, 180, 0)
                    .turnTo(240, 3, 180, 160, 0)
                    .move(222, 240, 160, 141, -800)
                    .move(6, 240, 141, 138, -400)
                    .move(30, 240, 138, 20, 0)
                    .move(40, 330, 15, 15, 0)
                    .hold(30, 330),
                150};
    case Kind::ClimbOut:
        // Lined up on the runway, the take-off roll, a straight climb, a climbing right turn at 25 degrees
        // of bank, a climb and a level-off; the gap in the climb after the turn.
        return {PathBuilder(replayLat, replayLon, 0, -1000, 1500, replayFieldFt)
                    .hold(30, 240)
                    .move(40, 240, 0, 155, 0)
                    .move(60, 240, 155, 200, 2500)
                    .turnTo(330, 2.5, 200, 220, 2500)
                    .move(60, 330, 220, 250, 2500)
                    .move(90, 330, 250, 250, 0),
                200};
    case Kind::Holding: {
        // A racetrack at 7,000 ft and 175 kt, its turns at 3 degrees a second (26 degrees of bank); the
        // gap in the middle of a turn, clean too.
        PathBuilder path(replayLat, replayLon, 0, -20000, -15000, 7000);
        path.move(60, 90, 175, 175, 0);
        for (int lap = 0; lap < 3; ++lap)
            path.turnTo(270, 3, 175, 175, 0)
                .move(60, 270, 175, 175, 0)
                .turnTo(90, 3, 175, 175, 0)
                .move(60, 90, 175, 175, 0);
        return {path, 320, true};
    }
    case Kind::Cruise:
        // FL350 at 450 kt, a 30 degree turn at 1 degree a second on the airway; the gap on the first leg.
        return {PathBuilder(replayLat, replayLon, 0, -25000, -25000, 35000)
                    .move(150, 45, 450, 450, 0)
                    .turnTo(75, 1, 450, 450, 0)
                    .move(130, 75, 450, 450, 0),
                60};
    }
    return {PathBuilder(replayLat, replayLon, 0, 0, 0, 0), 0};
}

rtstandin::ReportNoise lf_noise(Noise noise, std::uint64_t seed) {
    rtstandin::ReportNoise n;
    n.seed = seed;
    n.gapShare = 0;
    n.ageJumpsPerHour = 0;
    if (noise == Noise::Rough) {
        // The top of what real reports give in the air.
        n.positionRmsAirM = 30;
        n.trackRmsAirDeg = 3;
        n.speedRmsAirKt = 5;
        n.verticalRmsAirFpm = 500;
    } else {
        n.spacing = {1, 3};
        n.positionRmsGroundM = n.positionRmsAirM = 0;
        n.trackRmsGroundDeg = n.trackRmsAirDeg = 0;
        n.speedRmsGroundKt = n.speedRmsAirKt = 0;
        n.verticalRmsAirFpm = 0;
    }
    return n;
}

// What the replayed aircraft did, measured at every tick. Its place on the true path is the time u there
// nearest to it, searched around the time its reports put it at (their due times); a tick is on a straight
// leg, or in level flight, when the true path has no turn, or no climb or descent, within 20 s of u.
struct Figures {
    double straightBankDeg = 0;    // the largest bank on straight legs
    double straightBankChange = 0; // the bank's changes there added up, degrees
    int bankReversals = 0;         // the bank's swings from one way to the other there, by half a degree
    double straightPitchChange = 0;
    double straightMinutes = 0;
    double turnDegPerS = 0;         // the fastest turn of the heading in the air
    double offNoseDeg = 0;          // the largest angle between the nose and a step of over a centimetre
    double levelFpm = 0;            // the fastest climb or descent over a second in level flight
    double levelAltitudeFt = 0;     // the altitude farthest from the true one in level flight
    double otherAltitudeFt = 0;     // the same in climbs and descents
    double gapM = 0;                // the farthest from the true path through the gap and 20 s after it
    double pathM = 0;               // the same elsewhere
    std::vector<LatLon> touchDowns; // wheels on the ground after more than 5 ft above it
    std::vector<LatLon> liftOffs;   // wheels off the ground after standing or rolling on it
    double rockingPerMinute() const { return straightMinutes > 0 ? straightBankChange / straightMinutes : 0; }
};

class FlightReports : public TimedReplay, public ::testing::WithParamInterface<FlightCase> {
protected:
    static constexpr const char *hex = "484a57";

    FlightReports() {
        const FlightCase &c = GetParam();
        script_.emplace(lf_script(c.kind));
        rtstandin::Scenario scenario;
        scenario.parked.clear();
        scenario.flights = {
            rtstandin::gf_makeFlight(hex, "KLM1657", "B738", "PH-BXW", "CDG", "AMS", "A3", script_->path)};
        if (c.noise != Noise::Clean) {
            scenario.noise = lf_noise(c.noise, c.seed);
            rtstandin::FlightNoise own;
            own.age = rtstandin::Range{1, 8};
            if (c.noise == Noise::Rough) own.gaps = {{script_->gapAt, gapSeconds}};
            scenario.flights[0].noise = own;
        }
        gapAt_ = c.noise == Noise::Rough || (c.noise == Noise::Clean && script_->gapWhenClean)
                     ? std::optional<double>(script_->gapAt)
                     : std::nullopt;
        serve(scenario);
    }

    const rtstandin::Flight &flight() const { return scenario_.flights[0]; }

    Figures measure() const {
        const std::int32_t key = gf_keyOf(flight());
        const TruePath truth(flight());
        const std::vector<ReplaySample> &samples = samples_.at(key);
        Figures f;
        bool aloft = false, rolling = false;
        double bankSwing = 0; // the bank's change since its last swing the other way
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const ReplaySample &s = samples[i];
            const double reported = due_.reportedTimeAt(key, s.tick / 100.0);
            if (reported > truth.last()) break;
            const TruePath::Nearest near = truth.nearest(s.position, reported - 90, reported + 45);
            const rtstandin::TrackPoint &there = truth.at(near.t);
            const bool inGap = gapAt_ && reported >= *gapAt_ && reported <= *gapAt_ + gapSeconds + 20;
            double &farthest = inGap ? f.gapM : f.pathM;
            farthest = std::max(farthest, near.metres);
            const double heightFt = s.altitudeFt - replayCgFt - replayFieldFt;
            if (aloft && heightFt <= 1) f.touchDowns.push_back(s.position);
            if (rolling && heightFt > 1) f.liftOffs.push_back(s.position);
            aloft = heightFt > 5 || (aloft && heightFt > 1);
            rolling = heightFt <= 1;
            const bool follows = i > 0 && samples[i - 1].tick + 1 == s.tick;
            if (!follows) continue;
            const ReplaySample &before = samples[i - 1];
            if (gf_distanceNm(before.position, s.position) * 1852 > 0.01)
                f.offNoseDeg = std::max(f.offNoseDeg,
                                        ReplayTest::offDeg(gf_initialCourse(before.position, s.position), s.heading));
            if (heightFt <= 1) continue;
            f.turnDegPerS = std::max(f.turnDegPerS, ReplayTest::offDeg(s.heading, before.heading) * 100);
            const bool straight = truth.straightAround(near.t);
            const bool level = truth.levelAround(near.t) && there.altitudeFt > replayFieldFt;
            if (straight) {
                const double change = (s.bank - before.bank) * radToDeg;
                f.straightBankDeg = std::max(f.straightBankDeg, std::abs(s.bank) * radToDeg);
                f.straightBankChange += std::abs(change);
                f.straightPitchChange += std::abs(s.pitch - before.pitch) * radToDeg;
                f.straightMinutes += 1.0 / 6000;
                if (bankSwing * change < 0 && std::abs(bankSwing) >= 0.5) {
                    ++f.bankReversals;
                    bankSwing = 0;
                }
                bankSwing = bankSwing * change < 0 ? change : bankSwing + change;
            }
            const double altitudeOff = std::abs(s.altitudeFt - there.altitudeFt);
            if (!level) {
                f.otherAltitudeFt = std::max(f.otherAltitudeFt, altitudeOff);
                continue;
            }
            f.levelAltitudeFt = std::max(f.levelAltitudeFt, altitudeOff);
            if (i >= 100 && samples[i - 100].tick + 100 == s.tick)
                f.levelFpm = std::max(f.levelFpm, std::abs(s.altitudeFt - samples[i - 100].altitudeFt) * 60);
        }
        return f;
    }

    // The first true point at the field's altitude after the ones above it (touch-down), or the last one
    // there before the climb (lift-off).
    rtstandin::TrackPoint trueTouchDown() const {
        for (const rtstandin::TrackPoint &p : flight().track)
            if (p.altitudeFt <= replayFieldFt) return p;
        return flight().track.back();
    }
    rtstandin::TrackPoint trueLiftOff() const {
        const std::vector<rtstandin::TrackPoint> &track = flight().track;
        for (std::size_t k = 1; k < track.size(); ++k)
            if (track[k].altitudeFt > replayFieldFt) return track[k - 1];
        return track.back();
    }

    std::optional<Scripted> script_;
    std::optional<double> gapAt_; // scenario time of the gap's last report before it
};

// Rows the engine does not meet yet, with what is left: skipped until it does.

TEST_P(FlightReports, FliesAsAnAirlinerWhereItsReportsPutIt) {
    const FlightCase &c = GetParam();
    const bool clean = c.noise == Noise::Clean;
    const double gapAt = gapAt_.value_or(-1e9);
    // The clean service's reports stop at the gap as the noisy one's do. The altitudes reported 100 ft or
    // more off the true one are counted.
    std::vector<double> outliers;
    runTimed(static_cast<int>(flight().track.back().t) + 40, [&](rtstandin::Json &reply, double epoch) {
        const double t = epoch - replayStart;
        if (clean && t > gapAt && t < gapAt + gapSeconds) reply["data"].erase(hex);
        const auto entry = reply["data"].find(hex);
        if (entry == reply["data"].end()) return;
        const double stamp = (*entry)[10].get<double>() - replayStart;
        const auto truth = flight().at(stamp);
        if (truth && std::abs((*entry)[4].get<double>() - truth->altitudeFt) >= 100 &&
            (outliers.empty() || outliers.back() != stamp))
            outliers.push_back(stamp);
    });
    const std::int32_t key = gf_keyOf(flight());
    ASSERT_TRUE(samples_.contains(key));
    const Figures f = measure();

    std::string landing;
    if (c.kind == Kind::Approach && !f.touchDowns.empty()) {
        const rtstandin::TrackPoint point = trueTouchDown();
        const auto [east, north] = gf_metresBetween(TruePath::position(point), f.touchDowns.front());
        const double runway = point.trackDeg * degToRad;
        const double along = east * std::sin(runway) + north * std::cos(runway);
        const double across = -east * std::cos(runway) + north * std::sin(runway);
        landing = fmt::format(", touch-down {:.0f} m along, {:.1f} m across", along, across);
        EXPECT_LE(std::abs(along), 150.0);
        EXPECT_LE(std::abs(across), 10.0);
    }
    if (c.kind == Kind::ClimbOut && !f.liftOffs.empty()) {
        const double off = gf_distanceNm(TruePath::position(trueLiftOff()), f.liftOffs.front()) * 1852;
        landing = fmt::format(", lift-off {:.0f} m off", off);
        EXPECT_LE(off, 50.0);
    }
    std::printf(
        "%s: straight bank %.1f deg, rocking %.1f deg/min (%.1f reversals/min), pitch %.1f deg/min; turn "
        "%.1f deg/s; off nose %.1f deg; level %.0f fpm, %.0f ft off (climbing or descending %.0f ft); gap %.0f m, "
        "path %.0f m; %zu touch-downs, %zu lift-offs%s; created %zu; %zu altitude outliers\n",
        c.name.c_str(), f.straightBankDeg, f.rockingPerMinute(),
        f.straightMinutes > 0 ? f.bankReversals / f.straightMinutes : 0,
        f.straightMinutes > 0 ? f.straightPitchChange / f.straightMinutes : 0, f.turnDegPerS, f.offNoseDeg, f.levelFpm,
        f.levelAltitudeFt, f.otherAltitudeFt, f.gapM, f.pathM, f.touchDowns.size(), f.liftOffs.size(), landing.c_str(),
        created_[key].size(), outliers.size());
    if (c.noise == Noise::Outliers) {
        ASSERT_FALSE(outliers.empty());
    }

    EXPECT_EQ(created_[key].size(), 1u);
    EXPECT_LE(f.straightBankDeg, 5.0);
    // Clean, the wings stay still on a straight leg (but for rounding).
    EXPECT_LE(f.rockingPerMinute(), clean ? 0.01 : 20.0);
    EXPECT_LE(f.turnDegPerS, airlinerTurnDegPerS);
    EXPECT_LE(f.offNoseDeg, 10.0);
    EXPECT_LE(f.levelFpm, 500.0);
    EXPECT_LE(f.levelAltitudeFt, 100.0);
    if (gapAt_) {
        EXPECT_LE(f.gapM, 300.0);
    }
    EXPECT_EQ(f.touchDowns.size(), c.kind == Kind::Approach ? 1u : 0u);
    EXPECT_EQ(f.liftOffs.size(), c.kind == Kind::ClimbOut ? 1u : 0u);
}

std::vector<FlightCase> lf_cases() {
    const std::pair<Kind, const char *> kinds[] = {{Kind::Approach, "Approach"},
                                                   {Kind::ClimbOut, "ClimbOut"},
                                                   {Kind::Holding, "Holding"},
                                                   {Kind::Cruise, "Cruise"}};
    std::vector<FlightCase> cases;
    for (const auto &[kind, name] : kinds) {
        cases.push_back({std::string(name) + "Clean", kind, Noise::Clean});
        for (const std::uint64_t seed : {1, 2})
            cases.push_back({std::string(name) + "RoughSeed" + std::to_string(seed), kind, Noise::Rough, seed});
    }
    // Level flight on reports whose only fault is an altitude now and then 100-200 ft off.
    for (const std::uint64_t seed : {3, 4}) {
        cases.push_back({"HoldingAltitudeOutliersSeed" + std::to_string(seed), Kind::Holding, Noise::Outliers, seed});
        cases.push_back({"CruiseAltitudeOutliersSeed" + std::to_string(seed), Kind::Cruise, Noise::Outliers, seed});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Flights, FlightReports, ::testing::ValuesIn(lf_cases()),
                         [](const ::testing::TestParamInfo<FlightCase> &info) { return info.param.name; });

} // namespace

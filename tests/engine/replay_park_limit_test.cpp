// A busy apron at the limit of parked aircraft: aircraft reported standing on their stands come in one
// after the other and arrivals taxi in, so each newcomer takes the place of one parked before it. An
// aircraft removed for the limit stays out while the service still reports it standing on its stand:
// through parking adjustments and a restart of the engine, and it comes back once when it leaves.
#include "engine/parking/adjustments.h"
#include "engine/parking/parking_limits.h"
#include "tests/engine/replay_fixture.h"
#include "tests/support/work_folder.h"
#include "traffic_service/credential.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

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

std::int32_t lf_key(const rtstandin::Flight &flight) {
    return std::stoi(flight.hex, nullptr, 16);
}

// Stands in a row along the apron, nose north; the service's parked traffic is not asked (the query fails
// at once), so an adjustment works from the live aircraft and the stands' history alone.
class ParkLimit : public ReplayTest {
protected:
    ParkLimit() {
        RT_API_URL.set("http://127.0.0.1:9");
        hasRtCredential = true;
        scenario_.parked.clear();
    }
    ~ParkLimit() override {
        gui.maxPark = 0;
        parking_percentage.set(parking_percentage.defaultValue);
        RT_API_URL.set(RT_API_URL.defaultValue);
    }

    // The stands and the wanted number of parked aircraft, as the park airport's data load and static
    // parking give them.
    void loadStands(int count, int maxPark) {
        stands.clear();
        for (int k = 0; k < count; ++k)
            stands.emplace_back(fmt::format("G{}", k + 1), std::vector<StandOption>{},
                                StandPosition{standAt(k).lat, standAt(k).lon, 0}, 30, false, false, false);
        numberStands();
        parking_percentage.set(100 * maxPark / count);
        gui.maxPark = maxPark;
    }

    static LatLon standAt(int k) {
        const auto [lat, lon] = rtstandin::gf_offsetPosition(replayLat, replayLon, apronNorthM, k * standSpacingM);
        return {lat, lon};
    }

    // Reported standing on stand k from the time on.
    void standing(int k, double from, double seconds, const std::string &registration = "") {
        addFlight(k, "CDG", "AMS", registration,
                  rtstandin::PathBuilder(replayLat, replayLon, from, apronNorthM, k * standSpacingM, replayFieldFt)
                      .hold(seconds, 0));
    }
    // Taxiing north at 20 kt onto stand k, standing on it from 50 s after the time on.
    void arriving(int k, double from, const std::string &registration = "") {
        const double taxiM = taxiSeconds * taxiKt * 1852 / 3600;
        addFlight(
            k, "LHR", "AMS", registration,
            rtstandin::PathBuilder(replayLat, replayLon, from, apronNorthM - taxiM, k * standSpacingM, replayFieldFt)
                .move(taxiSeconds, 0, taxiKt, taxiKt, 0)
                .hold(400, 0));
    }
    void addFlight(int k, const char *from, const char *to, const std::string &registration,
                   const rtstandin::PathBuilder &path) {
        scenario_.flights.push_back(rtstandin::gf_makeFlight(fmt::format("48{:04x}", k), fmt::format("KLM{}", 100 + k),
                                                             "B738", registration, from, to, "A3", path));
    }

    // The most aircraft parked in the simulator at once, over every tick.
    std::size_t mostParked() const {
        std::map<std::int32_t, std::size_t> parkedAt;
        for (const auto &[key, samples] : samples_)
            for (const ReplaySample &s : samples)
                if (s.phase == FlightPhase::Parked) ++parkedAt[s.tick];
        std::size_t most = 0;
        for (const auto &[tick, parked] : parkedAt)
            most = std::max(most, parked);
        return most;
    }

    // Each aircraft was created once, and once more after the restart when it was in the simulator then
    // (the keys given); none that was removed for the limit (the keys, with the tick it was first kept out)
    // came back while it stood, and each was logged removed once.
    void expectCreatedOnceWhileStanding(const std::map<std::int32_t, std::int32_t> &keptOutSince,
                                        const std::set<std::int32_t> &inSimAtRestart) {
        const std::string log = logFileText();
        for (const rtstandin::Flight &flight : scenario_.flights) {
            SCOPED_TRACE(flight.callsign);
            const std::int32_t key = lf_key(flight);
            const auto &creations = created_[key];
            EXPECT_EQ(creations.size(), 1u + inSimAtRestart.count(key));
            if (const auto kept = keptOutSince.find(key); kept != keptOutSince.end()) {
                for (const auto &[tick, position] : creations)
                    EXPECT_LT(tick, kept->second);
                EXPECT_EQ(lf_count(log, fmt::format("{:8} max park exceeded, removed", flight.callsign)), 1u);
            }
        }
    }

    // The longest step of the aircraft from one tick to the next, in metres.
    double longestStepM(std::int32_t key) const {
        double longest = 0;
        const std::vector<ReplaySample> &samples = samples_.at(key);
        for (std::size_t i = 1; i < samples.size(); ++i)
            if (samples[i].tick == samples[i - 1].tick + 1)
                longest = std::max(longest, gf_distanceNm(samples[i - 1].position, samples[i].position) * 1852);
        return longest;
    }
};

TEST_F(ParkLimit, AnAircraftRemovedForTheLimitStaysOutThroughAdjustmentsAndARestart) {
    constexpr int maxPark = 4;
    constexpr int standingCount = 6;
    // Aircraft reported standing on their stands, one more every 20 s, and two arrivals that taxi onto
    // theirs; the arrivals have no registration.
    for (int k = 0; k < standingCount; ++k)
        standing(k, 20 * k, 600, fmt::format("PH-ZS{}", k));
    arriving(standingCount, 140);
    arriving(standingCount + 1, 260);
    loadStands(standingCount + 2, maxPark);
    serve(scenario_);
    std::map<std::int32_t, std::int32_t> keptOutSince; // key: the tick it was first kept out
    std::set<std::int32_t> inSimAtRestart;
    run(420, {}, [&] {
        const std::int32_t tick = engineTickCount.load();
        for (const KeptOutAircraft &k : keptOutAircraft)
            keptOutSince.emplace(k.key, tick);
        if (tick == 15000 || tick == 36000) gf_adjustParking(false);
        if (tick == 30000) {
            for (const LiveAircraft &a : liveAircraft)
                if (a.state == LifecycleState::InSim) inSimAtRestart.insert(a.key);
            restartEngine();
            loadStands(standingCount + 2, maxPark);
        }
    });
    EXPECT_LE(mostParked(), static_cast<std::size_t>(maxPark));
    const std::string log = logFileText();
    EXPECT_EQ(lf_count(log, "more live ac than wanted"), 0u);
    expectCreatedOnceWhileStanding(keptOutSince, inSimAtRestart);
    // Two made way for the last two that came to stand, and two for the arrivals.
    EXPECT_EQ(keptOutSince.size(), 4u);
    // The second arrival taxied at the restart, and came in again where its reports had got to: no dash.
    EXPECT_EQ(inSimAtRestart.count(lf_key(scenario_.flights.back())), 1u);
    for (const rtstandin::Flight &flight : scenario_.flights)
        EXPECT_LE(longestStepM(lf_key(flight)), taxiKt * 1852 / 360000 * (catchUpShareGround + 0.01))
            << flight.callsign;
    EXPECT_EQ(gf_countLiveParked(false), maxPark);
}

TEST_F(ParkLimit, AnAdjustmentLetsBackOnlyAsManyAsTheLimitLeavesRoomFor) {
    // Four stand on their stands at a limit of 2: two are kept out. The adjustment finds room for one
    // more (the park airport's percentage went up).
    loadStands(4, 2);
    for (int k = 0; k < 4; ++k)
        standing(k, 20 * k, 600);
    serve(scenario_);
    std::set<std::int32_t> everKeptOut;
    std::size_t mostParkedBefore = 0;
    run(300, {}, [&] {
        for (const KeptOutAircraft &k : keptOutAircraft)
            everKeptOut.insert(k.key);
        if (engineTickCount.load() == 20000) {
            mostParkedBefore = mostParked();
            parking_percentage.set(75);
            gf_adjustParking(false);
        }
    });
    EXPECT_LE(mostParkedBefore, 2u);
    EXPECT_LE(mostParked(), 3u);
    ASSERT_EQ(everKeptOut.size(), 2u);
    EXPECT_EQ(keptOutAircraft.size(), 1u);
    std::size_t back = 0;
    for (const std::int32_t key : everKeptOut)
        back += created_[key].size() == 2 ? 1 : 0;
    EXPECT_EQ(back, 1u);
    EXPECT_EQ(gf_countLiveParked(false), 3);
}

TEST_F(ParkLimit, ArrivalsWithoutRegistrationsKeepTheLimit) {
    loadStands(4, 2);
    for (int k = 0; k < 4; ++k)
        arriving(k, 40 * k);
    serve(scenario_);
    run(300);
    EXPECT_LE(mostParked(), 2u);
    EXPECT_EQ(gf_countLiveParked(false), 2);
    EXPECT_EQ(lf_count(logFileText(), "max park exceeded, removed"), 2u);
}

TEST_F(ParkLimit, ADepartureKeptOutComesBackOnceWhenItPushesBack) {
    // It stands on G1, is removed for the limit when two more come to stand, pushes back at 3 kt,
    // stands 20 s and taxis out east at 15 kt.
    constexpr double pushKt = 3;
    constexpr double taxiOutKt = 15;
    loadStands(3, 2);
    addFlight(0, "AMS", "CDG", "PH-ZD0",
              rtstandin::PathBuilder(replayLat, replayLon, 0, apronNorthM, 0, replayFieldFt)
                  .hold(120, 0)
                  .move(30, 180, pushKt, pushKt, 0)
                  .hold(20, 0)
                  .move(60, 90, taxiOutKt, taxiOutKt, 0));
    for (int k = 1; k < 3; ++k)
        standing(k, 20 * k, 600);
    serve(scenario_);
    std::int32_t keptOutAt = 0;
    run(330, {}, [&] {
        if (keptOutAt == 0 && !keptOutAircraft.empty()) keptOutAt = engineTickCount.load();
    });
    const std::int32_t key = lf_key(scenario_.flights[0]);
    ASSERT_EQ(keptOutAircraft.size(), 0u);
    ASSERT_GT(keptOutAt, 0);
    // Created once more, when its reports show it leave: onto its stand, from where it pushes back.
    const auto &creations = created_[key];
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_GT(creations[1].first, keptOutAt);
    EXPECT_LT(gf_distanceNm(creations[1].second, standAt(0)) * 1852, 1.0);
    const std::vector<FlightPhase> phases = phasesOf(key);
    const std::vector<FlightPhase> way{FlightPhase::Parked, FlightPhase::PushBack, FlightPhase::PushBackDone,
                                       FlightPhase::Taxi};
    ASSERT_GE(phases.size(), way.size());
    EXPECT_EQ(std::vector<FlightPhase>(phases.end() - 3, phases.end()),
              std::vector<FlightPhase>(way.begin() + 1, way.end()));
    const std::string log = logFileText();
    // Neither it nor the others are removed again: a departure is no parked aircraft.
    EXPECT_EQ(lf_count(log, "max park exceeded, removed"), 1u);
    EXPECT_EQ(lf_count(log, "KLM100   max park exceeded, removed"), 1u);
    EXPECT_LE(longestStepM(key), taxiOutKt * 1852 / 360000 * (catchUpShareGround + 0.01));
    EXPECT_LE(mostParked(), 2u);
}

// A hub over its limit: maxPark + 1 aircraft reported standing (every 2 s) on stands 0 to maxPark, the one
// on the highest stand from the start and one more every 20 s toward stand 0, and three arrivals that reach
// stands maxPark + 3, + 2 and + 1 at about 220, 300 and 410 s of the engine's time; a parking adjustment
// between the first two, a restart of the engine between the last two. The keys run against the order in
// which the aircraft parked, so an order by key would remove others.
struct HubCase {
    int maxPark;
    std::vector<std::string> removed; // for the limit, in turn: each time the one that has stood longest
};

void PrintTo(const HubCase &c, std::ostream *os) {
    *os << "limit " << c.maxPark;
}

class BusyHub : public ParkLimit, public ::testing::WithParamInterface<HubCase> {};

TEST_P(BusyHub, EachArrivalParksAndTheLimitRemovesThoseStandingLongest) {
    const HubCase &c = GetParam();
    const int standingCount = c.maxPark + 1;
    for (int k = 0; k < standingCount; ++k)
        standing(k, 20 * (standingCount - 1 - k), 600);
    const int arrivals[] = {c.maxPark + 3, c.maxPark + 2, c.maxPark + 1};
    arriving(arrivals[0], 140);
    arriving(arrivals[1], 220);
    arriving(arrivals[2], 330);
    loadStands(c.maxPark + 4, c.maxPark);
    serve(scenario_);
    std::vector<std::string> removed;
    std::map<std::int32_t, std::int32_t> keptOutSince; // key: the tick it was first kept out
    std::set<std::int32_t> inSimAtRestart;
    run(440, {}, [&] {
        const std::int32_t tick = engineTickCount.load();
        for (const KeptOutAircraft &k : keptOutAircraft)
            if (keptOutSince.emplace(k.key, tick).second) removed.push_back(k.callsign);
        if (tick == 26000) gf_adjustParking(false);
        if (tick == 34000) {
            for (const LiveAircraft &a : liveAircraft)
                if (a.state == LifecycleState::InSim) inSimAtRestart.insert(a.key);
            restartEngine();
            loadStands(c.maxPark + 4, c.maxPark);
        }
    });
    EXPECT_EQ(removed, c.removed);
    EXPECT_LE(mostParked(), static_cast<std::size_t>(c.maxPark));
    EXPECT_EQ(gf_countLiveParked(false), c.maxPark);
    const std::string log = logFileText();
    EXPECT_EQ(lf_count(log, "more live ac than wanted"), 0u);
    for (std::size_t i = 0; i < std::size(arrivals); ++i) {
        const rtstandin::Flight &flight = scenario_.flights[static_cast<std::size_t>(standingCount) + i];
        SCOPED_TRACE(flight.callsign);
        const std::vector<ReplaySample> &samples = samples_[lf_key(flight)];
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [&](const ReplaySample &s) {
            return s.phase == FlightPhase::Parked && gf_distanceNm(s.position, standAt(arrivals[i])) * 1852 < 2;
        }));
    }
    expectCreatedOnceWhileStanding(keptOutSince, inSimAtRestart);
}

INSTANTIATE_TEST_SUITE_P(Limits, BusyHub,
                         ::testing::Values(
                             // Stood longest: KLM102 (replaced by the last to come to stand), KLM101, KLM100, and after
                             // the restart the first arrival, KLM105, which parked before the second, KLM104.
                             HubCase{2, {"KLM102", "KLM101", "KLM100", "KLM105"}},
                             // After the restart KLM101, which stood before KLM100 and both arrivals.
                             HubCase{4, {"KLM104", "KLM103", "KLM102", "KLM101"}}),
                         [](const ::testing::TestParamInfo<HubCase> &info) {
                             return fmt::format("Limit{}", info.param.maxPark);
                         });

} // namespace

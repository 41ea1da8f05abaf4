// Replies with spoiled time stamps and a PC clock that is off the service's: every aircraft goes on by the
// reports that keep their time, however many of a reply's stamps are spoiled, whatever its "dataepoch"
// says, and however far the machine's clock is off or steps.
#include "tests/engine/replay_fixture.h"

#include "core/program_clock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr double day = 86400;
constexpr double readsZero = std::numeric_limits<double>::quiet_NaN(); // given as an integer, which reads 0
constexpr double metresPerTickAt250Kt = 250 * 1852 / 360000.0;
constexpr double spoiledAt = replayStart + 40; // the service's time of the reply that is spoiled

// Aircraft 4 km apart at 10000 ft and 250 kt, flying east for 45 s, turning south at 2 degrees a second and
// flying south for 30 s.
class Flights : public ReplayTest {
protected:
    void serveFlights(std::size_t count) {
        rtstandin::Scenario scenario;
        scenario.flights.clear();
        scenario.parked.clear();
        for (std::size_t k = 0; k < count; ++k) {
            scenario.flights.push_back(rtstandin::gf_makeFlight(
                "48450" + std::to_string(k + 1), "KLM150" + std::to_string(k + 1), "B738", "", "CDG", "OSL", "A3",
                rtstandin::PathBuilder(replayLat, replayLon, 0, 4000.0 * static_cast<double>(k), -8000, 10000)
                    .move(45, 90, 250, 250, 0)
                    .turnTo(180, 2, 250, 250, 0)
                    .move(30, 180, 250, 250, 0)));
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

    // Reports as old as oldestSeconds when the reply is made are due that much earlier or later than their
    // stamps say, by how far they lie from the middle of their reply.
    void expectEveryAircraftFollowsItsReportsToTheirEnd(double oldestSeconds = 0) const {
        for (const rtstandin::Flight &flight : scenario_.flights) {
            SCOPED_TRACE(flight.callsign);
            const std::int32_t key = std::stoi(flight.hex, nullptr, 16);
            ASSERT_TRUE(samples_.contains(key));
            // Where its reports put it with the live delay, give or take the few seconds its creation takes.
            EXPECT_LT(alignedDeviationOf(key, flight, 3 + oldestSeconds, 3), 200.0);
            // No dash to catch up with reports it fell behind.
            EXPECT_LT(longestStepOf(key), 1.5 * metresPerTickAt250Kt);
            // In the simulator until its last report is due, then it flies on a little and is removed.
            EXPECT_GE(samples_.at(key).back().tick, 100 * (120 - oldestSeconds) + 3000);
            EXPECT_EQ(findLive(key), nullptr);
        }
    }

    // The entry of a flight reported at the time: its stamp, position and track then; false when the flight
    // had no position then.
    bool restamp(rtstandin::Json &entry, double time) const {
        const auto flight = std::find_if(scenario_.flights.begin(), scenario_.flights.end(),
                                         [&](const rtstandin::Flight &f) { return f.hex == entry[0]; });
        const std::optional<rtstandin::TrackPoint> point = flight->at(scenario_.scenarioTime(time));
        if (!point) return false;
        entry[1] = point->lat;
        entry[2] = point->lon;
        entry[3] = entry[24] = entry[25] = point->trackDeg;
        entry[10] = time;
        return true;
    }
};

template <class Case> std::string lf_caseName(const ::testing::TestParamInfo<Case> &info) {
    std::string name = info.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

struct SpoiledCase {
    const char *name;
    // Per aircraft, the error of its stamp in the reply at 40 s (0: sound).
    std::vector<double> errors;
    // What becomes of that reply's "dataepoch", with the PC clock 30 s slow; none: the clock is right.
    void (*dataEpoch)(rtstandin::Json &epoch) = nullptr;
};

void PrintTo(const SpoiledCase &c, std::ostream *os) {
    *os << c.name;
}

class SpoiledReply : public Flights, public ::testing::WithParamInterface<SpoiledCase> {
protected:
    SpoiledReply() {
        serveFlights(GetParam().errors.size());
        if (GetParam().dataEpoch) clockShift_ = -30;
    }
};

TEST_P(SpoiledReply, EveryAircraftFollowsItsReportsToTheirEnd) {
    const SpoiledCase &c = GetParam();
    run(260, [&](rtstandin::Json &reply, double epoch) {
        if (epoch != spoiledAt) return;
        if (c.dataEpoch) c.dataEpoch(reply["dataepoch"]);
        if (reply["dataepoch"].is_discarded()) reply.erase("dataepoch");
        rtstandin::Json &data = reply["data"];
        for (std::size_t k = 0; k < c.errors.size(); ++k) {
            auto entry = data.find("48450" + std::to_string(k + 1));
            if (entry == data.end() || c.errors[k] == 0) continue;
            if (std::isnan(c.errors[k]))
                (*entry)[10] = static_cast<std::int64_t>((*entry)[10].get<double>());
            else
                (*entry)[10] = (*entry)[10].get<double>() + c.errors[k];
        }
    });
    expectEveryAircraftFollowsItsReportsToTheirEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, SpoiledReply,
    ::testing::Values(
        SpoiledCase{"sound", {0, 0, 0}}, SpoiledCase{"one of three 30 s ahead", {30, 0, 0}},
        SpoiledCase{"one of three 120 s ahead", {120, 0, 0}}, SpoiledCase{"one of three 599 s ahead", {599, 0, 0}},
        SpoiledCase{"one of three a day ahead", {day, 0, 0}},
        SpoiledCase{"two of three read 0", {0, readsZero, readsZero}},
        SpoiledCase{"every stamp a day ahead", {day, day, day}},
        SpoiledCase{"every stamp a day behind", {-day, -day, -day}},
        SpoiledCase{"every stamp reads 0", {readsZero, readsZero, readsZero}},
        SpoiledCase{"the only aircraft a day ahead", {day}}, SpoiledCase{"one of two a day ahead", {day, 0}},
        SpoiledCase{"one of two 120 s ahead", {120, 0}}, SpoiledCase{"two of four a day ahead", {day, day, 0, 0}},
        SpoiledCase{"two of four 120 s ahead", {120, 120, 0, 0}},
        SpoiledCase{"its dataepoch 0", {0, 0, 0}, [](rtstandin::Json &epoch) { epoch = 0; }},
        SpoiledCase{"its dataepoch a day ahead",
                    {0, 0, 0},
                    [](rtstandin::Json &epoch) { epoch = epoch.get<std::int64_t>() + 86400; }},
        SpoiledCase{"its dataepoch a day behind",
                    {0, 0, 0},
                    [](rtstandin::Json &epoch) { epoch = epoch.get<std::int64_t>() - 86400; }},
        SpoiledCase{"its dataepoch a text", {0, 0, 0}, [](rtstandin::Json &epoch) { epoch = "now"; }},
        SpoiledCase{
            "no dataepoch", {0, 0, 0}, [](rtstandin::Json &epoch) { epoch = rtstandin::Json::value_t::discarded; }},
        SpoiledCase{"its dataepoch a day ahead and one stamp with it",
                    {day, 0, 0},
                    [](rtstandin::Json &epoch) { epoch = epoch.get<std::int64_t>() + 86400; }}),
    lf_caseName<SpoiledCase>);

struct ClockCase {
    std::string name;
    double clockShift;          // the machine's clock past the service's, in seconds
    std::int32_t timeOffsetMin; // the time shift the requests ask for
};

void PrintTo(const ClockCase &c, std::ostream *os) {
    *os << c.name;
}

class PcClock : public Flights, public ::testing::WithParamInterface<ClockCase> {
protected:
    PcClock() {
        serveFlights(3);
        clockShift_ = GetParam().clockShift;
        trafficReader.timeOffsetMin = GetParam().timeOffsetMin;
        timeShiftActive = GetParam().timeOffsetMin > 0;
    }
    ~PcClock() override { timeShiftActive = false; }
};

TEST_P(PcClock, EveryAircraftFollowsItsReportsToTheirEnd) {
    run(260);
    expectEveryAircraftFollowsItsReportsToTheirEnd();
}

std::vector<ClockCase> lf_clockCases() {
    const std::pair<const char *, double> shifts[] = {
        {"an hour slow", -3600}, {"120 s slow", -120}, {"30 s slow", -30},    {"10 s slow", -10},
        {"6 s slow", -6},        {"2 s slow", -2},     {"right", 0},          {"30 s fast", 30},
        {"120 s fast", 120},     {"700 s fast", 700},  {"an hour fast", 3600}};
    std::vector<ClockCase> cases;
    for (const std::int32_t offset : {0, 90})
        for (const auto &[name, shift] : shifts)
            cases.push_back({std::string(name) + (offset != 0 ? ", traffic 90 minutes back" : ""), shift, offset});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Clocks, PcClock, ::testing::ValuesIn(lf_clockCases()), lf_caseName<ClockCase>);

// Replies without "dataepoch" from the first on, their records of one age or of mixed ages: each reply
// is judged on its own stamps, so no sound one is refused on any PC clock, and every aircraft goes on as
// with "dataepoch".
struct OwnStampsCase {
    std::string name;
    double clockShift;          // the machine's clock past the service's, in seconds
    std::int32_t timeOffsetMin; // the time shift the requests ask for
    bool mixedAges;             // else every record of a reply is 3 s old
    bool dataEpoch;             // the replies keep their "dataepoch"
};

void PrintTo(const OwnStampsCase &c, std::ostream *os) {
    *os << c.name;
}

class OwnStamps : public Flights, public ::testing::WithParamInterface<OwnStampsCase> {
protected:
    OwnStamps() {
        serveFlights(3);
        clockShift_ = GetParam().clockShift;
        trafficReader.timeOffsetMin = GetParam().timeOffsetMin;
        timeShiftActive = GetParam().timeOffsetMin > 0;
    }
    ~OwnStamps() override { timeShiftActive = false; }
};

constexpr double oneAgeSeconds = 3;
// Mixed ages: the three aircraft's reports 0, 5 and 12 s old, each up to half a second more by a seeded
// jitter.
constexpr double mixedAgesSeconds[] = {0, 5, 12};
constexpr double oldestSeconds = 12.5;

TEST_P(OwnStamps, EveryAircraftFollowsItsReportsToTheirEnd) {
    const OwnStampsCase &c = GetParam();
    std::mt19937 jitter(58);
    std::uniform_real_distribution<double> halfSecond(0, 0.5);
    run(260, [&](rtstandin::Json &reply, double epoch) {
        if (!c.dataEpoch) reply.erase("dataepoch");
        rtstandin::Json &data = reply["data"];
        for (auto entry = data.begin(); entry != data.end();) {
            const std::size_t k = std::stoul((*entry)[0].get<std::string>().substr(5)) - 1;
            const double age = c.mixedAges ? mixedAgesSeconds[k] + halfSecond(jitter) : oneAgeSeconds;
            entry = restamp(*entry, epoch - age) ? std::next(entry) : data.erase(entry);
        }
    });
    EXPECT_EQ(trafficReader.refusedRecords, 0);
    expectEveryAircraftFollowsItsReportsToTheirEnd(c.mixedAges ? oldestSeconds : oneAgeSeconds);
}

std::vector<OwnStampsCase> lf_ownStampsCases() {
    const std::pair<const char *, double> shifts[] = {
        {"right", 0}, {"2 s slow", -2}, {"30 s slow", -30}, {"700 s fast", 700}};
    std::vector<OwnStampsCase> cases;
    for (const std::int32_t offset : {0, 180})
        for (const bool mixed : {false, true})
            for (const auto &[name, shift] : shifts)
                cases.push_back({std::string(name) + (mixed ? ", mixed ages" : ", one age") +
                                     (offset != 0 ? ", traffic 3 hours back" : ""),
                                 shift, offset, mixed, false});
    cases.push_back({"mixed ages with dataepoch", 0, 0, true, true});
    cases.push_back({"mixed ages with dataepoch, 700 s fast, traffic 3 hours back", 700, 180, true, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Replies, OwnStamps, ::testing::ValuesIn(lf_ownStampsCases()), lf_caseName<OwnStampsCase>);

// A time sync steps the machine's clock back or forward in the middle of the flights, and a minute later
// puts it right again: the service's time is kept on the machine's steady clock, so no reply's records are
// refused and the traffic's time does not move.
struct StepCase {
    const char *name;
    double step; // seconds
};

void PrintTo(const StepCase &c, std::ostream *os) {
    *os << c.name;
}

class PcClockStep : public Flights, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PcClockStep, EveryAircraftStaysOnItsTrack) {
    serveFlights(3);
    double worstClockError = 0;
    run(260, {}, [&] {
        const std::int32_t tick = engineTickCount.load();
        clockShift_ = tick >= 3000 && tick < 9000 ? GetParam().step : 0;
        const double service = replayStart + (tick - 1) / 100.0;
        if (tick > 1)
            worstClockError = std::max(worstClockError, std::abs(static_cast<double>(gf_programClock()) - service));
    });
    EXPECT_EQ(trafficReader.refusedRecords, 0);
    EXPECT_LT(worstClockError, 2.0);
    expectEveryAircraftFollowsItsReportsToTheirEnd();
}

INSTANTIATE_TEST_SUITE_P(Steps, PcClockStep,
                         ::testing::Values(StepCase{"30 s back", -30}, StepCase{"30 s forward", 30},
                                           StepCase{"120 s back", -120}, StepCase{"120 s forward", 120}),
                         lf_caseName<StepCase>);

} // namespace

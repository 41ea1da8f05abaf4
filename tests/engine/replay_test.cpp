// Replays of the stand-in service's departure and arrival around Schiphol.
#include "engine/live/categories.h"
#include "liveries/dbase.h"
#include "simlink/sim_ids.h"
#include "tests/engine/replay_fixture.h"

#include <cstdio>
#include <numbers>

namespace {

using namespace ozk;
using namespace ozk::test;

// The default scenario, with a stand under the departure's first report (nose south: it pushes back
// north) and one where the arrival stops.
class Replay : public ReplayTest {
protected:
    Replay() {
        serve(rtstandin::gf_defaultScenario());
        const rtstandin::TrackPoint &out = departure().track.front();
        const rtstandin::TrackPoint &in = arrival().track.back();
        stands.emplace_back("D1", std::vector<StandOption>{}, StandPosition{out.lat, out.lon, std::numbers::pi}, 30,
                            false, false, false);
        stands.emplace_back("H2", std::vector<StandOption>{}, StandPosition{in.lat, in.lon, 330 * degToRad}, 30, false,
                            false, false);
        numberStands();
    }

    const rtstandin::Flight &departure() const { return scenario_.flights[0]; }
    const rtstandin::Flight &arrival() const { return scenario_.flights[1]; }

    // The largest distance in metres of the flown path from the reported track, and the largest step of
    // one tick in nautical miles.
    std::pair<double, double> deviationOf(std::int32_t key, const rtstandin::Flight &flight) const {
        std::vector<LatLon> reported;
        for (double t = flight.track.front().t; t <= flight.track.back().t; t += 0.5)
            if (const auto p = flight.at(t)) reported.push_back({p->lat, p->lon});
        double worst = 0, largestStep = 0;
        const std::vector<ReplaySample> &flown = samples_.at(key);
        for (std::size_t i = 0; i < flown.size(); ++i) {
            double nearest = 1e9;
            for (const LatLon &r : reported)
                nearest = std::min(nearest, gf_distanceNm(flown[i].position, r));
            worst = std::max(worst, nearest * 1852);
            if (i > 0) largestStep = std::max(largestStep, gf_distanceNm(flown[i - 1].position, flown[i].position));
        }
        return {worst, largestStep};
    }

    template <class T> static bool inOrder(const std::vector<T> &seen, const std::vector<T> &wanted) {
        std::size_t next = 0;
        for (const T &p : seen)
            if (next < wanted.size() && p == wanted[next]) ++next;
        return next == wanted.size();
    }

    // The client events of the aircraft's object.
    std::vector<std::pair<std::int32_t, std::int32_t>> eventsOf(std::int32_t key) const {
        for (const auto &[objectId, positions] : positions_)
            for (const LiveAircraft &a : liveAircraft)
                if (a.key == key && a.objectId == objectId)
                    return events_.count(objectId) ? events_.at(objectId) : decltype(events_)::mapped_type{};
        return {};
    }
};

TEST_F(Replay, DepartureFromPushBackToClimbOut) {
    run(620);
    const std::int32_t key = 0x484506;
    ASSERT_TRUE(samples_.contains(key));
    const std::vector<FlightPhase> phases = phasesOf(key);
    EXPECT_TRUE(inOrder(phases, {FlightPhase::Parked, FlightPhase::PushBack, FlightPhase::PushBackDone,
                                 FlightPhase::Taxi, FlightPhase::TakeOff, FlightPhase::Airborne}))
        << ::testing::PrintToString(phases);
    using E = std::pair<std::int32_t, std::int32_t>;
    // Push back lights, engines started when it is done, the roll's landing lights, gear up after rotation.
    EXPECT_TRUE(inOrder(eventsOf(key), std::vector<E>{{EventTaxiLightsSet, 1},
                                                      {EventEngineAutoStart, 0},
                                                      {EventLandingLightsSet, 1},
                                                      {EventGearSet, 0}}));
    const auto [deviation, step] = deviationOf(key, departure());
    const double aligned = alignedDeviationOf(key, departure());
    std::printf("departure: largest distance from the reported track %.0f m, within the window %.0f m, largest "
                "step %.2f m\n",
                deviation, aligned, step * 1852);
    EXPECT_LT(deviation, 400);
    // The push back's turn ends a half span beside the reported line: within a span of the reports.
    EXPECT_LT(aligned, 2 * gf_halfSpanNm("B738") * 1852);
    EXPECT_LT(step, 260.0 / 360000 * 1.5); // one tick at the highest reported speed, with room
    const GroundMotion motion = groundMotionOf(key, departure(), pushSpeedByCategory.at(AircraftCategory::Large));
    std::printf("departure on the ground: off the nose %.1f deg, turn %.3f deg a tick, step %.2f of the speed\n",
                motion.worstOffNoseDeg, motion.worstTurnDeg, motion.worstStepShare);
    // On the ground, the roll on the runway and the taxi included, it moves where its nose points.
    EXPECT_LE(motion.worstOffNoseDeg, 10.0);
    EXPECT_LE(motion.worstTurnDeg, turnRateByCategory.at(AircraftCategory::Large) * radToDeg * 1.0001);
}

TEST_F(Replay, ArrivalFromApproachToAStand) {
    run(760);
    const std::int32_t key = 0x4845a1;
    ASSERT_TRUE(samples_.contains(key));
    const std::vector<FlightPhase> phases = phasesOf(key);
    EXPECT_TRUE(
        inOrder(phases, {FlightPhase::Airborne, FlightPhase::Taxi, FlightPhase::TaxiToStand, FlightPhase::Parked}))
        << ::testing::PrintToString(phases);
    using E = std::pair<std::int32_t, std::int32_t>;
    // Gear down and flaps for the approach, spoilers at touch-down, engines off on the stand.
    EXPECT_TRUE(inOrder(eventsOf(key), std::vector<E>{{EventFlapsSet, 16383},
                                                      {EventGearSet, 1},
                                                      {EventSpoilersSet, 16383},
                                                      {EventEngineAutoShutdown, 0}}));
    const auto [deviation, step] = deviationOf(key, arrival());
    const double aligned = alignedDeviationOf(key, arrival());
    std::printf("arrival: largest distance from the reported track %.0f m, within the window %.0f m, largest step "
                "%.2f m\n",
                deviation, aligned, step * 1852);
    EXPECT_LT(deviation, 400);
    EXPECT_LT(aligned, 2 * gf_halfSpanNm("E190") * 1852);
    EXPECT_LT(step, 150.0 / 360000 * 1.5);
    const GroundMotion motion = groundMotionOf(key, arrival(), pushSpeedByCategory.at(AircraftCategory::Large));
    std::printf("arrival on the ground: off the nose %.1f deg, turn %.3f deg a tick, step %.2f of the speed\n",
                motion.worstOffNoseDeg, motion.worstTurnDeg, motion.worstStepShare);
    // On the ground, the roll on the runway and the taxi included, it moves where its nose points.
    EXPECT_LE(motion.worstOffNoseDeg, 10.0);
    EXPECT_LE(motion.worstTurnDeg, turnRateByCategory.at(AircraftCategory::Large) * radToDeg * 1.0001);
    // It ends parked on the stand where the reports stop, nose on the stand's heading.
    const auto arrived =
        std::find_if(liveAircraft.begin(), liveAircraft.end(), [key](const LiveAircraft &a) { return a.key == key; });
    ASSERT_NE(arrived, liveAircraft.end());
    EXPECT_EQ(arrived->phase, FlightPhase::Parked);
    EXPECT_EQ(arrived->standId, stands[1].sid);
    EXPECT_LT(gf_distanceNm({arrived->lat, arrived->lon}, {stands[1].lat, stands[1].lon}) * 1852, 2.0);
    EXPECT_NEAR(std::remainder(arrived->heading - stands[1].heading, 2 * std::numbers::pi) * radToDeg, 0, 1.0);
}

} // namespace

// Replays of the stand-in service's departure and arrival: its replies decoded by the traffic reader,
// handed to the intake and flown by the engine tick on the test's clock, with the simulator's answers
// (new objects, removals, heights, static CG) given at once the way the link reports them.
#include "engine/engine_tick.h"

#include "core/geodesy.h"
#include "liveries/dbase.h"
#include "liveries/livery_data.h"
#include "liveries/livery_index.h"
#include "liveries/matcher.h"
#include "simlink/sim_ids.h"
#include "standins/traffic_service/rt_server.h"
#include "tests/engine/engine_fixture.h"
#include "traffic_service/traffic_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr double t0 = 1700000000;
constexpr double fieldFt = -11;
constexpr double cgFt = 8;

struct Sample {
    std::int32_t tick;
    LatLon position;
    FlightPhase phase;
};

class Replay : public EngineTest {
protected:
    Replay() {
        scannedLiveries = {LiveryData{"KLM", "B738", "Boeing 737-800 KLM", "", 0, false},
                           LiveryData{"KLM", "E190", "Embraer 190 KLM Cityhopper", "", 0, false}};
        lf_processScannedLiveries();
        liveryCache.clear();
        rtstandin::RtOptions options;
        options.scenario = rtstandin::gf_defaultScenario();
        options.scenario.start = t0;
        scenario_ = options.scenario;
        server_ = std::make_unique<rtstandin::RtServer>(options);
        parkAirport = Airport{"EHAM", "AMS", 52.3086, 4.7639, fieldFt};
        {
            const std::lock_guard lock(trafficReader.mutex);
            trafficReader.parkAirportAltitude = fieldFt;
            trafficReader.referencePosition = {52.3086, 4.7639};
        }
        // A stand under the departure's first report (nose south: it pushes back north) and one where the
        // arrival stops.
        const rtstandin::TrackPoint &out = departure().track.front();
        const rtstandin::TrackPoint &in = arrival().track.back();
        stands.emplace_back("D1", std::vector<StandOption>{}, StandPosition{out.lat, out.lon, std::numbers::pi}, 30,
                            false, false, false);
        stands.emplace_back("H2", std::vector<StandOption>{}, StandPosition{in.lat, in.lon, 330 * degToRad}, 30, false,
                            false, false);
        numberStands();
        staticParkingActive = true;
        COLLISION_USER_AIR.set(false);
        COLLISION_USER_GND.set(false);
        userOnGround = false;
        const std::lock_guard lock(userAcMutex);
        userAcState.latitude = 52.5;
        userAcState.longitude = 4.8;
        userAcState.altitude = 30000;
        userAcState.altitudeAgl = 30000;
    }
    ~Replay() override {
        scannedLiveries.clear();
        lf_processScannedLiveries();
        liveryCache.clear();
        staticParkingActive = false;
        parkAirport = Airport{};
        const std::lock_guard lock(trafficReader.mutex);
        trafficReader.parkAirportAltitude.reset();
    }

    const rtstandin::Flight &departure() const { return scenario_.flights[0]; }
    const rtstandin::Flight &arrival() const { return scenario_.flights[1]; }

    // The simulator's side of one tick: objects made for the creations, removals reported, heights once a
    // second; positions and client events kept per object.
    void answerLikeTheSimulator() {
        std::vector<EngineEvent> events;
        {
            const std::lock_guard lock(simRequestMutex);
            for (const AiCreateRequest &r : aiCreateQueue) {
                const std::uint32_t id = nextObject_++;
                EngineEvent created{id, r.hexId,
                                    0,  EngineEventKind::LiveCreated,
                                    0,  r.initPos.OnGround ? 0 : r.initPos.Altitude - fieldFt};
                events.push_back(created);
                events.push_back({id, 0, 0, EngineEventKind::StaticCg, cgFt, 0.0122});
            }
            for (const std::uint32_t id : aiRemoveQueue)
                events.push_back({id, 0, 0, EngineEventKind::ObjectRemoved, 0, 0});
            aiCreateQueue.clear();
            aiRemoveQueue.clear();
            for (const AiPositionSet &p : *aiPositionRead)
                positions_[p.objectId].push_back(p);
            for (const SimEventRequest &e : simEventQueue)
                events_[e.objectId].push_back({e.eventId, e.data});
            simEventQueue.clear();
        }
        if (engineTickCount.load() % 100 == 0) {
            for (const LiveAircraft &a : liveAircraft) {
                if (a.objectId == 0) continue;
                const double height = std::max(a.altitudeFt - cgFt - fieldFt, 0.0);
                events.push_back({a.objectId, height <= 1 ? 1 : 0, 0, EngineEventKind::HeightData, fieldFt, height});
            }
        }
        for (const EngineEvent &e : events)
            gf_postEngineEvent(e);
    }

    // The scenario run for the seconds: a live reply every 2 s handed over with the live delay of 30 s.
    void run(int seconds) {
        for (int tick = 0; tick < seconds * 100; ++tick) {
            if (tick % 200 == 0) {
                const double epoch = t0 + tick / 100.0;
                gf_decodeTrafficData(server_->liveData(epoch, 52.6, 52.0, 4.3, 5.3), true);
                gf_intakeTrafficBatch(trafficReader.liveRecords, 30);
            }
            gf_engineTick();
            answerLikeTheSimulator();
            for (const LiveAircraft &a : liveAircraft)
                if (a.state == LifecycleState::InSim)
                    samples_[a.key].push_back({engineTickCount.load(), {a.lat, a.lon}, a.phase});
        }
    }

    std::vector<FlightPhase> phasesOf(std::int32_t key) const {
        std::vector<FlightPhase> phases;
        for (const Sample &s : samples_.at(key))
            if (phases.empty() || phases.back() != s.phase) phases.push_back(s.phase);
        return phases;
    }

    // The largest distance in metres of the flown path from the reported track, and the largest step of
    // one tick in nautical miles.
    std::pair<double, double> deviationOf(std::int32_t key, const rtstandin::Flight &flight) const {
        std::vector<LatLon> reported;
        for (double t = flight.track.front().t; t <= flight.track.back().t; t += 0.5)
            if (const auto p = flight.at(t)) reported.push_back({p->lat, p->lon});
        double worst = 0, largestStep = 0;
        const std::vector<Sample> &flown = samples_.at(key);
        for (std::size_t i = 0; i < flown.size(); ++i) {
            double nearest = 1e9;
            for (const LatLon &r : reported)
                nearest = std::min(nearest, gf_distanceNm(flown[i].position, r));
            worst = std::max(worst, nearest * 1852);
            if (i > 0) largestStep = std::max(largestStep, gf_distanceNm(flown[i - 1].position, flown[i].position));
        }
        return {worst, largestStep};
    }

    // The engine flies a report of scenario time t (handed over with the live delay of 30 s) due at tick
    // 100 t + 3000, and may move each point's due tick up to 3000 ticks earlier and, on a take-off roll,
    // 5000 later (the window of a departure). So at every reported time the replayed aircraft stands
    // where the reports put it at most 50 s before or 30 s after: the largest distance in metres from
    // the reported track within that window, over the flight.
    double alignedDeviationOf(std::int32_t key, const rtstandin::Flight &flight) const {
        std::map<std::int32_t, LatLon> replayed;
        for (const Sample &sample : samples_.at(key))
            replayed[sample.tick] = sample.position;
        const double first = flight.track.front().t;
        const double last = flight.track.back().t;
        double worst = 0;
        for (double t = first; t <= last; t += 2) {
            const auto at = replayed.find(static_cast<std::int32_t>(std::lround(100 * t)) + 3000);
            if (at == replayed.end()) continue;
            double nearest = 1e9;
            for (double u = std::max(first, t - 50); u <= std::min(last, t + 30); u += 0.25)
                if (const auto p = flight.at(u))
                    nearest = std::min(nearest, gf_distanceNm(at->second, {p->lat, p->lon}));
            worst = std::max(worst, nearest * 1852);
        }
        return worst;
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

    rtstandin::Scenario scenario_;
    std::unique_ptr<rtstandin::RtServer> server_;
    std::uint32_t nextObject_ = 100;
    std::map<std::uint32_t, std::vector<AiPositionSet>> positions_;
    std::map<std::uint32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> events_;
    std::map<std::int32_t, std::vector<Sample>> samples_;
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

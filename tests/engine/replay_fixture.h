// Replays of the stand-in service's traffic: its replies decoded by the traffic reader, handed to the
// intake and flown by the engine tick on the test's clock, with the simulator's answers (new live and
// static objects, removals, heights, static CG) given at once the way the link reports them, and the
// objects the simulator holds. The machine's clock runs on the service's time, or off it by clockShift_ (a
// PC clock that is off). The park airport is Schiphol, the user's aircraft flies high above it.
#pragma once

#include "engine/engine_round.h"
#include "engine/engine_state.h"
#include "engine/engine_tick.h"

#include "core/geodesy.h"
#include "liveries/livery_data.h"
#include "liveries/livery_index.h"
#include "liveries/matcher.h"
#include "platform/clock.h"
#include "standins/traffic_service/rt_server.h"
#include "tests/engine/engine_fixture.h"
#include "traffic_service/service_clock.h"
#include "traffic_service/traffic_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace ozk::test {

inline constexpr double replayStart = 1700000000; // service time of scenario time 0
inline constexpr double replayLat = 52.3086;
inline constexpr double replayLon = 4.7639;
inline constexpr double replayFieldFt = -11;
inline constexpr double replayCgFt = 8;
// An aircraft behind its reports' due ticks makes the time up at most this much faster than its
// reported speed, on the ground and in the air.
inline constexpr double catchUpShareGround = 1.5;
inline constexpr double catchUpShareAir = 1.25;

struct ReplaySample {
    std::int32_t tick;
    LatLon position;
    double heading;
    FlightPhase phase;
    double altitudeFt = 0;
    double bank = 0;  // rad, negative in a turn to the right
    double pitch = 0; // rad, negative nose up
};

class ReplayTest : public EngineTest {
protected:
    ReplayTest() {
        setClock(&clock_);
        gf_resetServiceClock();
        scannedLiveries = {LiveryData{"KLM", "B738", "Boeing 737-800 KLM", "", 0, false},
                           LiveryData{"KLM", "B77W", "Boeing 777-300ER KLM", "", 0, false},
                           LiveryData{"KLM", "E190", "Embraer 190 KLM Cityhopper", "", 0, false}};
        lf_processScannedLiveries();
        liveryCache.clear();
        atSchiphol();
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
    ~ReplayTest() override {
        scannedLiveries.clear();
        lf_processScannedLiveries();
        liveryCache.clear();
        staticParkingActive = false;
        parkAirport = Airport{};
        {
            const std::lock_guard lock(parkAirportMutex);
            parkAirportAltitude.reset();
        }
        trafficReader.timeOffsetMin = 0;
        gf_resetServiceClock();
        setClock(nullptr);
    }

    static void atSchiphol() {
        parkAirport = Airport{"EHAM", "AMS", replayLat, replayLon, replayFieldFt};
        {
            const std::lock_guard lock(parkAirportMutex);
            parkAirportAltitude = replayFieldFt;
        }
        const std::lock_guard lock(trafficReader.mutex);
        trafficReader.referencePosition = {replayLat, replayLon};
    }

    // The end of a run and the start of the next in the same process: the engine is reset, the
    // simulator drops the objects of the connection that went, and the park airport is chosen again (its
    // stands are the caller's to load).
    void restartEngine() {
        gf_resetEngine();
        gf_resetSimQueues();
        objects_.clear();
        atSchiphol();
    }

    // The service reports the scenario, its time 0 at replayStart.
    void serve(rtstandin::Scenario scenario) {
        scenario.start = replayStart;
        scenario_ = scenario;
        rtstandin::RtOptions options;
        options.scenario = std::move(scenario);
        server_ = std::make_unique<rtstandin::RtServer>(options);
    }

    // The simulator's side of one tick: objects made for the creations, removals reported, heights as often
    // as the engine asks for them (once a second, five times a second in a flare); positions and client events kept per
    // object while the tracks are kept.
    void answerLikeTheSimulator() {
        std::vector<EngineEvent> events;
        {
            const std::lock_guard lock(simRequestMutex);
            for (const AiCreateRequest &r : aiCreateQueue) {
                created_[r.hexId].push_back({engineTickCount.load(), {r.initPos.Latitude, r.initPos.Longitude}});
                const std::uint32_t id = nextObject_++;
                objects_[id] = r;
                if (r.hexId < 10000) {
                    events.push_back({id, r.hexId, 0, EngineEventKind::StaticCreated, 0, 0});
                    continue;
                }
                EngineEvent created{id, r.hexId,
                                    0,  EngineEventKind::LiveCreated,
                                    0,  r.initPos.OnGround ? 0 : r.initPos.Altitude - replayFieldFt};
                events.push_back(created);
                events.push_back({id, 0, 0, EngineEventKind::StaticCg, replayCgFt, 0.0122});
            }
            for (const std::uint32_t id : aiRemoveQueue) {
                objects_.erase(id);
                events.push_back({id, 0, 0, EngineEventKind::ObjectRemoved, 0, 0});
            }
            aiCreateQueue.clear();
            aiRemoveQueue.clear();
            if (keepTracks_) {
                for (const AiPositionSet &p : *aiPositionRead)
                    positions_[p.objectId].push_back(p);
                for (const SimEventRequest &e : simEventQueue)
                    events_[e.objectId].push_back({e.eventId, e.data});
            }
            simEventQueue.clear();
        }
        if (engineTickCount.load() % (flareInProgress ? 20 : 100) == 0) {
            for (const LiveAircraft &a : liveAircraft) {
                if (a.objectId == 0) continue;
                // The height of the aircraft's reference point, its static CG's on the ground, as the
                // simulator gives it.
                const double height = std::max(a.altitudeFt - replayFieldFt, replayCgFt);
                events.push_back({a.objectId, height <= replayCgFt + 1 ? 1 : 0, 0, EngineEventKind::HeightData,
                                  replayFieldFt, height});
            }
        }
        for (const EngineEvent &e : events)
            gf_postEngineEvent(e);
    }

    // Changes a live reply (its "data" entries by hex id, its "dataepoch") before the reader takes it; the
    // service time of the reply (less the time offset) is given.
    using Spoil = std::function<void(rtstandin::Json &reply, double epoch)>;

    // The scenario run for the seconds from its time 0, by a service that starts anew: a live reply every
    // 2 s, asked with the reader's time offset, taken as the reader takes it; the check, when given, after
    // every tick. The machine's steady clock runs with the ticks, its wall clock off the service's by
    // clockShift_. The reader counts the records it refuses in this replay.
    void run(int seconds, const Spoil &spoil = {}, const std::function<void()> &check = {}) {
        gf_resetServiceClock();
        trafficReader.refusedRecords = 0;
        for (int tick = 0; tick < seconds * 100; ++tick) {
            const double epoch = replayStart + tick / 100.0;
            const std::int32_t timeOffsetMin = trafficReader.timeOffsetMin;
            // The service's own clock runs the time offset ahead of the traffic it sends.
            const double machine = epoch + 60.0 * timeOffsetMin + clockShift_;
            if (tick != 0) clock_.advance(std::chrono::milliseconds(10));
            clock_.setSystemNow(
                SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(machine))));
            if (tick % 200 == 0) {
                rtstandin::Json reply = server_->liveReply(epoch, 52.6, 52.0, 4.3, 5.3);
                if (spoil) spoil(reply, epoch);
                gf_takeLiveReply(reply, timeOffsetMin);
            }
            gf_engineTick();
            answerLikeTheSimulator();
            mostObjects_ = std::max(mostObjects_, objects_.size());
            if (keepTracks_) {
                for (const LiveAircraft &a : liveAircraft)
                    if (a.state == LifecycleState::InSim)
                        samples_[a.key].push_back({engineTickCount.load(),
                                                   {a.lat, a.lon},
                                                   a.heading,
                                                   a.phase,
                                                   a.altitudeFt,
                                                   a.bank,
                                                   a.pitch});
            }
            if (check) check();
        }
    }

    std::vector<FlightPhase> phasesOf(std::int32_t key) const {
        std::vector<FlightPhase> phases;
        for (const ReplaySample &s : samples_.at(key))
            if (phases.empty() || phases.back() != s.phase) phases.push_back(s.phase);
        return phases;
    }

    // The engine flies a report of scenario time t (handed over with the live delay of 30 s) due at tick
    // 100 t + 3000, and may move each point's due tick up to 3000 ticks earlier and, on a take-off roll,
    // 5000 later (the window of a departure). So at every reported time the replayed aircraft stands
    // where the reports put it at most `behind` seconds before or `ahead` seconds after: the largest
    // distance in metres from the reported track within that window, over the flight.
    double alignedDeviationOf(std::int32_t key, const rtstandin::Flight &flight, double behind = 50,
                              double ahead = 30) const {
        std::map<std::int32_t, LatLon> replayed;
        for (const ReplaySample &sample : samples_.at(key))
            replayed[sample.tick] = sample.position;
        const double first = flight.track.front().t;
        const double last = flight.track.back().t;
        double worst = 0;
        for (double t = first; t <= last; t += 2) {
            const auto at = replayed.find(static_cast<std::int32_t>(std::lround(100 * t)) + 3000);
            if (at == replayed.end()) continue;
            double nearest = 1e9;
            for (double u = std::max(first, t - behind); u <= std::min(last, t + ahead); u += 0.25)
                if (const auto p = flight.at(u))
                    nearest = std::min(nearest, gf_distanceNm(at->second, {p->lat, p->lon}));
            worst = std::max(worst, nearest * 1852);
        }
        return worst;
    }

    // How the aircraft of the key moved on the ground, tick by tick: the largest angle between a step of
    // more than a millimetre and the line of its nose (backwards while it pushes back), the largest turn
    // of one tick, and the largest step as a share of what its speed allows (the highest speed reported on
    // the ground, push speed while it pushes back or rolls onto a stand).
    struct GroundMotion {
        double worstOffNoseDeg = 0;
        double worstTurnDeg = 0;
        double worstStepShare = 0;
    };
    GroundMotion groundMotionOf(std::int32_t key, const rtstandin::Flight &flight, double pushSpeedKt) const {
        double taxiKt = 0;
        for (const rtstandin::TrackPoint &p : flight.track)
            if (p.altitudeFt <= replayFieldFt) taxiKt = std::max(taxiKt, p.groundSpeedKt);
        GroundMotion motion;
        const std::vector<ReplaySample> &samples = samples_.at(key);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            const ReplaySample &s = samples[i];
            const ReplaySample &before = samples[i - 1];
            if (s.tick != before.tick + 1 || s.phase == FlightPhase::Airborne || s.phase == FlightPhase::TakeOff)
                continue;
            const double stepM = gf_distanceNm(before.position, s.position) * 1852;
            const bool pushing = s.phase == FlightPhase::PushBack;
            const double nose = pushing ? s.heading + std::numbers::pi : s.heading;
            if (stepM > 0.001)
                motion.worstOffNoseDeg =
                    std::max(motion.worstOffNoseDeg, offDeg(gf_initialCourse(before.position, s.position), nose));
            motion.worstTurnDeg = std::max(motion.worstTurnDeg, offDeg(s.heading, before.heading));
            const bool pushSpeed =
                pushing || s.phase == FlightPhase::PushBackDone || s.phase == FlightPhase::TaxiToStand;
            const double allowedM = (pushSpeed ? pushSpeedKt : taxiKt) * 1852 / 360000;
            motion.worstStepShare = std::max(motion.worstStepShare, stepM / allowedM);
        }
        return motion;
    }

    // The angle between two directions in degrees, 0 to 180.
    static double offDeg(double a, double b) {
        return std::abs(std::remainder(a - b, 2 * std::numbers::pi)) * radToDeg;
    }

    const LiveAircraft *findLive(std::int32_t key) const {
        const auto found = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                        [key](const LiveAircraft &a) { return a.key == key; });
        return found == liveAircraft.end() ? nullptr : &*found;
    }

    ManualClock clock_{SystemTime(std::chrono::seconds(static_cast<std::int64_t>(replayStart)))};
    double clockShift_ = 0; // seconds of the machine's clock past the service's
    rtstandin::Scenario scenario_;
    std::unique_ptr<rtstandin::RtServer> server_;
    std::uint32_t nextObject_ = 100;
    std::map<std::uint32_t, AiCreateRequest> objects_; // the objects the simulator holds, by object id
    std::size_t mostObjects_ = 0;                      // in the simulator at once, over every tick so far
    // Off for skies too full to keep every tick's positions, samples and events.
    bool keepTracks_ = true;
    std::map<std::uint32_t, std::vector<AiPositionSet>> positions_;
    std::map<std::uint32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> events_;
    std::map<std::int32_t, std::vector<ReplaySample>> samples_;
    // Every creation sent for a key: the tick and the position it asked for.
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, LatLon>>> created_;
};

} // namespace ozk::test

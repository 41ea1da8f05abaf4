// The engine's hot paths: one tick with 300 moving aircraft in the simulator and the link's queues (in
// the air, and taxiing round corners on the ground), the intake of a 1000-record batch into 300 aircraft,
// and the track point intake of one aircraft.
// Heap allocations are counted by this program's own operator new.
#include "engine/engine_tick.h"
#include "engine/engine_state.h"
#include "engine/live/categories.h"
#include "engine/live/intake.h"
#include "run_state/traffic_handover.h"
#include "simlink/sim_queues.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<std::size_t> allocations{0};

} // namespace

// The replacement pairs malloc with free; the compiler cannot see that the two belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
    ++allocations;
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using ozk::AircraftCategory;
using ozk::LifecycleState;
using ozk::LiveAircraft;
using ozk::TrackPoint;

constexpr int aircraftCount = 300;

TrackPoint lf_point(int aircraft, int index, std::int32_t dueTick) {
    TrackPoint p;
    p.lat = 50.0 + aircraft * 0.01;
    p.lon = 8.0 + index * 0.01; // about 0.39 nm a point, eastbound at 140 kt
    p.altitudeFt = 5000 + aircraft;
    p.groundSpeedKt = 140;
    p.trueAirspeedKt = 140;
    p.trackDeg = 90;
    p.airborne = true;
    p.dueTick = dueTick;
    return p;
}

// 300 aircraft in the simulator, each with a long track of the points ahead; their first point is where
// they are.
void lf_fill(int points, bool onGround, TrackPoint (*point)(int aircraft, int index, std::int32_t dueTick)) {
    liveAircraft.clear();
    liveAircraft.reserve(512);
    for (int a = 0; a < aircraftCount; ++a) {
        ozk::AiAircraft base;
        base.category = AircraftCategory::Large;
        base.key = 40000 + a;
        base.objectId = 1000 + static_cast<std::uint32_t>(a);
        base.identity.callsign = "BAW" + std::to_string(a);
        base.climbLimit = climbLimitByCategory.at(AircraftCategory::Large);
        base.turnRateBase = turnRateByCategory.at(AircraftCategory::Large);
        base.pushSpeedKt = pushSpeedByCategory.at(AircraftCategory::Large);
        LiveAircraft live(point(a, 0, engineTickCount.load()), base, 0);
        for (int i = 1; i < points; ++i)
            live.track.push_back(point(a, i, engineTickCount.load() + i * 1000 + a));
        live.state = LifecycleState::InSim;
        live.phase = onGround ? ozk::FlightPhase::Taxi : ozk::FlightPhase::Airborne;
        live.groundMode = onGround;
        live.lat = live.track.front().lat;
        live.lon = live.track.front().lon;
        live.altitudeFt = live.track.front().altitudeFt;
        live.heightAboveGroundFt = onGround ? 0 : live.altitudeFt;
        live.heading = onGround ? 0 : 1.5707963267948966;
        liveAircraft.push_back(std::move(live));
    }
}

// In the air: a straight track eastbound, one point every 10 s.
void lf_fillSky(int points) {
    lf_fill(points, false, lf_point);
}

// On the ground: a taxi northbound at 15 kt zigzagging 60 degrees at every point, one point every 10 s,
// so that every segment is a ground curve.
TrackPoint lf_taxiPoint(int aircraft, int index, std::int32_t dueTick) {
    constexpr double legM = 77;
    TrackPoint p;
    p.lat = 50.0 + aircraft * 0.01 + index * legM * 0.866 / 111132.95;
    p.lon = 8.0 + (index % 2) * legM * 0.5 / (111132.95 * 0.6427876096865394);
    p.groundSpeedKt = 15;
    p.trueAirspeedKt = 15;
    p.trackDeg = index % 2 ? 30 : 330;
    p.dueTick = dueTick;
    return p;
}

void lf_emptyLinkQueues() {
    const std::lock_guard lock(simRequestMutex);
    simEventQueue.clear();
    aiCreateQueue.clear();
    aiRemoveQueue.clear();
}

// Ticks of the aircraft filled in, after every aircraft went through a few segments.
void lf_measureTicks(benchmark::State &state) {
    gf_reserveSimQueues();
    {
        const std::lock_guard lock(simRequestMutex);
        simEventQueue.reserve(4096);
    }
    for (int i = 0; i < 3000; ++i) {
        gf_engineTick();
        lf_emptyLinkQueues();
    }
    std::vector<double> micros;
    micros.reserve(1 << 20);
    const std::size_t before = allocations.load();
    std::size_t ticks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        gf_engineTick();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        ++ticks;
        if (ticks % 256 == 0) lf_emptyLinkQueues();
    }
    const std::size_t allocated = allocations.load() - before;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["allocs_per_tick"] = static_cast<double>(allocated) / static_cast<double>(ticks);
    liveAircraft.clear();
}

void BM_EngineTick(benchmark::State &state) {
    lf_fillSky(2000);
    lf_measureTicks(state);
}

void BM_EngineTickTaxiing(benchmark::State &state) {
    lf_fill(2000, true, lf_taxiPoint);
    lf_measureTicks(state);
}

// 1000 records of the 300 aircraft handed over with a delay, then the tick's buffer feed. The service's
// time of each batch lies ahead of its stamps as the reports come in.
void BM_IntakeBatch(benchmark::State &state) {
    lf_fillSky(4);
    double timestamp = 1000;
    std::vector<ozk::TrafficRecord> batch;
    for (auto _ : state) {
        state.PauseTiming();
        batch.clear();
        timestamp += 5;
        for (int r = 0; r < 1000; ++r) {
            ozk::TrafficRecord record;
            const int a = r % aircraftCount;
            record.key = 40000 + a;
            record.identity.callsign = "BAW" + std::to_string(a);
            record.identity.type = "A320";
            record.point = lf_point(a, 4 + r / aircraftCount, 0);
            record.point.trackDeg = 90 + r % 7; // not a straight continuation
            record.timestamp = timestamp + 2.0 * (r / aircraftCount);
            batch.push_back(record);
        }
        gf_intakeTrafficBatch(batch, 30, timestamp + 10);
        for (LiveAircraft &a : liveAircraft)
            while (a.track.size() > 8)
                a.track.pop_back();
        state.ResumeTiming();
        const std::lock_guard lock(trafficBufferMutex);
        gf_feedTrafficBuffer();
    }
    liveAircraft.clear();
}

// Reports of a taxiing aircraft, the queue kept short as its segments would.
void BM_AddTrackPoint(benchmark::State &state) {
    ozk::AiAircraft base;
    base.category = AircraftCategory::Large;
    TrackPoint first = lf_point(0, 0, 0);
    first.airborne = false;
    first.altitudeFt = 0;
    LiveAircraft aircraft(first, base, 0);
    aircraft.state = LifecycleState::InSim;
    aircraft.phase = ozk::FlightPhase::Taxi;
    aircraft.groundMode = true;
    aircraft.takeOffRoll = true; // no take-off roll detection on the ground
    int index = 0;
    for (auto _ : state) {
        ++index;
        TrackPoint p = lf_point(0, index, index * 300);
        p.airborne = false;
        p.altitudeFt = 0;
        p.groundSpeedKt = 20;
        aircraft.addTrackPoint(p);
        if (aircraft.track.size() > 100) aircraft.track.pop_front();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EngineTick)->Unit(benchmark::kMicrosecond)->Iterations(100000);
BENCHMARK(BM_EngineTickTaxiing)->Unit(benchmark::kMicrosecond)->Iterations(100000);
BENCHMARK(BM_IntakeBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddTrackPoint);

} // namespace

// The collision duties of one round at a busy airport: 300 live aircraft, all taxiing and moved since
// the last round, and 256 static aircraft on their stands; the static replaced by a new live aircraft,
// the user's checks (on the ground, moving, or airborne) and the taxi checks. Nothing is in anyone's way,
// so every round walks every list in full.
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/stands/stand_taking.h"
#include "run_state/user_aircraft_state.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <mutex>

namespace {

constexpr int liveCount = 300;
constexpr int staticCount = 256;
constexpr double metreDeg = 1.0 / 111132.95;
constexpr double radiusNm = 20.0 / 1852.0;

void lf_fillAirport() {
    staticAircraft.clear();
    liveAircraft.clear();
    // Statics on a 16 x 16 grid of 80 m; the live aircraft on the taxiways east of it, over the same
    // latitudes, 70 m apart.
    for (int i = 0; i < staticCount; ++i) {
        ozk::AircraftIdentity identity;
        identity.callsign = fmt::format("STA{}*", i);
        identity.coupleCallsignA = fmt::format("STA{}", i);
        identity.registration = fmt::format("G-S{:03}", i);
        ozk::AiAircraft parked;
        parked.identity = identity;
        parked.radiusNm = radiusNm;
        parked.key = i + 1;
        parked.standId = i + 1;
        parked.standLat = 50.0 + (i / 16) * 80 * metreDeg;
        parked.standLon = 8.0 + (i % 16) * 80 * metreDeg / 0.6428;
        parked.state = ozk::LifecycleState::InSim;
        parked.objectId = 1000 + i;
        staticAircraft.push_back(parked);
    }
    for (int i = 0; i < liveCount; ++i) {
        ozk::AircraftIdentity identity;
        identity.callsign = fmt::format("LIV{}", i);
        identity.registration = fmt::format("D-L{:03}", i);
        ozk::AiAircraft base;
        base.identity = identity;
        base.radiusNm = radiusNm;
        ozk::LiveAircraft live(ozk::TrackPoint{}, base, 0);
        live.key = 40000 + i;
        live.state = ozk::LifecycleState::InSim;
        live.objectId = 2000 + i;
        live.phase = ozk::FlightPhase::Taxi;
        live.groundMode = true;
        live.lat = 50.0 + (i / 15) * 70 * metreDeg;
        live.lon = 8.03 + (i % 15) * 70 * metreDeg / 0.6428;
        live.altitudeFt = 300;
        liveAircraft.push_back(std::move(live));
    }
}

void lf_setUser(double lat, double lon, double altitudeFt, double aglFt) {
    std::lock_guard lock(userAcMutex);
    userAcSnapshot.latitude = lat;
    userAcSnapshot.longitude = lon;
    userAcSnapshot.heading = 1.0;
    userAcSnapshot.altitude = altitudeFt;
    userAcSnapshot.altitudeAgl = aglFt;
    userHalfSpanNm = radiusNm;
}

// Argument 0: the user moves on the ground south of the airport; 1: the user flies high above it.
void BM_CollisionRound(benchmark::State &state) {
    const bool airborne = state.range(0) == 1;
    lf_fillAirport();
    COLLISION_LIVE_PARKED_GND.set(true);
    COLLISION_USER_GND.set(true);
    COLLISION_USER_AIR.set(true);
    userOnGround = !airborne;
    double step = 1e-7;
    for (auto _ : state) {
        step = -step;
        for (ozk::LiveAircraft &live : liveAircraft)
            live.lon += step;
        lf_setUser(49.99 + step, 8.0, airborne ? 12000 : 300, airborne ? 11700 : 0);
        benchmark::DoNotOptimize(gf_removeStaticReplacedByLive(liveAircraft[state.iterations() % liveCount]));
        gf_avoidUserCollisions();
        gf_avoidTaxiCollisions();
    }
    for (const ozk::AiAircraft &parked : staticAircraft)
        if (parked.state != ozk::LifecycleState::InSim) state.SkipWithError("a static was removed");
    for (const ozk::LiveAircraft &live : liveAircraft)
        if (live.state != ozk::LifecycleState::InSim) state.SkipWithError("a live aircraft was removed");
    liveAircraft.clear();
    staticAircraft.clear();
}

BENCHMARK(BM_CollisionRound)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

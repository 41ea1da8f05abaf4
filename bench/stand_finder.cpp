// Choosing a stand at a large airport: 500 stands of 30 history entries each, half of them in use.
#include "engine/stands/stand_finder.h"
#include "airports/parking_file.h"
#include "core/random.h"
#include "engine/live/aircraft.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

// Times lf_findStand against a made-up airport kept in the global list stands. lf_fillStands
// rebuilds that list from fixed formulas, so the input is the same on each run, and BM_FindStand
// then repeats one search for one aircraft. The list must be filled before the loop and is emptied
// after it, since it outlives the benchmark.
constexpr int standCount = 500;
constexpr int optionsPerStand = 30;
constexpr ozk::SlotTime wednesdayNoon{3, 24};

void lf_fillStands() {
    stands.clear();
    for (int s = 0; s < standCount; ++s) {
        std::vector<StandOption> options;
        for (int o = 0; o < optionsPerStand; ++o) {
            StandOption option;
            option.airline = o % 3 == 0 ? "BAW" : "DLH";
            option.type = o % 2 == 0 ? "A320" : "B738";
            option.registration = fmt::format("G-{:04X}", s * optionsPerStand + o);
            option.callsignA = fmt::format("XYZ{}", s * optionsPerStand + o);
            option.weekday = 1 + o % 7;
            // Four successive half-hours starting at o, with bit 24, the half-hour of
            // wednesdayNoon, added on even stands. The 64-bit type is needed because o = 29
            // already reaches bit 32.
            option.halfHours = (std::uint64_t{0xF} << (o % 40)) | (s % 2 == 0 ? std::uint64_t{1} << 24 : 0);
            option.id = o + 1;
            options.push_back(std::move(option));
        }
        stands.emplace_back(fmt::format("S{}", s), std::move(options), StandPosition{51.0 + s * 1e-4, -0.4, 0.0},
                            20.0 + s % 30, s % 11 == 0, s % 5 == 0, false);
        stands.back().sid = s + 1;
    }
}

void BM_FindStand(benchmark::State &state) {
    lf_fillStands();
    ozk::AircraftIdentity identity;
    identity.callsign = "KLM1234";
    // No history entry has this airline or type: the entries hold BAW or DLH, and A320 or B738.
    identity.airline = "KLM";
    identity.type = "E190";
    ozk::AiAircraft aircraft;
    aircraft.identity = identity;
    aircraft.radiusNm = 14.0 / 1852.0;
    aircraft.category = ozk::AircraftCategory::Large;
    gf_seedRandomEngine(1);
    for (auto _ : state) {
        const auto stand = lf_findStand(wednesdayNoon, aircraft, true);
        benchmark::DoNotOptimize(stand);
    }
    stands.clear();
}

BENCHMARK(BM_FindStand)->Unit(benchmark::kMicrosecond);

} // namespace

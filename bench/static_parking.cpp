// The static parking's searches: the full real and soft fill of a large airport (600 stands of 20
// history entries, MAX_FIT 47, 200 static aircraft standing and 100 candidates from the parked traffic
// already placed; the candidates made and how many repeat an aircraft are counted) and the on-ground choice of the park
// airport over 44,000 known airports with none within reach; the placement of one candidate with a livery index of
// 20,000 liveries; the parked traffic of 300 records given stands among 600 (without the query); the park airport's
// load of a 500-stand parking file.
#include "airports/airports_list.h"
#include "airports/parking_file.h"
#include "airports/stands_lock.h"
#include "core/folders.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_state.h"
#include "engine/parking/park_airport.h"
#include "engine/parking/parked_traffic.h"
#include "engine/parking/static_fill.h"
#include "engine/parking/static_lists.h"
#include "liveries/livery_data.h"
#include "liveries/livery_index.h"
#include "run_state/user_aircraft_state.h"
#include "tests/support/parking_builder.h"
#include "tests/support/temp_folder.h"
#include "traffic_service/credential.h"
#include "traffic_service/traffic_reader.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace {

// Times single engine calls on lists that belong to the whole process, such as stands,
// staticAircraft, staticCandidates and airportList. Three benchmarks start from the stands
// lf_buildAirport makes; the other two fill the airport list, and one of them loads its stands
// from a file it has just written. What a benchmark leaves in these lists and settings is still
// there when the next one starts, unless that one overwrites it. Setup between iterations runs
// with the clock paused.
constexpr int standCount = 600;
constexpr int optionsPerStand = 20;
constexpr int staticCount = 200;
constexpr int candidateCount = 100;
constexpr double metreDeg = 1.0 / 111132.95;

// Rebuilds stands and staticAircraft from index formulas and a generator with a fixed seed, so
// every call gives the same airport. Callers that want no standing aircraft clear staticAircraft
// afterwards.
void lf_buildAirport() {
    std::mt19937 random(7);
    stands.clear();
    staticAircraft.clear();
    for (int s = 0; s < standCount; ++s) {
        std::vector<StandOption> options;
        for (int o = 0; o < optionsPerStand; ++o) {
            StandOption option;
            option.airline = "BAW";
            option.type = "A320";
            // The 12,000 entries share 3,000 registrations, four entries to each: entry 0 of
            // stands 0, 150, 300 and 450 is G-0000. The callsigns do not repeat.
            option.registration = fmt::format("G-{:04X}", (s * optionsPerStand + o) % 3000);
            option.callsignA = fmt::format("BAW{}", s * optionsPerStand + o);
            option.weekday = static_cast<std::int32_t>(random() % 7 + 1);
            // Lies between 0 and 43, so the four half-hours set below end at bit 46 at the latest,
            // inside a day's 48.
            const unsigned first = random() % 44;
            option.halfHours = std::uint64_t{0xF} << first;
            option.id = o + 1;
            option.learned = true;
            option.soft = o % 4 == 0;
            options.push_back(std::move(option));
        }
        // Rows of 30 stands, 80 m apart both ways; dividing by 0.6428, the cosine of 50 degrees,
        // widens the longitude step to match. Stand 31 lies 80 m north and 80 m east of stand 0.
        stands.emplace_back(fmt::format("G{}", s), std::move(options),
                            StandPosition{50.0 + (s / 30) * 80 * metreDeg, 8.0 + (s % 30) * 80 * metreDeg / 0.6428, 0},
                            40.0, false, false, false);
        stands.back().sid = s + 1;
    }
    for (int i = 0; i < staticCount; ++i) {
        ozk::AiAircraft parked;
        // Each standing aircraft repeats one from the history: i = 3 gives G-0015 and BAW21*,
        // while entry 1 of stand 1 has G-0015 and BAW21.
        parked.identity.callsign = fmt::format("BAW{}*", i * 7);
        parked.identity.registration = fmt::format("G-{:04X}", i * 7);
        parked.standId = i + 1;
        parked.state = ozk::LifecycleState::InSim;
        staticAircraft.push_back(parked);
    }
}

// Candidates that share a registration or a callsign (trailing "_" aside) with an earlier one; empty
// texts share nothing.
double lf_repeatedAircraft() {
    std::set<std::string> registrations;
    std::set<std::string> callsigns;
    int repeated = 0;
    for (const ozk::StaticCandidate &c : staticCandidates) {
        // insert reports false for a text already in the set, which marks the repeat. The empty
        // test comes first, so a blank registration never enters the set.
        bool again = !c.registration.empty() && !registrations.insert(c.registration).second;
        for (std::string name : {c.callsignA, c.callsignB}) {
            while (!name.empty() && name.back() == '_')
                name.pop_back();
            if (!name.empty() && !callsigns.insert(name).second) again = true;
        }
        if (again) ++repeated;
    }
    return repeated;
}

void BM_FullRealAndSoftFill(benchmark::State &state) {
    lf_buildAirport();
    MAX_FIT.set(47);
    PARK_SOFT.set(true);
    parking_percentage.set(100);
    gf_seedRandomEngine(3);
    const ozk::SlotTime slot(3, 20);
    double repeated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Blank candidates fill the places of the 100 already placed; with their texts empty,
        // lf_repeatedAircraft does not count them.
        staticCandidates.assign(candidateCount, ozk::StaticCandidate{});
        for (Stand &stand : stands) {
            stand.taken = stand.adjacentTaken = stand.reservedForUser = false;
            std::int32_t id = 0;
            for (StandOption &option : stand.options)
                option.id = ++id;
        }
        // Has to follow the reset above, which would undo it. Stands 0 to 199 are those of the
        // static aircraft, whose standId is the index + 1; 200 to 299 go with the blank
        // candidates.
        for (int i = 0; i < staticCount + candidateCount; ++i)
            stands[static_cast<std::size_t>(i)].markTaken();
        state.ResumeTiming();
        lf_fillFromHistory(slot, lf_wantedParkedCount(), staticCount + candidateCount);
        benchmark::DoNotOptimize(staticCandidates.data());
        state.PauseTiming();
        repeated = std::max(repeated, lf_repeatedAircraft());
        state.ResumeTiming();
    }
    state.counters["candidates"] = static_cast<double>(staticCandidates.size());
    // The most candidates of one fill that repeat an aircraft; 0: one aircraft on one stand.
    state.counters["repeatedAircraft"] = repeated;
}
BENCHMARK(BM_FullRealAndSoftFill)->Unit(benchmark::kMillisecond);

void BM_GroundChoiceOver44000Airports(benchmark::State &state) {
    airportList.clear();
    // Latitudes step by 0.1 degrees, and the longitude moves on by 9.7 after each 1,200 airports.
    // The position searched below falls between the columns at 91.6 and 101.3 degrees, over a
    // degree from either, so every airport is out of reach.
    for (int i = 0; i < 44000; ++i)
        airportList.push_back({fmt::format("A{:05}", i), "", -60.0 + (i % 1200) * 0.1, -180.0 + (i / 1200) * 9.7, 0});
    std::sort(airportList.begin(), airportList.end(),
              [](const Airport &a, const Airport &b) { return a.code < b.code; });
    userOnGround = true;
    for (auto _ : state)
        lf_chooseParkAirport({12.345, 100.05}, false); // none within 5 nm
}
BENCHMARK(BM_GroundChoiceOver44000Airports)->Unit(benchmark::kMillisecond);

void BM_PlaceNextStaticWith20000Liveries(benchmark::State &state) {
    lf_buildAirport();
    staticAircraft.clear();
    scannedLiveries.clear();
    // The remainders by 400 and 97 come together again only after 38,800 steps, so no pair occurs
    // twice among 20,000: A17 with T017 is livery 17 alone.
    for (int i = 0; i < 20000; ++i)
        scannedLiveries.push_back({fmt::format("A{:02}", i % 400), fmt::format("T{:03}", i % 97),
                                   fmt::format("livery {}", i), fmt::format("R-{:05}", i), 0, false});
    std::stable_sort(scannedLiveries.begin(), scannedLiveries.end());
    lf_processScannedLiveries();
    for (auto _ : state) {
        state.PauseTiming();
        staticAircraft.clear();
        // Emptied before each placement, so the size read after the loop is that of the last
        // placement alone.
        staticCreationQueue.clear();
        staticCandidates.push_back({0, 3, "A17", "T017", 5, "A171234", "", "", false, true});
        state.ResumeTiming();
        lf_placeNextStatic();
        benchmark::DoNotOptimize(staticCreationQueue.size());
    }
    state.counters["placed"] = static_cast<double>(staticCreationQueue.size()); // 1: a livery was found
}
BENCHMARK(BM_PlaceNextStaticWith20000Liveries)->Unit(benchmark::kMicrosecond);

void BM_ParkedTraffic300RecordsOn600Stands(benchmark::State &state) {
    lf_buildAirport();
    staticAircraft.clear();
    hasRtCredential = true;        // parked traffic comes with the service key
    RT_PARKTRAFFIC_ONLY.set(true); // no limit by the wanted number: every record is placed
    trafficReader.parkedRecords.clear();
    for (int i = 0; i < 300; ++i) {
        ozk::ParkedTrafficRecord record;
        record.identity.airline = "BAW";
        record.identity.type = "A320";
        record.identity.callsign = fmt::format("BAW{}", 9000 + i);
        record.identity.registration = fmt::format("G-P{:03}", i);
        const Stand &stand = stands[static_cast<std::size_t>(i * 2)];
        // 5 m north of its stand, while the next stand is 75 m or more away, so the position
        // points to one stand. The names do not: the record's begins with S, the stands' with G.
        record.lat = stand.lat + 5 * metreDeg;
        record.lon = stand.lon;
        record.key = 0x400000 + i;
        record.slot = i % 48;
        record.standId = fmt::format("S{}", i);
        trafficReader.parkedRecords.push_back(record);
    }
    std::size_t placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        staticCandidates.clear();
        for (Stand &stand : stands)
            stand.taken = stand.adjacentTaken = stand.reservedForUser = false;
        state.ResumeTiming();
        lf_addParkedTraffic();
        placed = staticCandidates.size();
    }
    state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_ParkedTraffic300RecordsOn600Stands)->Unit(benchmark::kMillisecond);

void BM_LoadParkAirportOf500Stands(benchmark::State &state) {
    const ozk::test::TempFolder temp;
    const ozk::test::CurrentFolder current(temp.path());
    ozk::test::writeParkingFile(archiveStockFolder / "EGLL.xml", ozk::test::largeParkingTable(500, 20000));
    airportList = {{"EGLL", "LHR", 51.47, -0.46, 83}};
    lf_setParkAirport("EGLL");
    userOnGroundKnown = false;
    std::string result;
    for (auto _ : state) {
        result = lf_loadParkAirport();
        benchmark::DoNotOptimize(stands.data());
    }
    // An empty text means the load succeeded; the check sees the last iteration's result.
    if (!result.empty()) state.SkipWithError(result.c_str());
    state.counters["stands"] = static_cast<double>(stands.size());
    gf_clearStands();
    parkAirport = Airport{};
}
BENCHMARK(BM_LoadParkAirportOf500Stands)->Unit(benchmark::kMillisecond)->MinWarmUpTime(2.0);

} // namespace

// Reading and sorting a park airports list of 3,000 lines, each an airport of a 44,000-airport list.
#include "airports/park_airports.h"
#include "airports/airports_list.h"
#include "core/folders.h"
#include "run_state/user_aircraft_state.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace {

// Builds the airport list in memory and the park list on disk once, then times reading the park
// list with the user aircraft moved a little before each read.
constexpr int airportCount = 44000;
constexpr int lineCount = 3000;

void BM_ReadParkAirports(benchmark::State &state) {
    const ozk::test::TempFolder temp;
    const ozk::test::CurrentFolder current(temp.path());
    airportList.clear();
    // Latitudes run from -60 to 59.9 and repeat every 1,200 airports, while longitudes climb
    // steadily from -180 to about 172.
    for (int i = 0; i < airportCount; ++i)
        airportList.push_back({fmt::format("A{:05}", i), "", -60.0 + (i % 1200) * 0.1, -180.0 + i * 0.008, 0});
    std::string file;
    for (int i = 0; i < lineCount; ++i)
        file += fmt::format("A{:05}\n", (i * 7919) % airportCount);
    ozk::test::writeFileText(parkAirportsPath, file);
    std::filesystem::create_directories(myThirdpartyFolder);
    double lat = 10.0;
    for (auto _ : state) {
        {
            // Held for the write alone; the inner block releases it before the read starts.
            std::lock_guard lock(userAcMutex);
            userAcSnapshot.latitude = lat; // a new position each time, so every read sorts
        }
        lat += 1e-3;
        benchmark::DoNotOptimize(gf_readParkAirports(false));
    }
    state.counters["entries"] = static_cast<double>(parkAirports.size());
    parkAirports.clear();
    airportList.clear();
}

BENCHMARK(BM_ReadParkAirports)->Unit(benchmark::kMillisecond);

} // namespace

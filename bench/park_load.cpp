// Loading the park airport's data of a large airport: a parking file of 1,500 stands holding 100,000
// history entries and a learned file of 20,000 entries on the same stands.
#include "airports/airports_list.h"
#include "airports/park_data.h"
#include "airports/stands_lock.h"
#include "core/folders.h"
#include "tests/support/parking_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int standCount = 1500;
constexpr int entryCount = 100000;
constexpr int learnedCount = 20000;

void BM_ReadApf(benchmark::State &state) {
    const ozk::test::TempFolder temp;
    const ozk::test::CurrentFolder current(temp.path());
    const std::filesystem::path path = archiveStockFolder / "EGLL.xml";
    ozk::test::writeParkingFile(path, ozk::test::largeParkingTable(standCount, entryCount));
    ozk::test::writeParkingFile(learnedStockFolder / "EGLL.xml",
                                ozk::test::largeParkingTable(standCount, learnedCount, "L"));
    parkAirport = Airport{"EGLL", "LHR", 51.47, -0.46, 83};
    std::string airportName;
    QualityFactor quality;
    std::string result;
    for (auto _ : state) {
        gf_clearStands();
        result = gf_readApf(path, airportName, quality, stands);
        benchmark::DoNotOptimize(stands.data());
    }
    if (!result.empty()) state.SkipWithError(result.c_str());
    std::size_t entries = 0;
    std::size_t adjacent = 0;
    for (const Stand &stand : stands) {
        entries += stand.options.size();
        adjacent += stand.adjacent.size();
    }
    state.counters["stands"] = static_cast<double>(stands.size());
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["overlaps"] = static_cast<double>(adjacent);
    gf_clearStands();
    parkAirport = Airport{};
}

// The first loads of a fresh process spend most of their time in the page faults of a new heap of
// some 100 MB (on this virtual machine several times the load itself, falling over the first few
// loads as the allocator keeps its memory); the warm-up leaves them out, and the figure is the load.
BENCHMARK(BM_ReadApf)->Unit(benchmark::kMillisecond)->MinWarmUpTime(4.0);

} // namespace

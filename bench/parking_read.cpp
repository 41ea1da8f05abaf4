// Reading the parking file of a large airport: 1,500 stands holding 100,000 history entries.
#include "airports/parking_file.h"
#include "tests/support/parking_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

namespace {

constexpr int standCount = 1500;
constexpr int entryCount = 100000;

void BM_ReadLargeParkingFile(benchmark::State &state) {
    const ozk::test::TempFolder temp;
    const std::filesystem::path path = temp.path() / "EGLL.xml";
    ozk::test::writeParkingFile(path, ozk::test::largeParkingTable(standCount, entryCount));
    for (auto _ : state) {
        stands.clear();
        pugi::xml_document doc;
        if (!doc.load_file(path.c_str())) {
            state.SkipWithError("file not loaded");
            break;
        }
        lf_readParkPositions(doc, path);
        benchmark::DoNotOptimize(stands.data());
    }
    std::size_t entries = 0;
    for (const Stand &stand : stands)
        entries += stand.options.size();
    state.counters["stands"] = static_cast<double>(stands.size());
    state.counters["entries"] = static_cast<double>(entries);
    stands.clear();
}

// The warm-up leaves out the page faults of a fresh process's first ~60 MB of heap, which on this
// virtual machine cost more than the read itself; the figure is the read.
BENCHMARK(BM_ReadLargeParkingFile)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0);

} // namespace

// Writing and reading back a livery list of 50,000 records.
#include "core/folders.h"
#include "liveries/livery_data.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <vector>

namespace {

// Fills a local list of 50,000 records once, then in each pass copies it into the global
// scannedLiveries, writes that out and reads it back. The copy is part of the measured time, and
// it makes each pass start from the same records.
void BM_WriteAndReadLiveryList(benchmark::State &state) {
    ozk::test::TempFolder folder;
    ozk::test::CurrentFolder current(folder.path());
    std::filesystem::create_directories(outputFolder);
    std::vector<ozk::LiveryData> liveries;
    for (int i = 0; i < 50000; ++i) {
        // Record 9 becomes A09, B709 with no registration and the last flag set; since every
        // multiple of 9 is also one of 3, flagged records have no registration.
        liveries.push_back({fmt::format("A{:02}", i % 100), fmt::format("B7{:02}", i % 50),
                            fmt::format("AI livery title number {} of a big pack", i),
                            i % 3 == 0 ? "" : fmt::format("N{}X", i), 4, i % 9 == 0});
    }
    for (auto _ : state) {
        scannedLiveries = liveries;
        lf_writeLiveriesScanned();
        lf_readLiveriesScanned();
    }
    // Compares the number of records after the last pass, not their contents.
    if (scannedLiveries.size() != liveries.size()) {
        state.SkipWithError("records lost");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(liveries.size()));
}
BENCHMARK(BM_WriteAndReadLiveryList)->Unit(benchmark::kMillisecond);

} // namespace

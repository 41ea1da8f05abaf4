// The search of a livery folder of 2,000 aircraft.cfg files with 10 sections each (20,000 liveries) with
// 8 tasks, against a plain walk of the same tree with std::filesystem that reads every aircraft.cfg it
// meets, in the same run (ratio: search time / walk and read time).
#include "core/folders.h"
#include "core/log.h"
#include "core/task_limit.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "liveries/livery_data.h"
#include "liveries/livery_search.h"
#include "liveries/scan_reports.h"
#include "tests/support/aircraft_builder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ozk::test;

// Writes a tree of aircraft files into a temporary folder, then in each pass times the search over
// it and, right after, a plain read of the same files. The search leaves its result in the global
// scannedLiveries, which is emptied before each pass and checked after it. The product below, 20 *
// 100 * 10 = 20,000, is that check's target, so it follows a change of the three sizes.
constexpr int publishers = 20;
constexpr int aircraftPerPublisher = 100;
constexpr int sectionsPerFile = 10;
constexpr std::size_t expectedLiveries = publishers * aircraftPerPublisher * sectionsPerFile;

// The tree below root\D\AI, and the paths of its aircraft files.
std::vector<fs::path> lf_writeTree(const fs::path &root) {
    const DbaseTables tables = sampleDbase();
    std::vector<fs::path> files;
    for (int p = 0; p < publishers; ++p) {
        for (int a = 0; a < aircraftPerPublisher; ++a) {
            // Numbers the aircraft across publishers: publisher 3, aircraft 7 gives 307. No two
            // share a number, which keeps titles and registrations distinct.
            const int n = p * aircraftPerPublisher + a;
            FixtureAircraft aircraft;
            aircraft.atcModel = tables.knownTypes[static_cast<std::size_t>(n) % tables.knownTypes.size()];
            for (int s = 0; s < sectionsPerFile; ++s) {
                // The airline moves on by one with each section, so one file mixes airlines; the
                // modulo needs a list that isn't empty.
                const std::string &airline = tables.airlines[static_cast<std::size_t>(n + s) % tables.airlines.size()];
                FltsimLivery livery;
                livery.title = fmt::format("{} {} livery {} of pack {}", airline, aircraft.atcModel, s, n);
                livery.parkingCodes = airline;
                // Two digits for the section keep the parts apart: aircraft 307, section 4 gives
                // N30704.
                livery.atcId = fmt::format("N{}{:02}", n, s);
                livery.texture = fmt::format("{}_{}", airline, s);
                // Reuses the title, so it has to come after the title is set and before the livery
                // is moved away.
                livery.extraLines = {"ui_variation=" + livery.title, "description=A livery of the benchmark tree",
                                     "visual_damage=0", "atc_heavy=0", "atc_airline=" + airline};
                aircraft.liveries.push_back(std::move(livery));
            }
            files.push_back(writeAircraft(
                root / "D" / "AI" / fmt::format("Publisher{:02}", p) / fmt::format("Aircraft{:03}", a), aircraft));
        }
    }
    return files;
}

double lf_secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The walk of every folder of the tree, each aircraft.cfg read whole; counts the files read.
double lf_walkAndRead(const fs::path &root, std::size_t &files) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(1 << 16);
    std::size_t bytes = 0;
    files = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename() != "aircraft.cfg") continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        // The last read of a file comes up short and fails, yet its bytes still count through
        // gcount: 70,000 bytes arrive as 65,536, then 4,464, then 0, which ends the loop.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            bytes += static_cast<std::size_t>(in.gcount());
        }
    }
    // Keeps the compiler from treating the byte count as unused.
    benchmark::DoNotOptimize(bytes);
    return lf_secondsSince(start);
}

void BM_LiveryFolderSearch(benchmark::State &state) {
    TempFolder folder;
    CurrentFolder current(folder.path());
    // The prefix lies in the temporary folder and its d: link leads to the folder D, so D:\AI in
    // the search below means the tree written under D/AI.
    ScopedEnv prefix("WINEPREFIX", (folder.path() / "prefix").string());
    fs::create_directories(folder.path() / "prefix" / "dosdevices");
    fs::create_directories(folder.path() / "D");
    fs::create_directory_symlink(folder.path() / "D", folder.path() / "prefix" / "dosdevices" / "d:");
    writeDbase(sampleDbase(), dbaseXmlPath);
    gf_readDbase();
    writeFixes(sampleFixes(), fixesXmlPath);
    gf_readFixes();
    const std::vector<fs::path> files = lf_writeTree(folder.path());
    maxRunningTasks = 8;

    double scanSeconds = 0;
    double walkSeconds = 0;
    for (auto _ : state) {
        // Emptied before the clock starts, so the clearing isn't timed and the count below covers
        // this pass alone.
        lf_clearScanReports();
        scannedLiveries.clear();
        const auto start = std::chrono::steady_clock::now();
        lf_searchLiveriesInFolder(1, "D:\\AI");
        const double scan = lf_secondsSince(start);
        // With manual time, the search alone makes up the reported time, though the walk runs in
        // the same loop.
        state.SetIterationTime(scan);
        scanSeconds += scan;
        std::size_t walked = 0;
        walkSeconds += lf_walkAndRead(folder.path() / "D" / "AI", walked);
        // Liveries are counted against 20,000, files against the 2,000 paths written; a search or
        // walk that misses some would otherwise look fast.
        if (scannedLiveries.size() != expectedLiveries || walked != files.size()) {
            state.SkipWithError("liveries or files lost");
            break;
        }
    }
    state.counters["scan_s"] = scanSeconds / static_cast<double>(state.iterations());
    state.counters["walk_s"] = walkSeconds / static_cast<double>(state.iterations());
    // Sums give the same ratio as means: 2 s of search against 4 s of walking is 0.5. The guard
    // avoids a division by zero when no walk was timed.
    state.counters["ratio"] = walkSeconds > 0 ? scanSeconds / walkSeconds : 0;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expectedLiveries));
    lf_clearScanReports();
    scannedLiveries.clear();
    gf_initTaskLimit();
}
BENCHMARK(BM_LiveryFolderSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Unpacking the parking archive: 5,000 small parking files (XML) of stock, ORBX and third-party
// airports from one zip into airports\archive. Target: under 5 s.
#include "core/folders.h"
#include "frame/archive_update.h"
#include "liveries/dbase.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_builder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Times gf_extractArchive on a zip built in a temporary folder. The data base is read and the zip
// written once, before the loop; each pass then clears the output with the timer paused, so the
// measured time is the extraction alone.
constexpr int fileCount = 5000;

// About 2 KB each: a parameters line and a dozen stands with a little history.
std::string lf_parkingXml(int k) {
    // The code repeats every 1,000 files: k = 234 and k = 1234 both give X234. The entry names use
    // the whole k and stay distinct.
    std::string text = fmt::format("<?xml version=\"1.0\"?>\n<airport icao=\"X{:03}\">\n", k % 1000);
    for (int s = 0; s < 12; ++s)
        text += fmt::format("  <stand name=\"G{}\" lat=\"51.{:04}\" lon=\"-0.{:04}\" hdg=\"{}\">\n"
                            "    <opt reg=\"G-{:04X}\" airline=\"BAW\" type=\"A320\" hours=\"{},{}\"/>\n  </stand>\n",
                            s, k + s, k * 3 + s, (s * 30) % 360, k + s, s, s + 1);
    return text + "</airport>\n";
}

std::vector<ozk::test::ZipEntry> lf_archiveEntries() {
    const char *const folders[] = {"stock", "stock", "stock", "ORBX", "thirdparty/Aerosoft", "thirdparty/FlyTampa"};
    std::vector<ozk::test::ZipEntry> entries;
    // 5,000 is 833 rounds of six plus two, so stock gets 2,501 entries and the other three folders
    // 833 each.
    for (int k = 0; k < fileCount; ++k)
        entries.push_back({fmt::format("archive/{}/A{:04}.xml", folders[k % 6], k), lf_parkingXml(k)});
    return entries;
}

void BM_ExtractArchive(benchmark::State &state) {
    // Declared before current, so destroyed after it.
    const ozk::test::TempFolder work;
    const ozk::test::CurrentFolder current(work.path());
    fs::create_directories(inputFolder);
    ozk::test::writeDbase(ozk::test::sampleDbase(), dbaseXmlPath);
    gf_readDbase();
    const fs::path zip = work.path() / "archive.zip";
    ozk::test::writeZip(zip, lf_archiveEntries());
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, later passes would meet the files of the pass before.
        fs::remove_all(airportsFolder);
        for (const fs::path *folder : {&archiveStockFolder, &archiveOrbxFolder, &archiveThirdpartyFolder})
            fs::create_directories(*folder);
        state.ResumeTiming();
        const std::optional<int> count = gf_extractArchive(zip);
        // An empty result ends the run; the break is needed because SkipWithError doesn't leave
        // the loop itself.
        if (!count) {
            state.SkipWithError("archive not opened");
            break;
        }
        // Overwritten, not summed: the counter shows one pass's count.
        written = *count;
    }
    state.counters["files"] = written;
    state.counters["zip_MB"] = static_cast<double>(fs::file_size(zip)) / 1e6;
}

BENCHMARK(BM_ExtractArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

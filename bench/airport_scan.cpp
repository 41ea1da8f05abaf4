// The add-on airport scan: the quick test over many small files, a whole scan against reading and writing
// the same bytes, its idle workers, and the decoding of one large scenery file.
#include "airports/scan/airport_scan.h"
#include "airports/scan/bgl_decoder.h"
#include "core/folders.h"
#include "core/task_limit.h"
#include "tests/support/bgl_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

namespace fs = std::filesystem;
using namespace ozk::test;
using Seconds = std::chrono::duration<double>;

BglFileTable airportFile(const std::string &icao, int stands, std::uint32_t fillerBytes = 0) {
    BglParkingList list;
    for (int i = 0; i < stands; ++i) {
        BglParkingRow row;
        row.nameCode = 12 + static_cast<unsigned>(i % 26);
        row.number = 1 + static_cast<unsigned>(i / 26);
        row.lat = 50.0 + 1e-5 * i;
        row.airlineCodes = static_cast<unsigned>(i % 3);
        list.rows.push_back(row);
    }
    BglAirport a;
    a.ident = icao;
    a.subrecords = {BglName{"Benchmark Field", {}}, BglHelipadRow{}, list};
    return {56, {BglSection{3, 0, {a}, fillerBytes}}};
}

// A working folder with the scan's folders, the current folder while it lives.
struct ScanWorkFolder {
    TempFolder temp;
    CurrentFolder current{temp.path()};
    ScopedEnv prefix{"WINEPREFIX", (temp.path() / "prefix").string()};
    ScanWorkFolder() {
        for (const fs::path &folder : {myOrbxFolder, myThirdpartyFolder, outputInfoFolder})
            fs::create_directories(folder);
    }
    static void emptyOutputs() {
        fs::remove_all(myThirdpartyFolder);
        fs::create_directories(myThirdpartyFolder);
        std::lock_guard lock(scanReportMutex);
        scanReport.clear();
    }
};

std::uintmax_t lf_readWhole(const fs::path &path, std::string &buffer) {
    std::ifstream in(path, std::ios::binary);
    buffer.resize(static_cast<std::size_t>(fs::file_size(path)));
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    return static_cast<std::uintmax_t>(in.gcount());
}

// A file the scan wrote: its name and its bytes.
struct WrittenFile {
    std::string name;
    std::string bytes;
};

// Every file of the scan's output folders and its report, as the last scan left them.
std::vector<WrittenFile> lf_scanOutputs() {
    std::vector<WrittenFile> files;
    std::string buffer;
    for (const fs::path &folder : {myOrbxFolder, myThirdpartyFolder, outputInfoFolder}) {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            lf_readWhole(entry.path(), buffer);
            files.push_back({fmt::format("{}_{}", files.size(), entry.path().filename().string()), buffer});
        }
    }
    return files;
}

// The bytes into the folder the way the scan writes a file: into a temporary file beside it, renamed over
// the file once complete.
void lf_writeAsTheScan(const fs::path &folder, const std::vector<WrittenFile> &files) {
    for (const WrittenFile &file : files) {
        const fs::path path = folder / file.name;
        fs::path temp = path;
        temp += ".tmp";
        {
            std::ofstream out(temp, std::ios::out | std::ios::trunc | std::ios::binary);
            out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        }
        fs::rename(temp, path);
    }
}

// CPU time of the whole process and of the calling thread.
Seconds lf_cpuTime(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return Seconds(static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec));
}

void BM_QuickTest10000SmallFiles(benchmark::State &state) {
    const TempFolder temp;
    std::vector<fs::path> files;
    for (int i = 0; i < 10000; ++i) {
        files.push_back(temp.path() / fmt::format("F{:05}.bgl", i));
        writeBglFile(files.back(), i % 2 == 0 ? airportFile("EHAM", 2) : BglFileTable{56, {BglSection{2, 0, {}, 64}}});
    }
    for (auto _ : state) {
        int found = 0;
        for (const fs::path &file : files)
            found += lf_hasAirportSection(file) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(BM_QuickTest10000SmallFiles)->Unit(benchmark::kMillisecond);

// 1,000 files, half of them with an airport of 30 stands, scanned with 8 tasks. The ratio is the scan's
// time over that of doing its file work plainly in the same run: reading every file whole, and writing the
// bytes the scan wrote (its generated files and its report) to as many files, the way the scan writes them.
void BM_ScanAgainstReadingAndWriting1000Files(benchmark::State &state) {
    const ScanWorkFolder work;
    std::vector<fs::path> files;
    for (int i = 0; i < 1000; ++i) {
        files.push_back(work.temp.path() / "prefix" / "drive_c" / "Scenery" / fmt::format("F{:04}.bgl", i));
        const std::string icao = fmt::format("K{:03}", i / 2);
        writeBglFile(files.back(), i % 2 == 0 ? airportFile(icao, 30) : BglFileTable{56, {BglSection{2, 0, {}, 1400}}});
    }
    const fs::path plainFolder = work.temp.path() / "plain";
    const int tasksBefore = maxRunningTasks.exchange(8);
    Seconds scanTime{0}, readTime{0}, writeTime{0};
    std::string buffer;
    for (auto _ : state) {
        ScanWorkFolder::emptyOutputs();
        std::vector<std::string> folders{"C:\\Scenery"};
        const auto start = std::chrono::steady_clock::now();
        const bool found = gf_scanAddonAirports(false, folders);
        const auto scanned = std::chrono::steady_clock::now();
        const std::vector<WrittenFile> written = lf_scanOutputs();
        fs::remove_all(plainFolder);
        fs::create_directories(plainFolder);
        const auto readStart = std::chrono::steady_clock::now();
        std::uintmax_t bytes = 0;
        for (const fs::path &file : files)
            bytes += lf_readWhole(file, buffer);
        const auto read = std::chrono::steady_clock::now();
        lf_writeAsTheScan(plainFolder, written);
        const auto wrote = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bytes);
        if (!found) state.SkipWithError("no airport found");
        scanTime += scanned - start;
        readTime += read - readStart;
        writeTime += wrote - read;
        state.SetIterationTime(Seconds(scanned - start).count());
    }
    maxRunningTasks = tasksBefore;
    state.counters["read_ms"] = benchmark::Counter(readTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["write_ms"] = benchmark::Counter(writeTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = scanTime / (readTime + writeTime);
}
BENCHMARK(BM_ScanAgainstReadingAndWriting1000Files)->UseManualTime()->Unit(benchmark::kMillisecond);

// The scan's 8 workers while its walk hands on a small task every 200 us: idle_cpu_share is the CPU the
// workers use beyond the tasks' own, over the wall time.
void BM_IdleScanWorkers(benchmark::State &state) {
    constexpr auto period = std::chrono::microseconds(200);
    constexpr int tasksPerRound = 1000;
    const int tasksBefore = maxRunningTasks.exchange(8);
    Seconds idleCpu{0}, wall{0};
    for (auto _ : state) {
        std::atomic<std::int64_t> taskNanoseconds{0};
        const auto smallTask = [&taskNanoseconds] {
            const Seconds begin = lf_cpuTime(CLOCK_THREAD_CPUTIME_ID);
            std::uint64_t sum = 0;
            for (std::uint64_t k = 0; k < 2000; ++k)
                benchmark::DoNotOptimize(sum += k * k);
            taskNanoseconds +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(lf_cpuTime(CLOCK_THREAD_CPUTIME_ID) - begin)
                    .count();
        };
        ozk::ScanTasks tasks;
        // All 8 workers started, as in a scan: 8 tasks that wait for each other, and done.
        std::latch together(8);
        for (int k = 0; k < 8; ++k)
            tasks.start(std::packaged_task<void()>([&together] { together.arrive_and_wait(); }));
        while (runningTasks.load() != 0)
            std::this_thread::yield();
        taskNanoseconds = 0;
        const Seconds processBefore = lf_cpuTime(CLOCK_PROCESS_CPUTIME_ID);
        const Seconds walkBefore = lf_cpuTime(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        for (int k = 0; k < tasksPerRound; ++k) {
            tasks.start(std::packaged_task<void()>(smallTask));
            next += period;
            std::this_thread::sleep_until(next);
        }
        const auto end = std::chrono::steady_clock::now();
        const Seconds walkCpu = lf_cpuTime(CLOCK_THREAD_CPUTIME_ID) - walkBefore;
        const Seconds workersCpu = lf_cpuTime(CLOCK_PROCESS_CPUTIME_ID) - processBefore - walkCpu;
        idleCpu += workersCpu - std::chrono::nanoseconds(taskNanoseconds.load());
        wall += end - start;
    }
    maxRunningTasks = tasksBefore;
    state.counters["idle_cpu_share"] = idleCpu / wall;
}
BENCHMARK(BM_IdleScanWorkers)->Unit(benchmark::kMillisecond)->Iterations(3);

// One 50 MB scenery file whose airport has 5,000 parking entries: the whole task (read, decode and the
// generated file), and the read of the same file alone.
struct LargeFile {
    ScanWorkFolder work;
    fs::path path = work.temp.path() / "LARGE.bgl";
    LargeFile() { writeBglFile(path, airportFile("EGLL", 5000, 50u * 1024 * 1024)); }
};

LargeFile &lf_largeFile() {
    static LargeFile file;
    return file;
}

void BM_DecodeLarge50MbFile(benchmark::State &state) {
    const LargeFile &file = lf_largeFile();
    for (auto _ : state) {
        ScanWorkFolder::emptyOutputs();
        lf_toParkingPositions(file.path, "C:\\Scenery\\LARGE.bgl");
    }
    state.counters["stands"] = 5001;
}
BENCHMARK(BM_DecodeLarge50MbFile)->Unit(benchmark::kMillisecond);

// Into fresh memory each time, as the task reads its file.
void BM_ReadLarge50MbFile(benchmark::State &state) {
    const LargeFile &file = lf_largeFile();
    for (auto _ : state) {
        std::ifstream in(file.path, std::ios::binary);
        const auto size = static_cast<std::size_t>(fs::file_size(file.path));
        const std::unique_ptr<char[]> buffer(new char[size]);
        in.read(buffer.get(), static_cast<std::streamsize>(size));
        benchmark::DoNotOptimize(buffer.get());
    }
}
BENCHMARK(BM_ReadLarge50MbFile)->Unit(benchmark::kMillisecond);

} // namespace

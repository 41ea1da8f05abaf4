// The add-on airport scan: the quick test over many small files, a whole scan against reading and writing
// the same bytes (in one folder, and over add-on folders laid out as users have them), its idle workers,
// and the decoding of one large scenery file.
#include "airports/scan/airport_scan.h"
#include "airports/scan/bgl_decoder.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/task_limit.h"
#include "liveries/dbase.h"
#include "tests/support/bgl_builder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/parking_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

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
    // The outputs of the scan before, removed as the plain pass's are: the generated folders, as the caller
    // empties them, and the off-line learning folder.
    static void emptyOutputs() {
        for (const fs::path &folder : {myOrbxFolder, myThirdpartyFolder}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        fs::remove_all(toBeLearnedOfflineFolder);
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
    for (const fs::path &folder : {myOrbxFolder, myThirdpartyFolder, outputInfoFolder, toBeLearnedOfflineFolder}) {
        if (!fs::exists(folder)) continue;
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

// One scan of the folders with 8 tasks, into outputs emptied first: its time and whether it found an
// airport, and the files it wrote, with the plain pass's folder emptied for their copies.
struct ScanRun {
    Seconds time{0};
    Seconds cpu{0}; // of the whole process
    bool found = false;
    std::vector<WrittenFile> written;
};

ScanRun lf_runScan(std::vector<std::string> folders, const fs::path &plainFolder) {
    ScanWorkFolder::emptyOutputs();
    const int tasksBefore = maxRunningTasks.exchange(8);
    const auto start = std::chrono::steady_clock::now();
    const Seconds cpuStart = lf_cpuTime(CLOCK_PROCESS_CPUTIME_ID);
    ScanRun run;
    run.found = gf_scanAddonAirports(false, folders);
    run.time = std::chrono::steady_clock::now() - start;
    run.cpu = lf_cpuTime(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    maxRunningTasks = tasksBefore;
    run.written = lf_scanOutputs();
    fs::remove_all(plainFolder);
    fs::create_directories(plainFolder);
    return run;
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
    Seconds scanTime{0}, readTime{0}, writeTime{0};
    std::string buffer;
    for (auto _ : state) {
        const ScanRun run = lf_runScan({"C:\\Scenery"}, plainFolder);
        const auto readStart = std::chrono::steady_clock::now();
        std::uintmax_t bytes = 0;
        for (const fs::path &file : files)
            bytes += lf_readWhole(file, buffer);
        const auto read = std::chrono::steady_clock::now();
        lf_writeAsTheScan(plainFolder, run.written);
        const auto wrote = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bytes);
        if (!run.found) state.SkipWithError("no airport found");
        scanTime += run.time;
        readTime += read - readStart;
        writeTime += wrote - read;
        state.SetIterationTime(run.time.count());
    }
    state.counters["read_ms"] = benchmark::Counter(readTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["write_ms"] = benchmark::Counter(writeTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = scanTime / (readTime + writeTime);
}
BENCHMARK(BM_ScanAgainstReadingAndWriting1000Files)->UseManualTime()->Unit(benchmark::kMillisecond);

// An installation as users have it: add-on folders as the simulator's scenery list names them, most with a
// scenery folder of two airport files (of 20 to 119 stands, 16 to 296 KB) among about eleven other scenery
// files, every 64th a regional pack of 24 airport files, and each with a texture folder; each folder's files
// made in a shuffled order, so that its airport files lie anywhere in its listing. A quarter of the folders
// are ORBX's, a quarter of publishers the data base knows, the rest of unknown ones. The parking archive holds
// files for two thirds of the ORBX airports (some with fewer stands than the scenery, so both a link and a
// generated file), for half of the known publishers' airports, and stock files with their history for three
// airports in four, two thirds of them rated.
struct AddonInstallation {
    ScanWorkFolder work;
    std::vector<std::string> folders;
    std::vector<fs::path> roots; // the folders' local paths
    std::vector<fs::path> sceneryFiles;
    // The archived files the scan reads a parameter of, with their sizes: each is loaded whole.
    std::vector<std::pair<fs::path, std::uintmax_t>> archiveFiles;

    explicit AddonInstallation(int airports) {
        ozk::test::DbaseTables tables = ozk::test::sampleDbase();
        for (int p = 0; p < 40; ++p)
            tables.publisherNames.push_back(fmt::format("Pub{:02}Sim", p));
        fs::create_directories(inputFolder);
        ozk::test::writeDbase(tables, dbaseXmlPath);
        gf_readDbase();
        const fs::path addons = work.temp.path() / "prefix" / "drive_c" / "Addons";
        std::mt19937 random(44);
        int airport = 0;
        for (int k = 0; airport < airports; ++k) {
            const bool pack = k % 64 == 63;
            const int publisher = pack ? 0 : k % 4;
            const std::string name = publisher == 0   ? fmt::format("ORBX\\FTX_{:04}", k)
                                     : publisher == 1 ? fmt::format("Pub{:02}Sim Airport {:04}", k % 40, k)
                                                      : fmt::format("Scenery {:04}", k);
            folders.push_back("C:\\Addons\\" + name);
            std::string local = name;
            std::replace(local.begin(), local.end(), '\\', '/');
            roots.push_back(addons / local);
            const fs::path scenery = roots.back() / "scenery";
            // Airport files as their numbers, other scenery files as -1 - their numbers, in the order made.
            std::vector<int> files;
            for (int a = 0; a < (pack ? 24 : 2) && airport < airports; ++a)
                files.push_back(airport++);
            for (int j = 0; j < 11 + (k % 7 == 0 ? 1 : 0); ++j)
                files.push_back(-1 - j);
            std::shuffle(files.begin(), files.end(), random);
            for (const int file : files) {
                if (file >= 0) {
                    addAirport(scenery, file, publisher, k);
                    continue;
                }
                const int j = -1 - file;
                std::vector<BglSection> sections;
                for (int s = 0; s <= j % 4; ++s)
                    sections.push_back(BglSection{s % 2 == 0 ? 0x25u : 0x2Bu, 0, {}, 512u + 1024u * (j % 5)});
                sceneryFiles.push_back(scenery / fmt::format("OBJ_{:02}.bgl", j));
                writeBglFile(sceneryFiles.back(), BglFileTable{56, sections});
            }
            for (int t = 0; t < 4; ++t)
                ozk::test::writeFileText(roots.back() / "texture" / fmt::format("T{}.dds", t), std::string(256, 'x'));
        }
    }

    void addAirport(const fs::path &scenery, int i, int publisher, int folder) {
        const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const std::string icao{'A', letters[i / 676 % 26], letters[i / 26 % 26], letters[i % 26]};
        const int stands = 20 + i * 37 % 100;
        sceneryFiles.push_back(scenery / ("AP_" + icao + ".bgl"));
        writeBglFile(sceneryFiles.back(), airportFile(icao, stands - 1, 16384u + 40960u * (i % 8)));
        bool generated = true;
        if (publisher == 0 && i % 3 != 0) {
            generated = i % 2 == 1;
            addArchived(archiveOrbxFolder / (icao + ".xml"), "ORBX", generated ? stands - 5 : stands + 10);
        } else if (publisher == 1 && i % 2 == 0) {
            generated = false;
            addArchived(archiveThirdpartyFolder / fmt::format("Pub{:02}Sim", folder % 40) / (icao + ".xml"),
                        fmt::format("Pub{:02}Sim", folder % 40), stands + 10);
        }
        if (i % 4 != 3) {
            const fs::path stock = archiveStockFolder / (icao + ".xml");
            ozk::test::ParkingFileTable table = ozk::test::largeParkingTable(stands, 3 * stands);
            const int quality = i % 3 == 0 ? -1 : 40;
            table.parameters = ozk::test::archiveParameters("Benchmark Field", "stock", 10, stands, quality, quality);
            ozk::test::writeParkingFile(stock, table);
            if (generated) archiveFiles.emplace_back(stock, fs::file_size(stock));
        }
    }

    void addArchived(const fs::path &path, const std::string &publisher, int stands) {
        ozk::test::ParkingFileTable table = ozk::test::largeParkingTable(stands, 2 * stands);
        table.parameters = ozk::test::archiveParameters("Benchmark Field", publisher, 10, stands);
        ozk::test::writeParkingFile(path, table);
        archiveFiles.emplace_back(path, fs::file_size(path));
    }
};

// Up to length bytes of the file into the buffer, read without the stream's own buffer.
std::uintmax_t lf_readBytes(std::ifstream &in, std::string &buffer, std::uintmax_t length) {
    buffer.resize(static_cast<std::size_t>(length));
    in.read(buffer.data(), static_cast<std::streamsize>(length));
    return static_cast<std::uintmax_t>(in.gcount());
}

// What a plain reader reads of a scenery file: its header and section table, and the whole file when the
// table lists an airport section.
std::uintmax_t lf_readSceneryFile(const fs::path &path, std::string &buffer) {
    std::ifstream in = gf_openUnbuffered(path);
    std::uintmax_t bytes = lf_readBytes(in, buffer, 56);
    if (bytes < 56) return bytes;
    std::uint32_t sections = 0;
    std::memcpy(&sections, buffer.data() + 20, 4);
    bytes += lf_readBytes(in, buffer, 20u * sections + 1);
    bool airport = false;
    for (std::uint32_t s = 0; s < sections && 20u * s + 4 <= buffer.size(); ++s) {
        std::uint32_t type = 0;
        std::memcpy(&type, buffer.data() + 20u * s, 4);
        airport = airport || type == 3;
    }
    if (airport) {
        in.clear();
        in.seekg(0, std::ios::end);
        const auto size = static_cast<std::uintmax_t>(in.tellg());
        in.seekg(static_cast<std::streamoff>(bytes));
        bytes += lf_readBytes(in, buffer, size - bytes);
    }
    return bytes;
}

// The mean times of the scan and of the plain pass at 300 airport files.
double lf_scanMsOf300Airports = 0;
double lf_plainMsOf300Airports = 0;

// The scan over the installation with 8 tasks against one thread that walks the same folders, reads what the
// scan must read (every scenery file's header and section table, the airport files whole, the archived files
// it consults) and writes the bytes the scan wrote, the way the scan writes them. ratio is
// the scan's time over the plain pass's; growth, at 3,000 airport files, the scan's time over its time at 300,
// and plain_growth the same of the plain pass, the part of the growth that the file system itself gives.
void BM_ScanOfAddonFolders(benchmark::State &state) {
    const auto airports = static_cast<int>(state.range(0));
    const AddonInstallation install(airports);
    const fs::path plainFolder = install.work.temp.path() / "plain";
    // Warm caches, as a second scan finds them: one scan first, and the written files on the disk, so that
    // writing them back does not fall into the measured scans.
    lf_runScan(install.folders, plainFolder);
    sync();
    Seconds scanTime{0}, scanCpu{0}, plainTime{0};
    std::string buffer;
    for (auto _ : state) {
        const ScanRun run = lf_runScan(install.folders, plainFolder);
        scanCpu += run.cpu;
        const auto plainStart = std::chrono::steady_clock::now();
        std::uintmax_t bytes = 0;
        for (const fs::path &root : install.roots) {
            for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
                if (entry.is_regular_file() && entry.path().extension() == ".bgl")
                    bytes += lf_readSceneryFile(entry.path(), buffer);
            }
        }
        for (const auto &[path, size] : install.archiveFiles) {
            std::ifstream in = gf_openUnbuffered(path);
            bytes += lf_readBytes(in, buffer, size);
        }
        lf_writeAsTheScan(plainFolder, run.written);
        const auto plainEnd = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bytes);
        if (!run.found) state.SkipWithError("no airport found");
        scanTime += run.time;
        plainTime += plainEnd - plainStart;
        state.SetIterationTime(run.time.count());
    }
    const double scanMs = scanTime.count() * 1000.0 / static_cast<double>(state.iterations());
    const double plainMs = plainTime.count() * 1000.0 / static_cast<double>(state.iterations());
    if (airports == 300) {
        lf_scanMsOf300Airports = scanMs;
        lf_plainMsOf300Airports = plainMs;
    }
    if (airports == 3000 && lf_scanMsOf300Airports > 0) {
        state.counters["growth"] = scanMs / lf_scanMsOf300Airports;
        state.counters["plain_growth"] = plainMs / lf_plainMsOf300Airports;
    }
    state.counters["plain_ms"] = benchmark::Counter(plainTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = scanTime / plainTime;
    state.counters["scan_cores"] = scanCpu / scanTime;
    state.counters["folders"] = static_cast<double>(install.folders.size());
    state.counters["bgl_files"] = static_cast<double>(install.sceneryFiles.size());
}

// The smaller scan, short, runs more often, so that one hiccup of a shared machine does not make the growth.
BENCHMARK(BM_ScanOfAddonFolders)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScanOfAddonFolders)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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

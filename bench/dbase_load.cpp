// Reading a data base of 100,000 and of 1,000,000 registrations (and 5,000 types) against loading and
// parsing the same file with pugixml alone: the time (ratio: read time / parse time) and the peak memory
// each takes above what the process held before (peak_ratio: the read's over pugixml's), each measured in a
// process of its own; the same with one plain airline code near the start of the records; and registration
// lookups (exact and through the dashed forms).
#include "core/folders.h"
#include "core/scrambler.h"
#include "liveries/dbase.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr int typeCount = 5000;
constexpr int lookupRegistrations = 100000;

std::string lf_type(int i) {
    return fmt::format("{}{:03}", char('A' + i / 1000), i % 1000);
}

// Distinct registrations for any count: D- and four letters, then N and the number.
std::string lf_registration(int i) {
    return i < 26 * 26 * 26 * 26 ? ozk::test::generatedRegistration(i) : fmt::format("N{}", i);
}

ozk::test::DbaseTables lf_largeDbase(int registrations) {
    ozk::test::DbaseTables t = ozk::test::sampleDbase();
    for (int i = 0; i < typeCount; ++i) {
        const std::string type = lf_type(i);
        ozk::test::addTypeOfCategory(t, type, i); // one type in six stays Light
        t.wingspans.push_back({type, 10.0 + i % 70});
    }
    for (int i = 0; i < 1000; ++i) {
        t.airlines.push_back(fmt::format("{}{}{}", char('A' + i % 26), char('A' + i / 26 % 26), char('Q' + i / 676)));
    }
    for (int i = 0; i < registrations; ++i) {
        t.registrations.push_back({lf_registration(i), t.airlines[static_cast<std::size_t>(i % 1000)],
                                   lf_type(i % typeCount), i % 7 == 0 ? "FDX" : "", i % 11 == 0});
    }
    return t;
}

// Runs the work in a child process, so that its memory is its own: what the work gave (0 for a failure),
// the time it took and the peak of the process's resident memory above where it stood when the work began
// (Linux's high-water mark, reset at the start).
struct ChildRun {
    double result = 0;
    double seconds = 0;
    double peakMegabytes = 0;
};

double lf_statusMegabytes(const char *field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::string_view(field).size(), nullptr) / 1024.0;
    }
    return 0;
}

ChildRun lf_inChild(const std::function<double()> &work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = lf_statusMegabytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        ChildRun run;
        run.result = work();
        run.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
        run.peakMegabytes = lf_statusMegabytes("VmHWM:") - before;
        const bool written = write(pipeEnds[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        std::_Exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    ChildRun run;
    if (read(pipeEnds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = {};
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return run;
}

// A working folder with the data base of that many registrations, written in a child process so that the
// benchmark's own memory stays small; with a plain airline code in the 10th record when odd.
struct DbaseFolder {
    ozk::test::TempFolder folder;

    DbaseFolder(int registrations, bool odd) {
        lf_inChild([&] {
            fs::current_path(folder.path());
            ozk::test::writeDbase(lf_largeDbase(registrations), dbaseXmlPath);
            if (odd) {
                std::string xml = ozk::test::readFileText(dbaseXmlPath);
                std::size_t at = xml.find("<db ");
                for (int k = 0; k < 10; ++k)
                    at = xml.find("<db ", at + 1);
                xml.insert(at, "<db reg=\"" + gf_encryptRegcode("PH-ODD") + "\" airl=\"FDX\"/>");
                ozk::test::writeFileText(dbaseXmlPath, xml);
            }
            return 1.0;
        });
    }
};

DbaseFolder &lf_dbaseFolder(int registrations, bool odd) {
    static std::map<std::pair<int, bool>, std::unique_ptr<DbaseFolder>> folders;
    std::unique_ptr<DbaseFolder> &folder = folders[{registrations, odd}];
    if (!folder) folder = std::make_unique<DbaseFolder>(registrations, odd);
    return *folder;
}

// Registrations, and 1 for a file with one plain airline code near the start of its records.
void BM_ReadDbase(benchmark::State &state) {
    const DbaseFolder &dbase = lf_dbaseFolder(static_cast<int>(state.range(0)), state.range(1) != 0);
    const fs::path folder = dbase.folder.path();
    Seconds readTime{0}, parseTime{0};
    double readPeak = 0, parsePeak = 0, registrations = 0;
    for (auto _ : state) {
        const ChildRun parse = lf_inChild([&] {
            fs::current_path(folder);
            pugi::xml_document doc;
            const bool parsed = bool(doc.load_file(dbaseXmlPath.c_str()));
            benchmark::DoNotOptimize(doc.first_child());
            return parsed ? 1.0 : 0.0;
        });
        const ChildRun reading = lf_inChild([&] {
            fs::current_path(folder);
            gf_readDbase();
            return static_cast<double>(dbaseRecords.size());
        });
        if (parse.result == 0 || reading.result == 0) state.SkipWithError("not read");
        registrations = reading.result;
        parseTime += Seconds(parse.seconds);
        readTime += Seconds(reading.seconds);
        parsePeak = std::max(parsePeak, parse.peakMegabytes);
        readPeak = std::max(readPeak, reading.peakMegabytes);
        state.SetIterationTime(reading.seconds);
    }
    state.counters["pugixml_ms"] = benchmark::Counter(parseTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = readTime / parseTime;
    state.counters["peak_MB"] = readPeak;
    state.counters["pugixml_peak_MB"] = parsePeak;
    state.counters["peak_ratio"] = readPeak / parsePeak;
    state.counters["registrations"] = registrations;
}
BENCHMARK(BM_ReadDbase)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The tables of the 100,000 registrations, read once in this process.
void lf_readLookupTables() {
    static const bool read = [] {
        const ozk::test::CurrentFolder current(lf_dbaseFolder(lookupRegistrations, false).folder.path());
        gf_readDbase();
        return true;
    }();
    benchmark::DoNotOptimize(read);
}

void BM_LookupRegistration(benchmark::State &state) {
    lf_readLookupTables();
    std::vector<std::string> queries;
    for (int i = 0; i < 1000; ++i) {
        std::string registration = lf_registration(i * 97 % lookupRegistrations);
        if (i % 2 == 1) {
            registration.erase(1, 1); // DABCD: found through DA-BCD, then D-ABCD
        }
        queries.push_back(registration);
    }
    std::size_t i = 0;
    benchmark::IterationCount found = 0;
    for (auto _ : state) {
        auto record = gf_lookupRegistration(queries[i++ % queries.size()]);
        found += record.has_value();
        benchmark::DoNotOptimize(record);
    }
    if (found != state.iterations()) {
        state.SkipWithError("a registration was not found");
    }
}
BENCHMARK(BM_LookupRegistration)->Unit(benchmark::kNanosecond);

} // namespace

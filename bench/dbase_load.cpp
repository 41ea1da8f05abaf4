// Reading a data base of 100,000 registrations and 5,000 types against loading and parsing the same
// file with pugixml alone in the same run (ratio: read time / parse time), its peak memory, and
// registration lookups (exact and through the dashed forms).
#include "core/folders.h"
#include "liveries/dbase.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int typeCount = 5000;
constexpr int registrationCount = 100000;

std::string lf_type(int i) {
    return fmt::format("{}{:03}", char('A' + i / 1000), i % 1000);
}

ozk::test::DbaseTables lf_largeDbase() {
    ozk::test::DbaseTables t = ozk::test::sampleDbase();
    for (int i = 0; i < typeCount; ++i) {
        const std::string type = lf_type(i);
        ozk::test::addTypeOfCategory(t, type, i); // one type in six stays Light
        t.wingspans.push_back({type, 10.0 + i % 70});
    }
    for (int i = 0; i < 1000; ++i) {
        t.airlines.push_back(fmt::format("{}{}{}", char('A' + i % 26), char('A' + i / 26 % 26), char('Q' + i / 676)));
    }
    for (int i = 0; i < registrationCount; ++i) {
        t.registrations.push_back({ozk::test::generatedRegistration(i), t.airlines[static_cast<std::size_t>(i % 1000)],
                                   lf_type(i % typeCount), i % 7 == 0 ? "FDX" : "", i % 11 == 0});
    }
    return t;
}

// The file is generated in a child process, so that the benchmark's peak memory is the reading alone.
struct Fixture {
    ozk::test::TempFolder folder;
    std::unique_ptr<ozk::test::CurrentFolder> current;

    Fixture() {
        current = std::make_unique<ozk::test::CurrentFolder>(folder.path());
        if (const pid_t child = fork(); child == 0) {
            ozk::test::writeDbase(lf_largeDbase(), dbaseXmlPath);
            std::_Exit(0);
        } else {
            int status = 0;
            waitpid(child, &status, 0);
        }
        gf_readDbase();
    }
};

Fixture &lf_fixture() {
    static Fixture fixture;
    return fixture;
}

double lf_peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

using Seconds = std::chrono::duration<double>;

void lf_emptyTables() {
    for (auto *set : {&knownTypes, &largeTypes, &heavyTypes, &buzjetTypes, &rotorcraftTypes, &highPerformanceTypes,
                      &icaoAirlines}) {
        *set = {};
    }
    similarTypeGroups = {};
    publisherGroups = {};
    halfSpanByType = {};
    dbaseRecords = {};
}

void BM_ReadDbase(benchmark::State &state) {
    lf_fixture();
    Seconds readTime{0};
    Seconds parseTime{0};
    for (auto _ : state) {
        // The program reads into empty tables, once per process: the tables of the previous round are
        // freed before the clock starts.
        lf_emptyTables();
        const auto start = std::chrono::steady_clock::now();
        {
            pugi::xml_document doc;
            if (!doc.load_file(dbaseXmlPath.c_str())) state.SkipWithError("not parsed");
            benchmark::DoNotOptimize(doc.first_child());
        }
        const auto parsed = std::chrono::steady_clock::now();
        gf_readDbase();
        const auto read = std::chrono::steady_clock::now();
        parseTime += parsed - start;
        readTime += read - parsed;
        state.SetIterationTime(Seconds(read - parsed).count());
    }
    state.counters["pugixml_ms"] = benchmark::Counter(parseTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = readTime / parseTime;
    state.counters["registrations"] = static_cast<double>(dbaseRecords.size());
    state.counters["types"] = static_cast<double>(knownTypes.size());
    state.counters["peak_MB"] = lf_peakMegabytes();
}
BENCHMARK(BM_ReadDbase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LookupRegistration(benchmark::State &state) {
    lf_fixture();
    std::vector<std::string> queries;
    for (int i = 0; i < 1000; ++i) {
        std::string registration = ozk::test::generatedRegistration(i * 97 % registrationCount);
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

// The livery tables built from 50,000 liveries; the registration codes of 30,000 AIG entries bound to
// 30,000 liveries; 100,000 live matches over a 50,000-livery index, their mean, longest and 99.9th
// percentile time, against the longest pause the machine itself gives the thread in as long a time.
#include "liveries/livery_index.h"
#include "core/folders.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/livery_data.h"
#include "liveries/matcher.h"
#include "liveries/regcodes.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int typeCount = 600;
constexpr int airlineCount = 1000;
constexpr int registrationCount = 20000;

std::string lf_type(int i) {
    return fmt::format("T{:03}", i % typeCount);
}

std::string lf_airline(int i) {
    const int a = i % airlineCount;
    return fmt::format("{}{}{}", char('A' + a % 26), char('A' + a / 26 % 26), char('A' + a / 676));
}

// Types of every category, similar groups of three, airlines and registrations with operators.
ozk::test::DbaseTables lf_dbase() {
    ozk::test::DbaseTables t = ozk::test::sampleDbase();
    for (int i = 0; i < typeCount; ++i) {
        const std::string type = lf_type(i);
        ozk::test::addTypeOfCategory(t, type, i);
        if (i % 3 == 0 && i + 2 < typeCount) {
            t.similarTypeGroups.push_back({type, lf_type(i + 1), lf_type(i + 2)});
        }
    }
    for (int i = 0; i < airlineCount; ++i) {
        t.airlines.push_back(lf_airline(i));
    }
    for (int i = 0; i < registrationCount; ++i) {
        t.registrations.push_back({ozk::test::generatedRegistration(i), lf_airline(i * 13), lf_type(i),
                                   i % 5 == 0 ? lf_airline(i * 17) : "", i % 11 == 0});
    }
    return t;
}

// Sorted as the scan leaves it; one livery in three carries a registration, one in nine is cargo, one
// type in four has a generic livery.
std::vector<ozk::LiveryData> lf_liveries(int count) {
    std::vector<ozk::LiveryData> liveries;
    for (int i = 0; i < count; ++i) {
        const bool generic = i % 50 == 0;
        liveries.push_back({generic ? "ZZZ" : lf_airline(i * 7), lf_type(generic ? i / 50 % typeCount / 4 * 4 : i),
                            fmt::format("AI livery title number {} of a big pack", i),
                            i % 3 == 0 ? ozk::test::generatedRegistration(i) : "", 4, i % 9 == 0});
    }
    std::stable_sort(liveries.begin(), liveries.end());
    return liveries;
}

struct Fixture {
    ozk::test::TempFolder folder;
    std::unique_ptr<ozk::test::CurrentFolder> current;

    Fixture() {
        current = std::make_unique<ozk::test::CurrentFolder>(folder.path());
        ozk::test::writeDbase(lf_dbase(), dbaseXmlPath);
        gf_readDbase();
        LOG.set(false);
    }
};

Fixture &lf_fixture() {
    static Fixture fixture;
    return fixture;
}

void BM_ProcessScannedLiveries(benchmark::State &state) {
    lf_fixture();
    const auto liveries = lf_liveries(50000);
    for (auto _ : state) {
        state.PauseTiming();
        scannedLiveries = liveries;
        state.ResumeTiming();
        lf_processScannedLiveries();
    }
    state.counters["airlines"] = static_cast<double>(liveryIndex.size());
    state.counters["regcodes"] = static_cast<double>(regcodeTitles.size());
}
BENCHMARK(BM_ProcessScannedLiveries)->Unit(benchmark::kMillisecond);

// The whole processing of 30,000 liveries with an AIG file of 30,000 entries (one in ten special).
void BM_AigRegcodes(benchmark::State &state) {
    lf_fixture();
    const auto liveries = lf_liveries(30000);
    pugi::xml_document doc;
    auto root = doc.append_child("AIG-regcodes");
    for (int i = 0; i < 30000; ++i) {
        auto entry = root.append_child("livery");
        entry.append_attribute("title") = fmt::format("AI livery title number {} of a big pack", i * 7 % 30000).c_str();
        entry.append_attribute("reg") = fmt::format("N{}AG,N{}AH", i, i).c_str();
        if (i % 10 == 0) {
            entry.append_attribute("special") = "1";
        }
    }
    std::filesystem::create_directories(regcodesAigFolder);
    doc.save_file(aigRegcodesPath.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        scannedLiveries = liveries;
        state.ResumeTiming();
        lf_processScannedLiveries();
    }
    std::filesystem::remove(aigRegcodesPath);
    if (regcodeTitles.size() < 60000) {
        state.SkipWithError("registration codes not bound");
    }
    state.counters["regcodes"] = static_cast<double>(regcodeTitles.size());
    state.counters["reserved"] = static_cast<double>(reservedTitles.size());
}
BENCHMARK(BM_AigRegcodes)->Unit(benchmark::kMillisecond);

// The longest gap between two clock readings of a thread that does nothing else for the given time:
// what the machine (interrupts, other processes) adds to any single match.
double lf_longestPauseUs(std::chrono::steady_clock::duration length) {
    std::chrono::steady_clock::duration longest{0};
    const auto start = std::chrono::steady_clock::now();
    for (auto previous = start, now = start; now - start < length; previous = now) {
        now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - previous);
    }
    return std::chrono::duration<double, std::micro>(longest).count();
}

// Aircraft that end at every step of the cascade: known registrations, airlines with and without
// liveries of their type, unknown airlines of small and large types.
void BM_MatchLiveTraffic(benchmark::State &state) {
    lf_fixture();
    scannedLiveries = lf_liveries(50000);
    lf_processScannedLiveries();
    std::vector<ozk::AiAircraft> aircraft;
    for (int i = 0; i < 1000; ++i) {
        ozk::AircraftIdentity identity;
        identity.airline = i % 7 == 0 ? "XYZ" : lf_airline(i * 31);
        identity.type = lf_type(i * 11);
        identity.callsign = fmt::format("{}{}", identity.airline, i);
        identity.registration = i % 4 == 0 ? ozk::test::generatedRegistration(i * 3) : "";
        ozk::AiAircraft a(identity);
        a.category = gf_sizeCategory(identity.type);
        a.cargoOperator = i % 9 == 0;
        aircraft.push_back(std::move(a));
    }
    constexpr std::size_t matches = 100000;
    std::vector<double> micros(matches);
    std::int64_t found = 0;
    double idleLongestUs = 0;
    for (auto _ : state) {
        const auto first = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < matches; ++i) {
            ozk::AiAircraft &a = aircraft[i % aircraft.size()];
            a.liveryTitle = {};
            const auto start = std::chrono::steady_clock::now();
            found += gf_matchLiveTrafficLivery(a);
            micros[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        state.PauseTiming();
        idleLongestUs = lf_longestPauseUs(std::chrono::steady_clock::now() - first);
        state.ResumeTiming();
    }
    state.counters["mean_us"] = std::accumulate(micros.begin(), micros.end(), 0.0) / static_cast<double>(matches);
    std::sort(micros.begin(), micros.end());
    state.counters["longest_us"] = micros.back();
    state.counters["p999_us"] = micros[matches - matches / 1000];
    state.counters["idle_longest_us"] = idleLongestUs;
    state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(matches);
}
BENCHMARK(BM_MatchLiveTraffic)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

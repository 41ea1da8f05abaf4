// Unscrambling the codes of a data base: 100,000 registrations, airlines and types per iteration.
#include "core/scrambler.h"
#include "tests/support/scrambler_encode.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

// Builds 100,000 scrambled codes before the clock starts, split by i % 3 into registrations,
// airlines and types, then times one decoding pass over the three lists per iteration.
// DoNotOptimize keeps each result alive, since nothing else reads it.
void BM_Decode100k(benchmark::State &state) {
    std::vector<std::string> registrations, airlines, types;
    for (int i = 0; i < 100000; ++i) {
        const int kind = i % 3;
        if (kind == 0) {
            registrations.push_back(gf_encryptRegcode(fmt::format("N{}{}", 100 + i % 900, char('A' + i % 26))));
        } else if (kind == 1) {
            // The index is written as three base-26 digits, lowest first: i = 703 is 1 + 1 * 26 +
            // 1 * 676 and gives "BBB".
            airlines.push_back(ozk::test::encryptAirline(
                fmt::format("{}{}{}", char('A' + i % 26), char('A' + i / 26 % 26), char('A' + i / 676 % 26))));
        } else {
            types.push_back(ozk::test::encryptType(fmt::format("B7{}{}", i % 10, char('A' + i % 26))));
        }
    }
    for (auto _ : state) {
        for (const auto &code : registrations) {
            benchmark::DoNotOptimize(gf_decryptRegcode(code));
        }
        for (const auto &code : airlines) {
            benchmark::DoNotOptimize(gf_decryptAirline(code));
        }
        for (const auto &code : types) {
            benchmark::DoNotOptimize(gf_decryptType(code));
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Decode100k)->Unit(benchmark::kMillisecond);

} // namespace

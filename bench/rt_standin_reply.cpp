// The stand-in traffic service's live traffic over a dense scenario: as many flights as the argument, each
// on a track of 60 points. The time of one reply's data with every flight inside the query box, with clean
// reports and with noisy ones (each flight's reports made before the timing), and of one whole reply over
// HTTP as the traffic reader asks for it, over a world of which the query box around Schiphol holds about a
// tenth.
#include "standins/traffic_service/rt_server.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fmt/format.h>

#include <string>

namespace {

using namespace ozk::rtstandin;

constexpr double lat0 = 52.3086;
constexpr double lon0 = 4.7639;

// The flights on a grid of the width in metres around Schiphol.
RtOptions lf_denseWorld(int count, double widthM) {
    const double rowM = widthM / 80;
    const double columnM = widthM / (count / 80 + 1);
    RtOptions options;
    options.scenario.parked.clear();
    options.scenario.flights.clear();
    for (int k = 0; k < count; ++k)
        options.scenario.flights.push_back(gf_makeFlight(
            fmt::format("{:06x}", 0x400000 + k), fmt::format("KLM{}", k), "B738", "", "AMS", "LHR", "A3",
            PathBuilder(lat0, lon0, 0, -widthM / 2 + (k % 80) * rowM, -widthM / 2 + (k / 80) * columnM, 3000 + 10 * k)
                .move(600, (k * 37) % 360, 250, 250, 0)));
    return options;
}

void BM_LiveData(benchmark::State &state) {
    RtOptions options = lf_denseWorld(static_cast<int>(state.range(0)), 40000);
    options.scenario.start = 1700000000;
    if (state.range(1) != 0) options.scenario.noise.emplace().seed = 55;
    const RtServer server(options);
    double epoch = options.scenario.start + 60;
    benchmark::DoNotOptimize(server.liveData(epoch, 53, 51.5, 4, 5.5));
    for (auto _ : state) {
        Json data = server.liveData(epoch, 53, 51.5, 4, 5.5);
        benchmark::DoNotOptimize(data);
        epoch += 2;
    }
}
BENCHMARK(BM_LiveData)
    ->ArgNames({"flights", "noisy"})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({3700, 0})
    ->Args({3700, 1})
    ->Unit(benchmark::kMillisecond);

void BM_LiveReplyOverHttp(benchmark::State &state) {
    const RtServer server(lf_denseWorld(static_cast<int>(state.range(0)), 160000));
    httplib::Client client(server.baseUrl());
    const auto signIn = client.Post("/v4/auth", "license=bench", "application/x-www-form-urlencoded");
    const std::string guid = signIn ? Json::parse(signIn->body).value("GUID", "") : "";
    const std::string query =
        fmt::format("GUID={}&querytype=locationtraffic&top=52.53&bottom=52.08&left=4.4&right=5.1&toffset=0", guid);
    std::size_t bytes = 0;
    std::size_t aircraft = 0;
    for (auto _ : state) {
        const auto reply = client.Post("/v4/traffic", query, "application/x-www-form-urlencoded");
        if (!reply || reply->status != 200) {
            state.SkipWithError("no reply");
            break;
        }
        bytes = reply->body.size();
    }
    const auto last = client.Post("/v4/traffic", query, "application/x-www-form-urlencoded");
    if (last) aircraft = Json::parse(last->body).value("full_count", std::size_t{0});
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["aircraft"] = static_cast<double>(aircraft);
}
BENCHMARK(BM_LiveReplyOverHttp)->Arg(1000)->Arg(3700)->Unit(benchmark::kMillisecond);

} // namespace

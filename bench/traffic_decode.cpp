// Decoding traffic replies the way the traffic reader does: the reply checked and parsed, every entry
// moved out of it and decoded through every filter. A live reply of as many aircraft as the argument
// against parsing the same bytes into a plain nlohmann::json in the same run (ratio: decode time / parse
// time), a reply of one wide object followed by many small ones parsed against the same, and a buffered
// reply of five snapshots of 300.
#include "airports/airports_list.h"
#include "core/settings.h"
#include "traffic_service/traffic_reader.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <string>

namespace {

using ozk::Json;
using Seconds = std::chrono::duration<double>;

// Aircraft spread over 30 nm around the reference position, half of them with a true heading.
Json lf_snapshot(int count, double time) {
    Json data = Json::object();
    for (int k = 0; k < count; ++k) {
        const std::string hex = fmt::format("{:06x}", 0x400000 + k);
        data[hex] = Json::array({hex,
                                 52.0 + (k % 50) * 0.008,
                                 4.5 + (k / 50 % 100) * 0.005,
                                 90.0,
                                 3000 + 100 * (k % 400),
                                 250.0,
                                 "1000",
                                 "",
                                 "B738",
                                 fmt::format("PH-{:03}", k),
                                 time + 0.1 * (k % 20),
                                 "AMS",
                                 "LHR",
                                 fmt::format("KLM{}", k),
                                 0,
                                 500.0,
                                 "",
                                 k % 2 ? "X_adsb_icao" : "X_mlat",
                                 3000,
                                 0,
                                 300.0,
                                 0,
                                 0,
                                 2.0,
                                 0,
                                 91.0,
                                 0,
                                 0,
                                 "A3"});
    }
    return data;
}

void lf_prepare() {
    trafficReader.referencePosition = {52.2, 4.75};
    lateralRangeNm = 100;
    std::lock_guard lock(parkAirportMutex);
    parkAirport = {"EHAM", "AMS", 52.3086, 4.7639, -11};
}

// Times the work on the reply text against parsing the same bytes into a plain nlohmann::json in the
// same run: the counters give the plain parse's time and the ratio of the two.
template <class Work> void lf_againstPlainParse(benchmark::State &state, const std::string &text, Work work) {
    Seconds workTime{0};
    Seconds parseTime{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            const nlohmann::json bare = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(bare.size());
        }
        const auto parsed = std::chrono::steady_clock::now();
        work();
        const auto done = std::chrono::steady_clock::now();
        parseTime += parsed - start;
        workTime += done - parsed;
        state.SetIterationTime(Seconds(done - parsed).count());
    }
    state.counters["json_ms"] = benchmark::Counter(parseTime.count() * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = workTime / parseTime;
}

void BM_LiveReply(benchmark::State &state) {
    lf_prepare();
    const auto count = static_cast<std::size_t>(state.range(0));
    Json reply = Json::object();
    reply["status"] = 200;
    reply["data"] = lf_snapshot(static_cast<int>(count), 1700000000.0);
    const std::string text = reply.dump();
    lf_againstPlainParse(state, text, [&] {
        {
            // The reply is freed inside the timing, as the plain parse's value is.
            Json decoded = gf_parseReply(text);
            gf_decodeTrafficData(std::move(decoded["data"]), false);
        }
        benchmark::DoNotOptimize(trafficReader.liveRecords.data());
        if (trafficReader.liveRecords.size() != count) state.SkipWithError("not every entry was kept");
        trafficReader.liveRecords.clear();
    });
}
BENCHMARK(BM_LiveReply)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A well-formed reply of about 1.2 MB: one object of 50,000 members, then 100,000 objects of one member.
void BM_WideThenManyReply(benchmark::State &state) {
    std::string text = R"({"status":200,"wide":{)";
    for (int k = 0; k < 50000; ++k)
        text += fmt::format(R"({}"k{}":{})", k == 0 ? "" : ",", k, k);
    text += R"(},"many":[)";
    for (int k = 0; k < 100000; ++k)
        text += fmt::format(R"({}{{"a":{}}})", k == 0 ? "" : ",", k % 10);
    text += "]}";
    lf_againstPlainParse(state, text, [&] {
        const Json parsed = gf_parseReply(text);
        benchmark::DoNotOptimize(parsed.size());
    });
}
BENCHMARK(BM_WideThenManyReply)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BufferedReply5x300(benchmark::State &state) {
    lf_prepare();
    Json reply = Json::object();
    reply["status"] = 200;
    for (int k = 4; k >= 0; --k)
        reply["data"][fmt::format("buffer_{}", k)] = lf_snapshot(300, 1700000000.0 - 6 * (k + 1));
    const std::string text = reply.dump();
    for (auto _ : state) {
        Json parsed = gf_parseReply(text);
        for (int k = 4; k >= 0; --k) {
            gf_decodeTrafficData(std::move(parsed["data"][fmt::format("buffer_{}", k)]), true);
            benchmark::DoNotOptimize(trafficReader.liveRecords.data());
            trafficReader.liveRecords.clear();
        }
    }
}
BENCHMARK(BM_BufferedReply5x300)->Unit(benchmark::kMillisecond);

} // namespace

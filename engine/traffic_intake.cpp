#include "engine/traffic_intake.h"

#include "traffic_service/traffic_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::atomic<std::int32_t> engineTickCount{0};

std::mutex trafficBufferMutex;
std::vector<ozk::TrafficRecord> trafficBuffer;
std::vector<ozk::TrafficRecord> trafficIntakeQueue;
std::int64_t trafficFeedTicks = 0;
std::int64_t trafficFeedRemaining = 0;
bool trafficFeedDouble = false;
bool readerFlightRunning = false;

std::atomic<std::int32_t> qnhHpa{1013};

std::set<std::string> seenLiveCallsigns;
std::set<std::uint32_t> seenLiveKeys;

namespace {

// 100 x delay + now + 10 x trunc(10 x offset), held within the tick range: a time stamp far from the
// batch's median must not wrap the tick around.
std::int32_t lf_dueTick(std::int32_t now, int delaySeconds, double offsetSeconds) {
    const double tenths = std::trunc(10.0 * offsetSeconds);
    const double due = 100.0 * delaySeconds + static_cast<double>(now) + 10.0 * tenths;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(due, lowest, highest));
}

} // namespace

void gf_intakeTrafficBatch(std::vector<ozk::TrafficRecord> &batch, int delaySeconds) {
    if (batch.empty()) {
        trafficReader.latestEpoch = 0;
        return;
    }
    std::vector<double> times;
    times.reserve(batch.size());
    for (const ozk::TrafficRecord &record : batch)
        times.push_back(record.timestamp);
    const std::size_t middle = times.size() / 2;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(middle), times.end());
    const double median = times[middle];
    const std::int32_t now = engineTickCount.load();
    for (ozk::TrafficRecord &record : batch)
        record.point.dueTick = lf_dueTick(now, delaySeconds, record.timestamp - median);
    {
        std::lock_guard lock(trafficBufferMutex);
        if (delaySeconds == 0) {
            if (readerFlightRunning && trafficBuffer.empty()) trafficBuffer = batch;
        } else {
            trafficIntakeQueue.insert(trafficIntakeQueue.end(), batch.begin(), batch.end());
        }
    }
    batch.clear();
}

void gf_setReaderFlightRunning(bool running) {
    std::lock_guard lock(trafficBufferMutex);
    readerFlightRunning = running;
}

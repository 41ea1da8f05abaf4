#include "engine/traffic_intake.h"

#include "traffic_service/traffic_reader.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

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

// A time stamp farther than this from its reply's time belongs to no replay of that reply.
constexpr double farFromReplySeconds = 600;

// The element at index n/2 of the times sorted (the upper middle for an even n).
double lf_median(std::vector<double> times) {
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

// A time stamp read as 0 (the reply gave it as an integer) is no time at all.
bool lf_hasTime(const ozk::TrafficRecord &record) {
    return record.timestamp != 0;
}

// 100 x delay + now + 10 x trunc(10 x offset); none when it lies outside the range of a due tick.
std::optional<std::int32_t> lf_dueTick(std::int32_t now, int delaySeconds, double offsetSeconds) {
    const double tenths = std::trunc(10.0 * offsetSeconds);
    const double due = 100.0 * delaySeconds + static_cast<double>(now) + 10.0 * tenths;
    if (!(due >= std::numeric_limits<std::int32_t>::min() && due <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(due);
}

} // namespace

void gf_intakeTrafficBatch(std::vector<ozk::TrafficRecord> &batch, int delaySeconds) {
    if (batch.empty()) {
        trafficReader.latestEpoch = 0;
        return;
    }
    // The reply's time is the median of the stamps it gave; stamps without a time or far from it are
    // left out of the median the due ticks are spread from, and their records are not taken: their due
    // ticks would hold back every later report of the aircraft.
    std::vector<double> times;
    times.reserve(batch.size());
    for (const ozk::TrafficRecord &record : batch)
        if (lf_hasTime(record)) times.push_back(record.timestamp);
    std::vector<ozk::TrafficRecord> taken;
    if (!times.empty()) {
        const double replyTime = lf_median(times);
        const auto far = [replyTime](double t) { return std::abs(t - replyTime) > farFromReplySeconds; };
        std::erase_if(times, far);
        const double median = lf_median(times);
        const std::int32_t now = engineTickCount.load();
        taken.reserve(batch.size());
        for (ozk::TrafficRecord &record : batch) {
            if (!lf_hasTime(record) || far(record.timestamp)) continue;
            const std::optional<std::int32_t> due = lf_dueTick(now, delaySeconds, record.timestamp - median);
            if (!due) continue;
            record.point.dueTick = *due;
            taken.push_back(std::move(record));
        }
    }
    batch.clear();
    std::lock_guard lock(trafficBufferMutex);
    if (delaySeconds == 0) {
        if (readerFlightRunning && trafficBuffer.empty()) trafficBuffer = std::move(taken);
    } else {
        trafficIntakeQueue.insert(trafficIntakeQueue.end(), std::make_move_iterator(taken.begin()),
                                  std::make_move_iterator(taken.end()));
    }
}

void gf_setReaderFlightRunning(bool running) {
    std::lock_guard lock(trafficBufferMutex);
    readerFlightRunning = running;
}

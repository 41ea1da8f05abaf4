#include "engine/traffic_intake.h"

#include "platform/clock.h"
#include "traffic_service/traffic_reader.h"

#include <algorithm>
#include <chrono>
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

// A stamp later than the service's time by more than this had not been reported when the reply was made.
constexpr double aheadOfServiceSeconds = 5;
// A stamp farther behind the service's time than this belongs to no replay of the reply.
constexpr double behindServiceSeconds = 600;

// The element at index n/2 of the times sorted (the upper middle for an even n).
double lf_median(std::vector<double> times) {
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

// The service's time now: its stamps are UTC, shifted back by the time offset the requests ask for.
double lf_serviceTime() {
    const double now = std::chrono::duration<double>(gf_systemNow().time_since_epoch()).count();
    return now - 60.0 * trafficReader.timeOffsetMin.load();
}

// The record's time as the service's clock allows it: none for a stamp read as 0 (the reply gave it as an
// integer), ahead of the service's time or far behind it; a stamp a little ahead counts as the service's
// time, so that no report moves its aircraft's last time past it.
std::optional<double> lf_soundTime(double timestamp, double serviceTime) {
    if (timestamp == 0 || timestamp > serviceTime + aheadOfServiceSeconds ||
        timestamp < serviceTime - behindServiceSeconds)
        return std::nullopt;
    return std::min(timestamp, serviceTime);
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
    // Stamps are judged against the service's clock, which no stamp of the reply makes: a spoiled stamp
    // would hold back every later report of its aircraft. Spoiled records are not taken and stay out of
    // the median the due ticks are spread from.
    const double serviceTime = lf_serviceTime();
    std::vector<double> times;
    times.reserve(batch.size());
    for (ozk::TrafficRecord &record : batch) {
        record.timestamp = lf_soundTime(record.timestamp, serviceTime).value_or(0);
        if (record.timestamp != 0) times.push_back(record.timestamp);
    }
    std::vector<ozk::TrafficRecord> taken;
    if (!times.empty()) {
        const double median = lf_median(times);
        const std::int32_t now = engineTickCount.load();
        taken.reserve(times.size());
        for (ozk::TrafficRecord &record : batch) {
            if (record.timestamp == 0) continue;
            const std::optional<std::int32_t> due = lf_dueTick(now, delaySeconds, record.timestamp - median);
            if (!due) continue;
            record.point.dueTick = *due;
            taken.push_back(std::move(record));
        }
    }
    batch.clear();
    // The program clock follows the traffic's time by the stamps taken only.
    if (!taken.empty()) trafficReader.latestEpoch = taken.back().timestamp;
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

#include "run_state/traffic_handover.h"

#include "core/helpers.h"
#include "core/program_clock.h"
#include "run_state/replay_clock.h"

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

// A stamp farther behind the service's time than this belongs to no replay of the reply.
constexpr double behindServiceSeconds = 600;

// The reader's thread only.
ozk::ReplayClock replayClock;

// A stamp read as 0 (the reply gave it as an integer), past the service's time or far behind it is
// spoiled: the service had not made it when it made the reply, or it belongs to no replay of it.
bool lf_isSoundTime(double timestamp, double serviceTime) {
    return timestamp != 0 && timestamp <= serviceTime + dataEpochStepSeconds &&
           timestamp >= serviceTime - behindServiceSeconds;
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

std::size_t gf_intakeTrafficBatch(std::vector<ozk::TrafficRecord> &batch, int delaySeconds, double serviceTime) {
    if (batch.empty()) {
        latestTrafficEpoch = 0;
        replayClock.reset();
        return 0;
    }
    // A spoiled stamp would hold back every later report of its aircraft: spoiled records are not taken and
    // stay out of the median the due ticks are spread from.
    std::vector<double> times;
    times.reserve(batch.size());
    for (const ozk::TrafficRecord &record : batch)
        if (lf_isSoundTime(record.timestamp, serviceTime)) times.push_back(record.timestamp);
    std::vector<ozk::TrafficRecord> taken;
    if (!times.empty()) {
        taken.reserve(times.size());
        const double median = gf_median(std::move(times));
        const std::int32_t now = engineTickCount.load();
        // The clock keeps the service's time due now: the buffers of one reply, taken at once 6 s apart
        // with delays 6 s apart, stand on it as the live replies do.
        const double spreadFrom = replayClock.spreadFrom(median - delaySeconds, now / 100.0) + delaySeconds;
        for (ozk::TrafficRecord &record : batch) {
            if (!lf_isSoundTime(record.timestamp, serviceTime)) continue;
            const std::optional<std::int32_t> due = lf_dueTick(now, delaySeconds, record.timestamp - spreadFrom);
            if (!due) continue;
            record.point.dueTick = *due;
            record.ageOverMedian = median - record.timestamp;
            taken.push_back(std::move(record));
        }
    }
    batch.clear();
    const std::size_t count = taken.size();
    // The program clock follows the traffic's time by the stamps taken only.
    if (count != 0) latestTrafficEpoch = taken.back().timestamp;
    std::lock_guard lock(trafficBufferMutex);
    if (delaySeconds == 0) {
        if (readerFlightRunning && trafficBuffer.empty()) trafficBuffer = std::move(taken);
    } else {
        trafficIntakeQueue.insert(trafficIntakeQueue.end(), std::make_move_iterator(taken.begin()),
                                  std::make_move_iterator(taken.end()));
    }
    return count;
}

void gf_setReaderFlightRunning(bool running) {
    std::lock_guard lock(trafficBufferMutex);
    readerFlightRunning = running;
}

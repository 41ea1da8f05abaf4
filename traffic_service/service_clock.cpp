#include "traffic_service/service_clock.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "platform/clock.h"
#include "run_state/traffic_handover.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <string>

namespace {

// How many recent replies the kept offset is the median of.
constexpr std::size_t offsetReplies = 5;
// A reply's "dataepoch" this close to the kept offset is its own measure of the service's time: the
// replies differ by the whole seconds of their "dataepoch" and by their time on the way.
constexpr double agreeSeconds = 2;
// A machine's clock farther than this from the service's is logged, once the kept offset stands on this
// many replies.
constexpr double clockOffLogSeconds = 60;
constexpr std::size_t clockOffLogReplies = 3;
// The service counts 32-bit seconds: a "dataepoch" beyond them is spoiled.
constexpr std::int64_t latestDataEpoch = 0xFFFFFFFFLL;
// The allowance for the service's lag: the middle of a reply's stamps lies at most this far behind the
// service's time, so its newest records are sound, while a stamp farther ahead of the others is not.
constexpr double serviceLagSeconds = 60;

// Guards recentOffsets, offsetsByDataEpoch and clockOffLogged, and is held around each change of the kept
// offset.
std::mutex serviceClockMutex;
// Of the recent replies: the service's time less the machine's steady clock, in seconds; measured by their
// "dataepoch", or while no reply has given one, by the newest sound stamp of the live replies.
std::deque<double> recentOffsets;
bool offsetsByDataEpoch = false;
bool clockOffLogged = false;

double lf_steadyNowSeconds() {
    return gf_steadySeconds(gf_steadyNow());
}

// Under serviceClockMutex: the offset of one reply joins the recent ones (the first measured by
// "dataepoch" replaces those of the stamps) and their median becomes the kept offset, which is returned.
// The line of a machine's clock far off is given once per run.
double lf_addOffset(double offset, bool byDataEpoch, std::string &clockOff) {
    if (byDataEpoch && !offsetsByDataEpoch) {
        recentOffsets.clear();
        offsetsByDataEpoch = true;
    }
    recentOffsets.push_back(offset);
    if (recentOffsets.size() > offsetReplies) recentOffsets.pop_front();
    const double kept = gf_median({recentOffsets.begin(), recentOffsets.end()});
    gf_keepServiceOffset(kept);
    if (!clockOffLogged && recentOffsets.size() >= clockOffLogReplies) {
        // The service's time less the machine's wall clock, now.
        const double behind = kept + lf_steadyNowSeconds() - gf_epochSeconds(gf_systemNow());
        if (std::abs(behind) > clockOffLogSeconds) {
            clockOffLogged = true;
            clockOff = fmt::format("The PC clock is {:.0F} seconds {} the traffic service's time", std::abs(behind),
                                   behind > 0 ? "behind" : "ahead of");
        }
    }
    return kept;
}

} // namespace

std::optional<double> gf_replyServiceTime(const ozk::Json &reply, std::int32_t timeOffsetMin) {
    const double steady = lf_steadyNowSeconds();
    const double shift = 60.0 * timeOffsetMin;
    const std::optional<std::int64_t> epoch = gf_integerMember(reply, "dataepoch");
    std::string clockOff;
    std::optional<double> serviceTime;
    {
        std::lock_guard lock(serviceClockMutex);
        if (epoch && *epoch > 0 && *epoch <= latestDataEpoch) {
            const double offset = static_cast<double>(*epoch) + shift - steady;
            const double kept = lf_addOffset(offset, true, clockOff);
            serviceTime = std::abs(offset - kept) <= agreeSeconds ? static_cast<double>(*epoch) : steady + kept - shift;
        } else if (offsetsByDataEpoch) {
            serviceTime = steady + *gf_keptServiceOffset() - shift;
        }
    }
    if (!clockOff.empty()) gf_logMarked(clockOff);
    return serviceTime;
}

double gf_ownStampsTime(const std::vector<ozk::TrafficRecord> &batch) {
    std::vector<double> stamps;
    stamps.reserve(batch.size());
    for (const ozk::TrafficRecord &record : batch)
        if (record.timestamp > 0) stamps.push_back(record.timestamp);
    if (stamps.empty()) return std::numeric_limits<double>::quiet_NaN();
    return gf_median(std::move(stamps)) + serviceLagSeconds;
}

double gf_liveStampsTime(const std::vector<ozk::TrafficRecord> &batch, std::int32_t timeOffsetMin) {
    const double judgedOn = gf_ownStampsTime(batch);
    if (std::isnan(judgedOn)) return judgedOn;
    // The newest stamp not past the time judged on is sound and at or before the service's time: the days
    // left and the program clock counted on it never run ahead of the service's.
    double newest = 0;
    for (const ozk::TrafficRecord &record : batch)
        if (record.timestamp <= judgedOn + dataEpochStepSeconds) newest = std::max(newest, record.timestamp);
    const double offset = newest + 60.0 * timeOffsetMin - lf_steadyNowSeconds();
    std::string clockOff;
    {
        std::lock_guard lock(serviceClockMutex);
        if (!offsetsByDataEpoch) lf_addOffset(offset, false, clockOff);
    }
    if (!clockOff.empty()) gf_logMarked(clockOff);
    return judgedOn;
}

void gf_resetServiceClock() {
    std::lock_guard lock(serviceClockMutex);
    recentOffsets.clear();
    offsetsByDataEpoch = false;
    gf_keepServiceOffset(std::nullopt);
    clockOffLogged = false;
}

#include "traffic_service/service_clock.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/program_clock.h"

#include <fmt/format.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace {

// How many recent replies the kept offset is the median of: a step of the machine's clock is followed at
// the third reply that sees it.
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

// Guards recentOffsets and clockOffLogged, and is held around each change of the kept offset.
std::mutex serviceClockMutex;
// Of the recent replies with a "dataepoch": the service's time less the machine's, in seconds.
std::deque<double> recentOffsets;
bool clockOffLogged = false;

} // namespace

double gf_replyServiceTime(const ozk::Json &reply, std::int32_t timeOffsetMin) {
    const double machine = gf_epochSeconds(gf_systemNow());
    const double shift = 60.0 * timeOffsetMin;
    const std::optional<std::int64_t> epoch = gf_integerMember(reply, "dataepoch");
    std::string clockOff;
    double serviceTime = 0;
    {
        std::lock_guard lock(serviceClockMutex);
        std::optional<double> keptOffset = gf_keptServiceOffset();
        bool own = false;
        if (epoch && *epoch > 0 && *epoch <= latestDataEpoch) {
            const double offset = static_cast<double>(*epoch) + shift - machine;
            recentOffsets.push_back(offset);
            if (recentOffsets.size() > offsetReplies) recentOffsets.pop_front();
            keptOffset = gf_median({recentOffsets.begin(), recentOffsets.end()});
            gf_keepServiceOffset(keptOffset);
            own = std::abs(offset - *keptOffset) <= agreeSeconds;
            if (!clockOffLogged && recentOffsets.size() >= clockOffLogReplies &&
                std::abs(*keptOffset) > clockOffLogSeconds) {
                clockOffLogged = true;
                clockOff = fmt::format("The PC clock is {:.0F} seconds {} the traffic service's time",
                                       std::abs(*keptOffset), *keptOffset > 0 ? "behind" : "ahead of");
            }
        }
        serviceTime = own ? static_cast<double>(*epoch) : machine + keptOffset.value_or(0) - shift;
    }
    if (!clockOff.empty()) gf_logMarked(clockOff);
    return serviceTime;
}

void gf_resetServiceClock() {
    std::lock_guard lock(serviceClockMutex);
    recentOffsets.clear();
    gf_keepServiceOffset(std::nullopt);
    clockOffLogged = false;
}

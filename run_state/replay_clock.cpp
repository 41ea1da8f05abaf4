/*
 * Smooths successive reply medians into one running clock.
 */
#include "run_state/replay_clock.h"

#include <cmath>

namespace {

constexpr double shareOfEachReply = 0.05;
constexpr double resetSeconds = 10;

} // namespace

namespace ozk {

double ReplayClock::spreadFrom(double replyMedian, double nowSeconds) {
    double median = replyMedian;
    if (last_) {
        const double then = last_->serviceSeconds + (nowSeconds - last_->nowSeconds);
        // With then at 100, a median of 104 gives 100.2, while 111 is over 10 s off and is taken
        // whole.
        if (std::abs(replyMedian - then) <= resetSeconds) median = then + shareOfEachReply * (replyMedian - then);
    }
    last_ = Reading{nowSeconds, median};
    return median;
}

} // namespace ozk

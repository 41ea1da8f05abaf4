/*
 * Steps a manual clock from a background thread while others sleep on it, and polls conditions
 * against a five-second real-time deadline.
 */
#include "tests/support/clock_driver.h"

#include <chrono>

namespace ozk::test {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// The thread keeps a reference to the clock, so the clock must outlive the driver.
ClockDriver::ClockDriver(ManualClock &clock, std::chrono::microseconds pace) {
    thread_ = std::thread([this, &clock, pace] {
        while (!stop_) {
            if (clock.sleepers() > 0) {
                clock.advance(1ms);
                if (pace > 0us) std::this_thread::sleep_for(pace);
            } else {
                std::this_thread::sleep_for(20us);
            }
        }
    });
}

ClockDriver::~ClockDriver() {
    // Must come before the join, which would otherwise wait for ever.
    stop_ = true;
    thread_.join();
}

} // namespace ozk::test

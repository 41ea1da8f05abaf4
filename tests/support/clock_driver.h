// Time for tests whose threads wait on a manual clock: a driver that moves the clock whenever a thread
// sleeps on it, and a real-time wait for a condition another thread brings about.
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ozk::test {

// Moves the manual clock on by 1 ms whenever a thread sleeps on it, so loops that pace themselves on
// the clock run at once. With a pace, each millisecond of the clock takes that much real time, so
// threads that wait on outside replies keep their order with the clock's waits.
class ClockDriver {
public:
    explicit ClockDriver(ManualClock &clock, std::chrono::microseconds pace = std::chrono::microseconds(0));
    ~ClockDriver();
    ClockDriver(const ClockDriver &) = delete;
    ClockDriver &operator=(const ClockDriver &) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Waits in real time, a few seconds at most, until the predicate holds.
bool eventually(const std::function<bool()> &done);

} // namespace ozk::test

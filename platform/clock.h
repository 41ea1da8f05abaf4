// The one place through which every reading of the time and every wait goes. The program runs on
// the real clock; a test installs a ManualClock and moves time by hand, so waits cost no real time.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace ozk {

using SystemTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock();
    virtual SystemTime systemNow() = 0;
    virtual SteadyTime steadyNow() = 0;
    // Returns once steadyNow() has reached the time point.
    virtual void sleepUntil(SteadyTime until) = 0;
};

// A clock that only moves when told. Sleepers block until advance() moves time past their point;
// with autoAdvance a sleep moves the clock itself and returns at once.
class ManualClock : public Clock {
public:
    explicit ManualClock(SystemTime start = SystemTime{std::chrono::hours(24 * 20000)}, bool autoAdvance = false);
    SystemTime systemNow() override;
    SteadyTime steadyNow() override;
    void sleepUntil(SteadyTime until) override;

    void advance(std::chrono::nanoseconds by);
    void setSystemNow(SystemTime now);
    // How many sleeps are blocked until a time still ahead, so a test can wait until a thread reached its
    // wait: a sleep whose time has come but has not yet returned is leaving its wait, and is not counted.
    int sleepers();
    // When every blocked sleep still lies ahead: moves the clock to the earliest of them and returns true.
    // False while nothing sleeps or a sleep whose time has come has not yet returned, so that a test can
    // step its threads from wait to wait without skipping one.
    bool advanceToNextWake();

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    SystemTime system_;
    SteadyTime steady_;
    bool autoAdvance_;
    std::multiset<SteadyTime> wakes_; // of the blocked sleeps
};

// Installs a clock for the whole process (nullptr: the real clock again). Tests only.
void setClock(Clock *clock);
Clock &clock();

} // namespace ozk

inline ozk::SystemTime gf_systemNow() {
    return ozk::clock().systemNow();
}
inline ozk::SteadyTime gf_steadyNow() {
    return ozk::clock().steadyNow();
}
inline void gf_sleepUntil(ozk::SteadyTime until) {
    ozk::clock().sleepUntil(until);
}
// The system's wall-clock time in whole seconds since 1970.
inline std::int64_t gf_systemSeconds() {
    return std::chrono::floor<std::chrono::seconds>(gf_systemNow().time_since_epoch()).count();
}
// The system's wall-clock time in units of 100 ns since 1970.
inline std::int64_t gf_wallTime100ns() {
    using Units = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Units>(gf_systemNow().time_since_epoch()).count();
}
template <class Rep, class Period> void gf_sleepFor(std::chrono::duration<Rep, Period> length) {
    ozk::clock().sleepUntil(ozk::clock().steadyNow() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(length));
}
// Tries done, and sleeps on the clock a step at a time between tries, until it holds or the time point has
// come (a point already passed: one try). True when done held.
template <class Done> bool gf_pollUntil(Done done, ozk::SteadyTime until, std::chrono::milliseconds step) {
    for (ozk::SteadyTime now = gf_steadyNow(); !done(); now = gf_steadyNow()) {
        if (now >= until) return false;
        gf_sleepUntil(std::min(until, now + step));
    }
    return true;
}

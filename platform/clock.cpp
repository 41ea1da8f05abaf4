/*
 * Keeps the process-wide current clock, real unless setClock installs another, and implements the
 * hand-moved ManualClock. There, one mutex guards both times and the set of wake points; sleepers
 * wait on moved_ until steady time reaches theirs.
 */
#include "platform/clock.h"

#include <atomic>
#include <iterator>
#include <thread>

namespace ozk {

Clock::~Clock() = default;

namespace {

class RealClock : public Clock {
public:
    SystemTime systemNow() override { return std::chrono::system_clock::now(); }
    SteadyTime steadyNow() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(SteadyTime until) override { std::this_thread::sleep_until(until); }
};

RealClock realClock;
std::atomic<Clock *> current{&realClock};

} // namespace

void setClock(Clock *c) {
    // The clock is not owned: it must outlive its installation and every call still running on it.
    current.store(c ? c : &realClock);
}
Clock &clock() {
    return *current.load();
}

ManualClock::ManualClock(SystemTime start, bool autoAdvance)
    : system_(start), steady_(SteadyTime{std::chrono::hours(1)}), autoAdvance_(autoAdvance) {}

SystemTime ManualClock::systemNow() {
    std::lock_guard lock(mutex_);
    return system_;
}

SteadyTime ManualClock::steadyNow() {
    std::lock_guard lock(mutex_);
    return steady_;
}

void ManualClock::sleepUntil(SteadyTime until) {
    std::unique_lock lock(mutex_);
    if (autoAdvance_) {
        // Both times move by the same amount; a point already passed moves neither.
        if (until > steady_) {
            system_ += until - steady_;
            steady_ = until;
        }
        moved_.notify_all();
        return;
    }
    // Equal wake points each get their own entry, and the iterator stays valid while other sleeps
    // come and go.
    const auto wake = wakes_.insert(until);
    moved_.wait(lock, [&] { return steady_ >= until; });
    wakes_.erase(wake);
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
    steady_ += step;
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
    moved_.notify_all();
}

void ManualClock::setSystemNow(SystemTime now) {
    std::lock_guard lock(mutex_);
    // Wakes nobody, since sleeps wait on steady time.
    system_ = now;
}

int ManualClock::sleepers() {
    std::lock_guard lock(mutex_);
    // With steady time at 10 and wakes at 10, 15 and 15, this gives 2.
    return static_cast<int>(std::distance(wakes_.upper_bound(steady_), wakes_.end()));
}

bool ManualClock::advanceToNextWake() {
    std::lock_guard lock(mutex_);
    if (wakes_.empty() || *wakes_.begin() <= steady_) return false;
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(*wakes_.begin() - steady_);
    steady_ = *wakes_.begin();
    moved_.notify_all();
    return true;
}

} // namespace ozk

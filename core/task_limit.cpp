#include "core/task_limit.h"

#include "platform/clock.h"

#include <algorithm>

namespace {
int lf_hardwareThreads() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
} // namespace

std::atomic<int> runningTasks{0};
std::atomic<int> maxRunningTasks{lf_hardwareThreads()};

void gf_initTaskLimit() {
    maxRunningTasks.store(lf_hardwareThreads());
    runningTasks.store(0);
}

void gf_waitForTaskSlot() {
    while (runningTasks.load() >= maxRunningTasks.load())
        gf_sleepFor(std::chrono::microseconds(10));
}

void gf_taskDone() {
    runningTasks.fetch_sub(1);
}

namespace ozk {

ScanTasks::~ScanTasks() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
}

void ScanTasks::start(std::packaged_task<void()> task) {
    runningTasks.fetch_add(1);
    bool wakeOne = false;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(task));
        waitingCount_ = waiting_.size();
        const auto limit = static_cast<std::size_t>(std::max(1, maxRunningTasks.load()));
        if (idle_ < waiting_.size() && workers_.size() < limit) {
            try {
                workers_.emplace_back(&ScanTasks::work, this);
                ++idle_;
            } catch (...) {
                // With a worker running, the task waits for it.
                if (workers_.empty()) {
                    waiting_.pop_back();
                    waitingCount_ = waiting_.size();
                    gf_taskDone();
                    throw;
                }
            }
        }
        // A worker that looks out for tasks takes it without being woken.
        wakeOne = sleeping_ > 0 && waiting_.size() > spinning_;
    }
    if (wakeOne) wake_.notify_one();
}

void ScanTasks::expectSoon(bool soon) {
    soon_ = soon;
}

void ScanTasks::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (waiting_.empty() && !ending_) {
            // Waking a sleeping thread costs more than the walk takes to find the next file in quick
            // succession: look out for the next task a few microseconds first.
            ++spinning_;
            lock.unlock();
            const int rounds = soon_.load() ? soonRounds : spinRounds;
            for (int round = 0; round < rounds && waitingCount_.load() == 0 && !ending_.load(); ++round)
                std::this_thread::yield();
            lock.lock();
            --spinning_;
            ++sleeping_;
            wake_.wait(lock, [this] { return !waiting_.empty() || ending_; });
            --sleeping_;
        }
        if (waiting_.empty()) return;
        std::packaged_task<void()> task = std::move(waiting_.front());
        waiting_.pop_front();
        waitingCount_ = waiting_.size();
        --idle_;
        lock.unlock();
        task();
        lock.lock();
        // Free again before the slot is given back, so the task handed on next finds this worker.
        ++idle_;
        gf_taskDone();
    }
}

} // namespace ozk

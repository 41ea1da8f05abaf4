// The limit on scan tasks running at once: one detached thread per file, at most maxRunningTasks.
#pragma once

#include <atomic>
#include <thread>
#include <utility>

extern std::atomic<int> runningTasks;
// The number of hardware threads, at least 1.
extern std::atomic<int> maxRunningTasks;

// Sets maxRunningTasks to the hardware thread count (at least 1) and runningTasks to 0.
void gf_initTaskLimit();
// Returns once runningTasks is below maxRunningTasks, testing every 10 microseconds.
void gf_waitForTaskSlot();
// Gives a task's slot back.
void gf_taskDone();

// Starts body on a detached thread as a counted task. The task is counted before its thread starts,
// and uncounted again when the start throws; the thread gives the slot back however body ends, so
// body must not call gf_taskDone itself.
template <class Body> void gf_startTask(Body &&body) {
    struct SlotGuard {
        ~SlotGuard() { gf_taskDone(); }
    };
    runningTasks.fetch_add(1);
    try {
        std::thread([task = std::forward<Body>(body)]() mutable {
            SlotGuard guard;
            task();
        }).detach();
    } catch (...) {
        gf_taskDone();
        throw;
    }
}

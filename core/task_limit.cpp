#include "core/task_limit.h"

#include "core/clock.h"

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

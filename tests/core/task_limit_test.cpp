/*
 * Tests the cap on tasks running at once: a process-wide count of tasks handed on and not yet
 * ended, a process-wide maximum, and the workers of ScanTasks that run them. Both numbers outlive
 * a test, so each test starts with gf_initTaskLimit, and those that lower the maximum call it
 * again at the end. Gates keep tasks running while the count is read.
 */
#include "core/task_limit.h"
#include "platform/clock.h"
#include "tests/support/gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using ozk::test::Gate;

// The count falls on a worker's thread, possibly after the future is ready, so it is polled
// instead of read once.
void waitForNoTasks() {
    while (runningTasks.load() != 0)
        std::this_thread::yield();
}

TEST(TaskLimit, LimitIsTheHardwareThreadCountAndAtLeastOne) {
    // A stale count shows that the call resets the count too.
    runningTasks = 5;
    gf_initTaskLimit();
    EXPECT_EQ(runningTasks.load(), 0);
    EXPECT_EQ(maxRunningTasks.load(), std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
}

std::packaged_task<void()> gated(Gate &gate) {
    // The task holds a reference, so the gate must outlive it; callers declare the gate before the
    // ScanTasks object, which is then destroyed first.
    return std::packaged_task<void()>([&gate] { gate.wait(); });
}

TEST(TaskLimit, TasksAreCountedUntilTheyEnd) {
    gf_initTaskLimit();
    Gate gate;
    ozk::ScanTasks tasks;
    for (int i = 0; i < 3; ++i)
        tasks.start(gated(gate));
    EXPECT_EQ(runningTasks.load(), 3); // counted when handed on, before a worker runs them
    gate.open();
    waitForNoTasks();
}

// More tasks than workers: the workers are reused, never more of them than the limit; one worker runs the
// tasks in the order they were handed on.
TEST(TaskLimit, WorkersAreReusedUpToTheLimit) {
    for (const int limit : {1, 3}) {
        gf_initTaskLimit();
        maxRunningTasks = limit;
        std::mutex mutex;
        std::vector<int> order;
        std::set<std::thread::id> workers;
        std::vector<std::future<void>> results;
        {
            ozk::ScanTasks tasks;
            for (int i = 0; i < 50; ++i) {
                std::packaged_task<void()> task([&, i] {
                    std::lock_guard lock(mutex);
                    order.push_back(i);
                    workers.insert(std::this_thread::get_id());
                });
                // The future must be taken before the task is moved away.
                results.push_back(task.get_future());
                tasks.start(std::move(task));
            }
        } // the end runs what still waits
        for (std::future<void> &result : results)
            EXPECT_NO_THROW(result.get());
        EXPECT_EQ(runningTasks.load(), 0);
        EXPECT_LE(workers.size(), static_cast<std::size_t>(limit));
        ASSERT_EQ(order.size(), 50U);
        if (limit == 1) {
            EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        }
    }
    gf_initTaskLimit();
}

TEST(TaskLimit, ATaskFaultReachesItsFutureAndFreesTheSlot) {
    gf_initTaskLimit();
    std::packaged_task<void()> task([] { throw std::runtime_error("bad file"); });
    std::future<void> result = task.get_future();
    ozk::ScanTasks tasks;
    tasks.start(std::move(task));
    // The packaged task stores the exception, so it surfaces here and not on the worker.
    EXPECT_THROW(result.get(), std::runtime_error);
    waitForNoTasks();
}

TEST(TaskLimit, WaitReturnsOnceASlotIsFree) {
    gf_initTaskLimit();
    maxRunningTasks = 2;
    ozk::ManualClock clock;
    ozk::setClock(&clock);
    Gate first, second;
    ozk::ScanTasks tasks;
    tasks.start(gated(first));
    tasks.start(gated(second));

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        gf_waitForTaskSlot();
        got = true;
    });
    // A sleeping waiter has already found both slots taken, which makes the check of got below
    // meaningful.
    while (clock.sleepers() == 0) // the waiter sleeps between its tests
        std::this_thread::yield();
    EXPECT_FALSE(got.load());
    first.open();
    // The first task ends in its own time, so the clock is advanced again and again until a test
    // by the waiter sees the free slot.
    while (!got.load())
        clock.advance(std::chrono::microseconds(10));
    waiter.join();
    EXPECT_EQ(runningTasks.load(), 1);
    second.open();
    waitForNoTasks();
    // The clock is a local object and must be unhooked before it goes out of scope.
    ozk::setClock(nullptr);
    gf_initTaskLimit();
}

} // namespace

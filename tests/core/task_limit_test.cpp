#include "core/clock.h"
#include "core/task_limit.h"
#include "tests/support/gate.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using ozk::test::Gate;

void waitForNoTasks() {
    while (runningTasks.load() != 0)
        std::this_thread::yield();
}

TEST(TaskLimit, LimitIsTheHardwareThreadCountAndAtLeastOne) {
    runningTasks = 5;
    gf_initTaskLimit();
    EXPECT_EQ(runningTasks.load(), 0);
    EXPECT_EQ(maxRunningTasks.load(), std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
}

TEST(TaskLimit, TasksAreCountedUntilTheyEnd) {
    gf_initTaskLimit();
    Gate gate;
    for (int i = 0; i < 3; ++i)
        gf_startTask([&] { gate.wait(); });
    EXPECT_EQ(runningTasks.load(), 3); // counted before the threads run
    gate.open();
    waitForNoTasks();
}

TEST(TaskLimit, WaitReturnsOnceASlotIsFree) {
    gf_initTaskLimit();
    maxRunningTasks = 2;
    ozk::ManualClock clock;
    ozk::setClock(&clock);
    Gate first, second;
    gf_startTask([&] { first.wait(); });
    gf_startTask([&] { second.wait(); });

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        gf_waitForTaskSlot();
        got = true;
    });
    while (clock.sleepers() == 0) // the waiter sleeps between its tests
        std::this_thread::yield();
    EXPECT_FALSE(got.load());
    first.open();
    while (!got.load())
        clock.advance(std::chrono::microseconds(10));
    waiter.join();
    EXPECT_EQ(runningTasks.load(), 1);
    second.open();
    waitForNoTasks();
    ozk::setClock(nullptr);
    gf_initTaskLimit();
}

TEST(TaskLimit, FailedStartGivesTheSlotBack) {
    gf_initTaskLimit();
    struct Unstartable {
        Unstartable() = default;
        Unstartable(const Unstartable &) { throw std::runtime_error("no copy"); }
        void operator()() const {}
    };
    const Unstartable body;
    EXPECT_THROW(gf_startTask(body), std::runtime_error);
    EXPECT_EQ(runningTasks.load(), 0);
}

} // namespace

#include "tests/support/close_during_scan.h"

#include "core/task_limit.h"
#include "platform/clock.h"
#include "run_state/exit_request.h"
#include "tests/support/gate.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace ozk::test {

void closeAtFirstSlotWait(const std::function<void()> &scan) {
    ManualClock clock;
    setClock(&clock);
    maxRunningTasks = 1;
    Gate gate;
    ScanTasks holder;
    holder.start(std::packaged_task<void()>([&] { gate.wait(); })); // holds the only slot
    std::atomic<bool> done{false};
    std::thread scanning([&] {
        scan();
        done = true;
    });
    while (clock.sleepers() == 0) // the scan waits for the slot
        std::this_thread::yield();
    userClosed = true;
    gate.open();
    while (!done) {
        clock.advance(std::chrono::microseconds(10));
        std::this_thread::yield();
    }
    scanning.join();
    setClock(nullptr);
    while (runningTasks.load() != 0) // each task gives its slot back just after its result is in
        std::this_thread::yield();
    gf_initTaskLimit();
}

} // namespace ozk::test

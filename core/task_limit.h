// The limit on scan tasks running at once, at most maxRunningTasks, and the worker threads a scan runs its
// tasks on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern std::atomic<int> runningTasks;
// The number of hardware threads, at least 1.
extern std::atomic<int> maxRunningTasks;

// Sets maxRunningTasks to the hardware thread count (at least 1) and runningTasks to 0.
void gf_initTaskLimit();
// Returns once runningTasks is below maxRunningTasks, testing every 10 microseconds.
void gf_waitForTaskSlot();
// Gives a task's slot back.
void gf_taskDone();

namespace ozk {

// The worker threads of one scan, reused from task to task: a worker is started when a task is handed on
// and no worker is free, up to maxRunningTasks of them. Tasks are taken in the order they were handed on.
class ScanTasks {
public:
    ScanTasks() = default;
    ScanTasks(const ScanTasks &) = delete;
    ScanTasks &operator=(const ScanTasks &) = delete;
    // Runs the tasks still waiting, then ends the workers.
    virtual ~ScanTasks();

    // Hands the task on as a counted task: counted at once, its slot given back right after it has run
    // (its result is then in its future). When no worker runs and none can be started, the thread's error
    // is thrown, the task is dropped unrun (a broken promise for its future) and its slot given back.
    void start(std::packaged_task<void()> task);
    // Whether the caller hands on tasks again soon after the ones it waits for have ended (the next folder of
    // a walk whose folders wait for their tasks): a worker without a task then looks out for one longer before
    // it sleeps, so that those tasks find it awake, without a wake-up the caller would wait for.
    void expectSoon(bool soon);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> waiting_;
    std::vector<std::thread> workers_;
    // Rounds of yielding a worker without a task looks for the next one before it sleeps: a yield is a
    // system call of about a microsecond, so a few microseconds, which catch the tasks of a walk that finds
    // its files in quick succession, and no more: a worker idle between slower tasks sleeps, and then its
    // sleep and wake-up cost more than the look-out.
    static constexpr int spinRounds = 2;
    // While tasks are expected soon: about the time a folder's tasks take, some hundreds of microseconds.
    static constexpr int soonRounds = 1000;
    std::atomic<std::size_t> waitingCount_{0}; // of waiting_, for the workers that look out for a task
    std::size_t idle_ = 0;                     // workers without a task
    std::size_t spinning_ = 0;                 // workers without a task that look out for one
    std::size_t sleeping_ = 0;                 // workers without a task that wait to be woken
    std::atomic<bool> ending_{false};
    std::atomic<bool> soon_{false};
};

} // namespace ozk

/*
 * Keeps a first-in, first-out queue under one mutex. A run swaps the whole queue out under the
 * lock and calls the work after releasing it, so work may itself post more without deadlock.
 */
#include "frame/main_loop_work.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

std::mutex mainLoopWorkMutex;
std::deque<std::function<void()>> mainLoopWork;

} // namespace

void gf_postMainLoopWork(std::function<void()> work) {
    std::lock_guard lock(mainLoopWorkMutex);
    mainLoopWork.push_back(std::move(work));
}

void gf_runMainLoopWork() {
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(mainLoopWorkMutex);
        due.swap(mainLoopWork);
    }
    for (std::function<void()> &work : due)
        work();
}

void gf_clearMainLoopWork() {
    std::lock_guard lock(mainLoopWorkMutex);
    mainLoopWork.clear();
}

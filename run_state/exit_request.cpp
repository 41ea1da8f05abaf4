/*
 * Keeps the process-wide exit state and the register of running threads. An exit request records
 * its deadline and reason once and then calls the installed starter, while later requests change
 * nothing. Each LiveThread object enters its thread's name on construction and removes it on
 * destruction, and liveThreadCount is kept beside that list, so the order of the two updates
 * matters.
 */
#include "run_state/exit_request.h"

#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> exitInProgress{false};
std::atomic<ozk::SteadyTime> exitDeadline{ozk::SteadyTime::max()};
std::atomic<std::int32_t> liveThreadCount{0};
std::atomic<bool> userClosed{false};
std::atomic<std::uint32_t> runGeneration{0};
std::atomic<bool> readerError{false};
std::atomic<ExitStarter> exitStarter{nullptr};
std::atomic<bool> closePending{false};

namespace {

struct CountedThread {
    std::thread::id id;
    std::string name;
};
// Never destroyed: a detached thread may still leave it while the process ends.
struct CountedThreads {
    std::mutex mutex;
    std::vector<CountedThread> threads;
};
CountedThreads &lf_countedThreads() {
    static CountedThreads *const counted = new CountedThreads;
    return *counted;
}

} // namespace

namespace ozk {

// Delegates first, so the name is already listed when the count rises, the mirror image of the
// destructor.
LiveThread::LiveThread(std::string name) : LiveThread(std::move(name), CountedAtStart{}) {
    ++liveThreadCount;
}

// Does not raise the count, although the destructor lowers it all the same: whoever uses this form
// must have counted the thread beforehand.
LiveThread::LiveThread(std::string name, CountedAtStart) {
    CountedThreads &counted = lf_countedThreads();
    std::lock_guard lock(counted.mutex);
    counted.threads.push_back({std::this_thread::get_id(), std::move(name)});
}

LiveThread::~LiveThread() {
    // The name goes first: whoever sees the count drop sees the thread gone from the names too.
    {
        CountedThreads &counted = lf_countedThreads();
        std::lock_guard lock(counted.mutex);
        // Looks for the calling thread's id, so the object has to be destroyed on the thread that
        // constructed it, or its entry stays behind.
        const auto it = std::find_if(counted.threads.begin(), counted.threads.end(),
                                     [](const CountedThread &t) { return t.id == std::this_thread::get_id(); });
        if (it != counted.threads.end()) counted.threads.erase(it);
    }
    --liveThreadCount;
}

} // namespace ozk

std::string gf_liveThreadNames() {
    std::vector<std::string> names;
    CountedThreads &counted = lf_countedThreads();
    std::lock_guard lock(counted.mutex);
    // The caller is left out, so a thread waiting for the others does not list itself. With no
    // others the text is empty.
    for (const CountedThread &thread : counted.threads)
        if (thread.id != std::this_thread::get_id()) names.push_back(thread.name);
    return fmt::format("{}", fmt::join(names, ", "));
}

bool gf_countedThreadRunning(std::thread::id id) {
    CountedThreads &counted = lf_countedThreads();
    std::lock_guard lock(counted.mutex);
    return std::any_of(counted.threads.begin(), counted.threads.end(),
                       [id](const CountedThread &thread) { return thread.id == id; });
}

std::string_view gf_exitReasonText(ExitReason reason) {
    static const std::map<ExitReason, std::string_view> texts{{ExitReason::NOT_YET_SET, "NOT_YET_SET"},
                                                              {ExitReason::SIM_WAS_CLOSED, "SIM WAS CLOSED"},
                                                              {ExitReason::RESTART, "RESTART"},
                                                              {ExitReason::RESTART_IPP, "RESTART_IPP"},
                                                              {ExitReason::USER_CLOSED_SIM, "USER CLOSED SIM"},
                                                              {ExitReason::SYSTEM_ERROR, "SYSTEM ERROR"}};
    const auto it = texts.find(reason);
    return it == texts.end() ? "NOT_YET_SET" : it->second;
}

void gf_requestExit(ExitReason reason, std::int32_t delaySeconds) {
    // The exchange lets exactly one caller through even when several threads ask at once; the
    // first reason and delay stand.
    if (exitInProgress.exchange(true)) return;
    exitDeadline = gf_steadyNow() + exitLimit;
    exitReason = reason;
    // The close has now been accepted. If another exit was already running, the return above
    // leaves closePending set.
    if (reason == ExitReason::USER_CLOSED_SIM) closePending = false;
    // Loaded once, so the pointer tested is the pointer called. Without a starter the request is
    // only recorded.
    if (const ExitStarter start = exitStarter) start(delaySeconds);
}

void gf_requestClose() {
    // Has to be set before the request, which clears it on acceptance; in the opposite order it
    // would stay set.
    closePending = true;
    gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
}

void gf_readerStopped(bool reauthNeeded) {
    gf_showMessage(fmt::format("The {} has stopped with an error", "WeatherReader"), true);
    // Only a needed reauthentication asks for a restart, passing a delay of 15 seconds to the
    // starter. Otherwise the program goes on with readerError raised.
    if (reauthNeeded)
        gf_requestExit(ExitReason::RESTART, 15);
    else
        readerError = true;
}

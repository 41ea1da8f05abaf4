// The request side of the one way a run ends: any thread asks for an exit with a reason and a delay, and
// the program's exit sequence (frame/exit.h) takes it up. Also the run's thread counts and its number.
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

enum class ExitReason : std::int32_t {
    NOT_YET_SET = 0,
    SIM_WAS_CLOSED = 1,
    RESTART = 2,
    RESTART_IPP = 3,
    USER_CLOSED_SIM = 4,
    SYSTEM_ERROR = 5,
};

// The text logged for a reason: "NOT_YET_SET", "SIM WAS CLOSED", "RESTART", "RESTART_IPP",
// "USER CLOSED SIM", "SYSTEM ERROR".
std::string_view gf_exitReasonText(ExitReason reason);

// The reason of the exit under way; NOT_YET_SET while none runs.
extern std::atomic<ExitReason> exitReason;
// Set while an exit sequence runs; a request made meanwhile is ignored.
extern std::atomic<bool> exitInProgress;

// An exit ends the process within this limit of its request: the pauses and waits of the sequence, and
// the process's last wait for threads that outlived it, all end by exitDeadline.
inline constexpr std::chrono::seconds exitLimit{10};
// The request time of the exit under way plus exitLimit; the time point's maximum while none is asked.
extern std::atomic<ozk::SteadyTime> exitDeadline;

// Threads of a run now running (worker, connection thread, readers, main loop, exit thread); each adds 1
// at its start and subtracts 1 at its end, also when it ends through its catch-all (see LiveThread).
extern std::atomic<std::int32_t> liveThreadCount;
// The user closed the window: every wait of a run gives up.
extern std::atomic<bool> userClosed;
// The number of the run: raised by every restart reset. A thread of an earlier run that was still
// blocked compares it with the value it started with before it touches the run's state.
extern std::atomic<std::uint32_t> runGeneration;

namespace ozk {

// Counts the calling thread in liveThreadCount under its name for as long as it lives; the names of the
// threads still running are logged when the exit sequence stops waiting for them. One per thread, made and
// destroyed on that thread.
class LiveThread {
public:
    explicit LiveThread(std::string name);
    // For a thread whose starter added it to liveThreadCount before the start, so that a wait for the
    // run's threads never sees none while it is being started: takes that count over.
    struct CountedAtStart {};
    LiveThread(std::string name, CountedAtStart);
    ~LiveThread();
    LiveThread(const LiveThread &) = delete;
    LiveThread &operator=(const LiveThread &) = delete;
};

} // namespace ozk

// Starts a thread (std::thread or std::jthread) counted in liveThreadCount from before its start; its body
// takes the count over with a LiveThread made with CountedAtStart.
template <class Thread, class... Args> Thread gf_startCountedThread(Args &&...args) {
    ++liveThreadCount;
    try {
        return Thread(std::forward<Args>(args)...);
    } catch (...) {
        --liveThreadCount;
        throw;
    }
}

// The names of the counted threads now running other than the calling one, in start order, joined with ", ".
std::string gf_liveThreadNames();
// Whether the thread of that id is counted as running: false once its LiveThread has ended.
bool gf_countedThreadRunning(std::thread::id id);

// How an accepted request starts its exit sequence. The program hands its exit thread's starter down when
// it starts (lf_startExitThread); until then a request is only recorded. The tests of other parts of the
// program, which check only which exit was asked for, put a starter that runs nothing, so that no sequence
// changes their state behind them.
using ExitStarter = void (*)(std::int32_t delaySeconds);
extern std::atomic<ExitStarter> exitStarter;

// Callable from any thread. The first request wins: it sets exitInProgress, exitReason and exitDeadline and
// starts the exit sequence through exitStarter; the delay is the countdown before a restart and plays no
// part in a final exit.
void gf_requestExit(ExitReason reason, std::int32_t delaySeconds);

// The user closed the window: an exit with USER_CLOSED_SIM. A close wins over a restart: one that comes
// while an exit sequence runs is kept in closePending, and a restarting sequence takes it up in place of
// the next run.
void gf_requestClose();
// A close that came while an exit sequence ran; cleared when an exit with USER_CLOSED_SIM is accepted.
extern std::atomic<bool> closePending;

// A traffic-service reader stopped with an error; the machinery start and the main loop turn it into an
// exit with SYSTEM_ERROR.
extern std::atomic<bool> readerError;

// Called by a traffic-service reader whose polling ended otherwise than by a stop request: shows the
// stop, then asks for a restart in 15 s when the session must be renewed, else sets readerError.
void gf_readerStopped(bool reauthNeeded);

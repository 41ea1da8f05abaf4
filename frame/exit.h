// The one way a run ends: any thread asks for an exit with a reason and a delay.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

enum class ExitReason : std::int32_t {
    NOT_YET_SET = 0,
    SIM_WAS_CLOSED = 1,
    RESTART = 2,
    RESTART_IPP = 3,
    USER_CLOSED_SIM = 4,
    SYSTEM_ERROR = 5,
};

// The reason of the exit under way; NOT_YET_SET while none runs.
extern std::atomic<ExitReason> exitReason;
// Set while an exit sequence runs; a request made meanwhile is ignored.
extern std::atomic<bool> exitInProgress;

// Threads of a run now running (worker, connection thread, readers, main loop, exit thread); each adds 1
// at its start and subtracts 1 at its end, also when it ends through its catch-all.
extern std::atomic<std::int32_t> liveThreadCount;
// The user closed the window: every wait of a run gives up.
extern std::atomic<bool> userClosed;

// The run's simulator connection thread (SimClient). Storing a new thread asks the one held before
// to stop and waits for it; the exit sequence asks it to stop.
extern std::jthread simConnectThread;

// Callable from any thread. The first request wins: it sets exitInProgress and exitReason.
void gf_requestExit(ExitReason reason, std::int32_t delaySeconds);

// A traffic-service reader stopped with an error; the machinery start and the main loop turn it into an
// exit with SYSTEM_ERROR.
extern std::atomic<bool> readerError;

// Called by a traffic-service reader whose polling ended otherwise than by a stop request: shows the
// stop, then asks for a restart in 15 s when the session must be renewed, else sets readerError.
void gf_readerStopped(bool reauthNeeded);

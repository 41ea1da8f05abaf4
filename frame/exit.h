// The exit sequence that an exit request (run_state/exit_request.h) starts: one exit thread signs out,
// stops the run's threads, saves, and restarts the run in the same window or ends the process. Also the
// central handler that the start-up worker, the main loop and the exit thread end in.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

// The run's simulator connection thread (SimClient). The machinery start stores a new one once the thread an
// earlier run left there has ended; the exit sequence asks it to stop.
extern std::jthread simConnectThread;
// Guards simConnectThread and mainLoopThread: the machinery start stores a new thread in one while the
// exit thread may ask both to stop. No thread is joined while it is held.
extern std::mutex runThreadsMutex;

// The exit thread's body; lf_startExitThread counts the thread before it starts it.
void lf_exitThread(std::int32_t delaySeconds);
// The program's exit starter (exitStarter): a detached thread running lf_exitThread.
void lf_startExitThread(std::int32_t delaySeconds);
// Shows "Restarting after {} second{}" once a second for the given seconds. False when it was cut short
// because an exit was asked or the user closed the window meanwhile.
bool lf_restartCountdown(std::int32_t seconds);
// Clears the state of the run that ended, for the next start-up worker in the same process.
void lf_resetRunState();

// Called inside a catch block: rethrows the exception in flight and reports it on the status line. A
// fault (any standard exception but a user error or a format error) asks for an exit with SYSTEM_ERROR.
void gf_handleException(std::string_view siteTag);

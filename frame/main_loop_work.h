// Work that other threads hand to the main loop's thread because it touches what that thread owns (the
// engine's aircraft lists): posted from any thread, run in order at the start of the next pass.
#pragma once

#include <functional>

// Queues the work for the main loop's next pass; any thread.
void gf_postMainLoopWork(std::function<void()> work);
// Runs the work posted so far, oldest first, on the calling thread (the main loop at the start of each
// pass). Work posted meanwhile waits for the next call; the queue's lock is not held while work runs.
void gf_runMainLoopWork();
// Drops the work not yet run (the restart reset: it belongs to the run that ended).
void gf_clearMainLoopWork();

// The simulator connection thread's state read by other threads.
#pragma once

#include <atomic>

// The simulator's frame rate, refreshed every 30th frame; the engine reads it for its position swap.
extern std::atomic<float> simFrameRate;

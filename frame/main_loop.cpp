#include "frame/main_loop.h"

std::atomic<std::int32_t> roundCount{0};
std::atomic<bool> flightPaused{false};
std::atomic<bool> reReadRequested{false};
std::atomic<std::int64_t> simEpochSeen{0};
std::jthread mainLoopThread;

#include "frame/main_loop.h"

std::atomic<std::int32_t> roundCount{0};
std::atomic<bool> flightPaused{false};
std::jthread mainLoopThread;

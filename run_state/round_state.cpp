/*
 * Defines the shared round counter and pause flag, both starting cleared.
 */
#include "run_state/round_state.h"

std::atomic<std::int32_t> roundCount{0};
std::atomic<bool> flightPaused{false};

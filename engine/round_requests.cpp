/*
 * Defines the flags that carry requests from other threads to the round; all start unset.
 */
#include "engine/round_requests.h"

std::atomic<bool> flushStaticRequested{false};
std::atomic<bool> blockCallsignChanged{false};
std::atomic<bool> adjustmentRequested{false};
std::atomic<bool> adjustmentArmed{false};
std::atomic<bool> parkTrafficOnlyChanged{false};
std::atomic<bool> matchingChanged{false};

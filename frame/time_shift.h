// The time shift of the traffic into the past.
#pragma once

#include <atomic>

// Set while a time shift of more than 0 minutes is applied; the program clock then follows the
// traffic time. Not saved.
extern std::atomic<bool> timeShiftActive;

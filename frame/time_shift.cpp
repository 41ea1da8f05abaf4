#include "frame/time_shift.h"

std::atomic<bool> timeShiftActive{false};

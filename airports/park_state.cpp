#include "airports/park_state.h"

std::atomic<bool> staticParkingActive{false};
std::atomic<std::int32_t> filesToLearnOffline{0};

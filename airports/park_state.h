// State of the park airport's parking data that the window paints and the controls read.
#pragma once

#include <atomic>
#include <cstdint>

// The park airport's parking file is loaded and static parking runs.
extern std::atomic<bool> staticParkingActive;
// Parking files that the last add-on airport scan copied to the off-line learning folder.
extern std::atomic<std::int32_t> filesToLearnOffline;

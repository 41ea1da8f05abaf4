// State the start-up worker prepares for the run.
#pragma once

#include <atomic>
#include <cstdint>

// The week of the parking archive: the major number of ARCHIVE_VERSION, shown in the service's
// account line.
extern std::atomic<std::int32_t> archiveWeek;

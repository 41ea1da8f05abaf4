// The search of one livery folder: a depth-first walk over everything below it, one task per aircraft.cfg
// or sim.cfg file on the scan's worker threads within the scan task limit, and the results appended to
// scannedLiveries in the order the walk met the files, whatever order the tasks end in.
#pragma once

#include "core/task_limit.h"

#include <cstdint>
#include <string>

// Searches the folder (a Windows path text) with the priority and returns once every task it started has
// ended and been collected. Every failure inside is logged and costs only what it touched. A stop request
// (gf_scanStopRequested) ends the search at the next file or folder.
void lf_searchLiveriesInFolder(std::int32_t priority, const std::string &folderText, ozk::ScanTasks &tasks);
// The same on workers of its own.
void lf_searchLiveriesInFolder(std::int32_t priority, const std::string &folderText);

// The walk of the airport scan's folders. Each folder text is surveyed one folder ahead of its turn: its
// status and what a recursive walk of it meets (the scenery files with an airport section, the faults), with
// nothing shown or reported, so that the next folder's survey runs while this folder's decoding tasks do. At
// its turn a folder gives its status message, or its report lines and decoding tasks in walk order, and the
// turn ends once its tasks have ended.
#pragma once

#include "core/task_limit.h"

#include <string>
#include <vector>

// The folder texts (Windows paths) in list order: one that does not exist (or whose status cannot be had) or
// is no folder is skipped with a status message, one in the simulator's Scenery folder silently; every other
// is walked and its BGL files with an airport section decoded on the scan's workers. A subfolder that cannot
// be listed is left out with its report line. A stop request (gf_scanStopRequested) ends a walk before its
// next file or folder.
void lf_scanAddonFolders(const std::vector<std::string> &folders, ozk::ScanTasks &tasks);

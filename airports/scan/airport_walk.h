// The walk of the airport scan's folders. The folder texts are surveyed ahead of their turns, a walk entry at
// a time while the folder whose turn it is waits for a task slot or for its tasks, up to eight folders ahead:
// each one's status and what a recursive walk of it meets (the scenery files with an airport section, the
// faults), with nothing shown or reported. At its turn a folder gives its status message, or its report lines
// and decoding tasks in walk order, its own survey going on as far as they are taken, and the turn ends once
// its tasks have ended; so a folder's messages and lines come as a walk of the folders one after the other
// gives them.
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

// The lock of stands. The main loop owns stands, but the simulator link's thread looks up the stand
// nearest to the user (gf_nearestStandName): every writer that appends to, replaces or empties the
// vector holds this lock, and so does that lookup. Changes inside a stand (history, radius, marks)
// need no lock: the lookup reads only names and positions, which never change.
#pragma once

#include <mutex>

extern std::mutex standsMutex;

// Empties stands under the lock.
void gf_clearStands();

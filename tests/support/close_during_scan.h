// A close that comes while a scan waits for a task slot: a test's scan runs on a thread of its own with
// the only slot held by a task of the test; once the scan waits for the slot on a manual clock, the user
// closes (userClosed is set) and the slot is given back.
#pragma once

#include <functional>

namespace ozk::test {

// Runs the scan with maxRunningTasks at 1 and returns when it has ended and every task has given its slot
// back, with the real clock and the task limit again and userClosed still set.
void closeAtFirstSlotWait(const std::function<void()> &scan);

} // namespace ozk::test

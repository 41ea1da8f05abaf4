// A close that comes while a scan waits for a task slot: a test's scan runs on a thread of its own with
// the only slot held by a task of the test; once the scan waits for the slot on a manual clock, the user
// closes (userClosed is set) and the slot is given back.
#pragma once

#include <functional>

namespace ozk::test {

// Sets maxRunningTasks to 1 and returns when the scan has ended, with the real clock again and
// userClosed still set.
void closeAtFirstSlotWait(const std::function<void()> &scan);

} // namespace ozk::test

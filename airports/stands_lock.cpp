/*
 * Defines the lock of stands and empties the vector under it.
 */
#include "airports/stands_lock.h"

#include "airports/parking_file.h"

std::mutex standsMutex;

void gf_clearStands() {
    std::lock_guard lock(standsMutex);
    stands.clear();
}

// The single-instance rule: a named mutex becomes an exclusive lock on a file named after it in
// $XDG_RUNTIME_DIR (else the temporary folder), held until the process ends.
#pragma once

#include <string_view>

namespace instance {

enum class MutexResult { created, alreadyExists, failed };

// Takes the lock for the name; alreadyExists when another process holds it. The lock is never
// released explicitly: it goes with the process.
MutexResult createMutex(std::string_view name);

} // namespace instance

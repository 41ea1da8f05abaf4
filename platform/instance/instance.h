// The single-instance rule: a named mutex becomes an exclusive lock on a file named after it in the folder
// the instance writes its data to, held until the process ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace instance {

enum class MutexResult { created, alreadyExists, failed };

// Takes the lock for the name in the folder; alreadyExists when another process holds it, failed when the
// lock file cannot be opened or locked. The lock is never released explicitly: it goes with the process.
MutexResult createMutex(std::string_view name, const std::filesystem::path &folder);

} // namespace instance

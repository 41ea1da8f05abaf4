// Written files flushed to the disk, so that they outlive a power loss (on Windows: FlushFileBuffers
// and a write-through rename).
#pragma once

#include <filesystem>

namespace disk {

// The file's bytes are on the disk; false when it cannot be opened or flushed.
bool syncFile(const std::filesystem::path &file);
// The folder's entries (a file just renamed into it) are on the disk; false when it cannot be opened or
// flushed.
bool syncFolder(const std::filesystem::path &folder);

} // namespace disk

/*
 * Flushes a file or folder with fsync through a briefly opened read-only descriptor.
 */
#include "platform/disk_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

bool lf_sync(const std::filesystem::path &path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    // Closing comes first in the expression, so the descriptor is released even after a failed
    // flush.
    return ::close(fd) == 0 && synced;
}

} // namespace

namespace disk {

bool syncFile(const std::filesystem::path &file) {
    return lf_sync(file, 0);
}

bool syncFolder(const std::filesystem::path &folder) {
    return lf_sync(folder.empty() ? "." : folder, O_DIRECTORY);
}

} // namespace disk

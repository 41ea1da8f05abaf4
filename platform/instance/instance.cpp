#include "platform/instance/instance.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace instance {
namespace {

// The mutex name as one file name: path separators become '_'.
std::string lf_lockFileName(std::string_view name) {
    std::string file(name);
    for (char &c : file)
        if (c == '\\' || c == '/') c = '_';
    return file + ".lock";
}

} // namespace

MutexResult createMutex(std::string_view name, const std::filesystem::path &folder) {
    const auto path = folder / lf_lockFileName(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return MutexResult::failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? MutexResult::alreadyExists : MutexResult::failed;
    }
    return MutexResult::created; // the descriptor stays open for the life of the process
}

} // namespace instance

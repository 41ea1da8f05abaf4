/*
 * Keeps a named pipe full so that a blocking write to it hangs. The test holds both ends open
 * itself, non-blocking, and notices the program's descriptor by counting this process's
 * descriptors for the pipe; the code under test therefore has to run in the same process.
 */
#include "tests/support/stalled_file.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ozk::test {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void lf_fail(const std::string &what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

StalledFile::StalledFile(fs::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0644) != 0) lf_fail("mkfifo " + path_.string());
    // A reader first: the writer's open needs one.
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (reader_ < 0 || writer_ < 0) lf_fail("open " + path_.string());
    // A write of 4096 bytes to a pipe goes in whole or not at all, so when it fails there may be
    // room left that single bytes still fill.
    const std::array<char, 4096> block{};
    while (::write(writer_, block.data(), block.size()) > 0) {
    }
    // What is left below a block.
    while (::write(writer_, block.data(), 1) > 0) {
    }
}

StalledFile::~StalledFile() {
    // Comes before the ends close: without a reader, the program's blocked write would end in
    // SIGPIPE.
    release();
    ::close(writer_);
    ::close(reader_);
    std::error_code error;
    fs::remove(path_, error);
}

bool StalledFile::openedByProgram() const {
    struct stat pipe {};
    if (::fstat(reader_, &pipe) != 0) return false;
    int opened = 0;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc/self/fd", error)) {
        struct stat file {};
        if (::stat(entry.path().c_str(), &file) == 0 && file.st_dev == pipe.st_dev && file.st_ino == pipe.st_ino)
            ++opened;
    }
    // The test's own two ends besides.
    return opened > 2;
}

void StalledFile::release() {
    std::array<char, 4096> block{};
    while (openedByProgram()) {
        if (::read(reader_, block.data(), block.size()) <= 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace ozk::test

// Waiting for a child process of a test to end.
#pragma once

#include <chrono>
#include <optional>
#include <sys/wait.h>
#include <thread>

namespace frame_x11 {

// The exit code (-1000 - signal when a signal ended it), or none when the process still runs after the time.
inline std::optional<int> waitExit(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

} // namespace frame_x11

// A stand-in program run as the demo runs it: its own process, whose first output line names the
// port it listens on, stopped with SIGINT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ozk::test {

class StandInProcess {
public:
    // Starts the program with the arguments; throws std::runtime_error when it cannot.
    StandInProcess(const std::string &program, const std::vector<std::string> &arguments);
    // Kills a process that is still running.
    ~StandInProcess();
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    // The first line of its output (without the line feed), or what came within five seconds.
    const std::string &firstLine() const { return firstLine_; }
    // The port of a first line "listening on 127.0.0.1:PORT"; none for any other line.
    std::optional<std::uint16_t> port() const;
    // Sends SIGINT.
    void interrupt();
    // Waits for its end: the exit status as waitpid gives it.
    int wait();

private:
    int pid_ = -1;
    int output_ = -1;
    std::string firstLine_;
};

} // namespace ozk::test

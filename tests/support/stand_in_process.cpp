/*
 * Runs a program as a child process with its standard output on a pipe. The constructor returns
 * once the first line is read, the output ends or no byte comes for five seconds. interrupt needs
 * the process id that wait clears, so it goes before wait.
 */
#include "tests/support/stand_in_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

namespace ozk::test {

StandInProcess::StandInProcess(const std::string &program, const std::vector<std::string> &arguments) {
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // When execv fails, the child leaves with 127 and no output, so the parent's read meets the
    // end of the pipe and firstLine_ stays empty.
    if (pid_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    output_ = output[0];
    char c = 0;
    pollfd entry{output_, POLLIN, 0};
    while (::poll(&entry, 1, 5000) > 0 && ::read(output_, &c, 1) == 1 && c != '\n')
        firstLine_ += c;
}

StandInProcess::~StandInProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

std::optional<std::uint16_t> StandInProcess::port() const {
    std::smatch match;
    if (!std::regex_match(firstLine_, match, std::regex(R"(listening on 127\.0\.0\.1:(\d{1,5}))"))) return std::nullopt;
    return static_cast<std::uint16_t>(std::stoi(match[1]));
}

void StandInProcess::interrupt() {
    ::kill(pid_, SIGINT);
}

int StandInProcess::wait() {
    int status = -1;
    ::waitpid(pid_, &status, 0);
    // The process is reaped and its number may be given to another one, which the destructor must
    // not kill.
    pid_ = -1;
    return status;
}

} // namespace ozk::test

// vlmr-sim as the demo starts it: a process that runs in real time until it is interrupted.
#include "tests/simconnect/sim_fixture.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

namespace ozk::test {
namespace {

// The first line the process writes, or what came within five seconds.
std::string lf_firstLine(int fd) {
    std::string line;
    char c = 0;
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, 5000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

TEST_F(SimConnectTest, TheProgramServesInRealTimeAndSaysQuitWhenInterrupted) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::execl(VLMR_SIM_PROGRAM, "vlmr-sim", "--port", "0", "--fps", "50", "--app-name", "Stand-in v6", nullptr);
        ::_exit(127);
    }
    ::close(output[1]);
    const std::string line = lf_firstLine(output[0]);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << line;
    connect(static_cast<std::uint16_t>(std::stoi(match[1])));
    EXPECT_STREQ(received_.at(0).as<SIMCONNECT_RECV_OPEN>().szApplicationName, "Stand-in v6");

    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 204, "Frame"), S_OK);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(next(SIMCONNECT_RECV_ID_EVENT_FRAME)) << k;

    ::kill(pid, SIGINT);
    EXPECT_TRUE(next(SIMCONNECT_RECV_ID_QUIT));
    EXPECT_TRUE(pumpUntil([&] { return lastDispatch_ == E_FAIL; }));
    SimConnect_Close(handle_);
    handle_ = nullptr;
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(output[0]);
}

} // namespace
} // namespace ozk::test

// vlmr-sim as the demo starts it: a process that runs in real time until it is interrupted.
#include "tests/simconnect/sim_fixture.h"

#include "tests/support/stand_in_process.h"

#include <sys/wait.h>

namespace ozk::test {
namespace {

TEST_F(SimConnectTest, TheProgramServesInRealTimeAndSaysQuitWhenInterrupted) {
    StandInProcess sim(VLMR_SIM_PROGRAM, {"--port", "0", "--fps", "50", "--app-name", "Stand-in v6"});
    ASSERT_TRUE(sim.port()) << sim.firstLine();
    connect(*sim.port());
    EXPECT_STREQ(received_.at(0).as<SIMCONNECT_RECV_OPEN>().szApplicationName, "Stand-in v6");

    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 204, "Frame"), S_OK);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(next(SIMCONNECT_RECV_ID_EVENT_FRAME)) << k;

    sim.interrupt();
    EXPECT_TRUE(next(SIMCONNECT_RECV_ID_QUIT));
    EXPECT_TRUE(pumpUntil([&] { return lastDispatch_ == E_FAIL; }));
    SimConnect_Close(handle_);
    handle_ = nullptr;
    const int status = sim.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
} // namespace ozk::test

// The machinery start against the stand-ins: the order of its waits and threads, and the ways it ends
// without a main loop.
#include "tests/frame/world_run_fixture.h"

#include "frame/main_loop.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"
#include "simlink/sim_client.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <chrono>

namespace frame_test {
namespace {

using ozk::rtstandin::Endpoint;
using ozk::rtstandin::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

using MachineryTest = WorldRunTest;

std::size_t userStateRequests(const ozk::simstandin::SimServer &sim) {
    std::size_t count = 0;
    for (const auto &call : sim.calls())
        if (call.function == "RequestDataOnSimObject" && call.arguments.rfind("109, 403,", 0) == 0) ++count;
    return count;
}

// The simulator is started with no flight and the user aircraft at a never-set position: the machinery
// waits for the flight, then polls the position, and signs in only once it is valid.
TEST_F(MachineryTest, SignsInOnlyOnceTheFlightRunsAtAValidPosition) {
    simOptions_.flightRunning = false;
    const auto valid = simOptions_.user;
    simOptions_.user.latitudeDeg = 0.0005;
    simOptions_.user.longitudeDeg = 0.01;
    startWorld();
    startRun();
    ASSERT_TRUE(waitFor([&] { return sim_->clientCount() == 1; }));

    sim_->setFlightRunning(true);
    ASSERT_TRUE(waitFor([&] { return userStateRequests(*sim_) >= 3; }))
        << "the position is polled while it is not valid";
    EXPECT_EQ(rt_->requestCount(Endpoint::Auth), 0u);

    sim_->updateObject(0, [&](ozk::simstandin::SimObject &user) {
        user.latitudeDeg = valid.latitudeDeg;
        user.longitudeDeg = valid.longitudeDeg;
    });
    ASSERT_TRUE(waitFor([] { return mainLoopThread.joinable(); })) << "the main loop starts last";
    EXPECT_EQ(rt_->requestCount(Endpoint::Auth), 1u);
    EXPECT_TRUE(waitFor([this] { return rt_->requestCount(Endpoint::NearestMetar) >= 1; }))
        << "the weather reader runs";
    EXPECT_TRUE(waitFor([this] { return rt_->requestCount(Endpoint::LiveTraffic) >= 1; })) << "the traffic reader runs";
    EXPECT_EQ(exitReason.load(), ExitReason::NOT_YET_SET);
}

TEST_F(MachineryTest, ReaderThatFailedAtTheStartStopsItWithoutAMainLoop) {
    startWorld();
    rt_->queueFault(Endpoint::NearestMetar, Fault::withStatus(400));
    startRun();
    ASSERT_TRUE(waitFor([] { return exitInProgress.load(); }));
    EXPECT_EQ(exitReason.load(), ExitReason::SYSTEM_ERROR);
    EXPECT_EQ(shownError(), "Reader error");
    EXPECT_THAT(log(), HasSubstr("The WeatherReader has stopped with an error"));
    ASSERT_TRUE(waitFor([&] { return workerEnded(); }));
    EXPECT_FALSE(mainLoopThread.joinable());
}

TEST_F(MachineryTest, RefusedSignInIsShownAsAMessageAndEndsTheRun) {
    rtOptions_.licenses = {"SOMEONE-ELSE"};
    startWorld();
    startRun();
    ASSERT_TRUE(waitFor([] { return exitInProgress.load(); }));
    EXPECT_EQ(exitReason.load(), ExitReason::SYSTEM_ERROR);
    ASSERT_TRUE(waitFor([&] { return workerEnded(); }));
    EXPECT_THAT(message(), HasSubstr("404: "));
    EXPECT_THAT(log(), HasSubstr("404: "));
    EXPECT_EQ(shownError(), "");
    EXPECT_FALSE(rtAuthenticated.load());
    EXPECT_EQ(rt_->requestCount(Endpoint::NearestMetar), 0u) << "no reader after a refused sign-in";
    EXPECT_FALSE(mainLoopThread.joinable());
}

// Every record the service sends is stamped a day ahead of its time: the start-up says why no traffic came,
// not that the region has none, and the traffic light does not show the reader receiving.
TEST_F(MachineryTest, RecordsAllRefusedAreSaidSo) {
    startWorld();
    const double now = std::chrono::duration<double>(clock_.systemNow().time_since_epoch()).count();
    const auto spoiled = [&](double epoch) {
        ozk::rtstandin::Json data = rt_->liveReply(epoch, 90, -90, -180, 180)["data"];
        for (auto &entry : data.items())
            entry.value()[10] = entry.value()[10].get<double>() + 86400;
        return data;
    };
    ozk::rtstandin::Json buffered = rt_->liveReply(now, 90, -90, -180, 180);
    buffered.erase("data");
    for (int k = 4; k >= 0; --k)
        buffered["data"][fmt::format("buffer_{}", k)] = spoiled(now - 6 * (k + 1));
    ozk::rtstandin::Json live = rt_->liveReply(now, 90, -90, -180, 180);
    live["data"] = spoiled(now);
    ASSERT_FALSE(live["data"].empty());
    rt_->queueFault(Endpoint::BufferedTraffic, Fault::reply(buffered.dump()));
    rt_->queueFault(Endpoint::LiveTraffic, Fault::reply(live.dump()), 100);
    startRun();
    // The flight pauses once the traffic reader runs: no round of the main loop clears the message.
    ASSERT_TRUE(waitFor([&] { return rt_->requestCount(Endpoint::LiveTraffic) >= 1; }));
    sim_->setFlightRunning(false);
    ASSERT_TRUE(waitFor([] { return mainLoopThread.joinable(); }));
    EXPECT_THAT(message(), HasSubstr("No traffic taken: "));
    EXPECT_THAT(message(), HasSubstr(" records were refused, their time stamps are spoiled"));
    EXPECT_THAT(log(), HasSubstr("No traffic taken: "));
    EXPECT_THAT(log(), Not(HasSubstr("No traffic in this region?")));
    EXPECT_TRUE(waitFor([] { return trafficLight == 2; })) << "the main loop's light update";
}

} // namespace
} // namespace frame_test

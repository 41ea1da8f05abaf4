// The traffic client against the stand-in service on 127.0.0.1, in a fresh working folder with its
// own log, on a test clock whose sleeps return at once.
#pragma once

#include "airports/airports_list.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "standins/traffic_service/rt_server.h"
#include "tests/support/exit_requests_only.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace rt_test {

using ozk::rtstandin::Endpoint;
using ozk::rtstandin::Fault;
using ozk::rtstandin::RtServer;

// The park airport of the tests and the stand-in's default scenario.
inline const Airport eham{"EHAM", "AMS", 52.3086, 4.7639, -11};

class RtTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh service with its options changed by the caller.
    void restartServer(const std::function<void(ozk::rtstandin::RtOptions &)> &change);
    // Signs in with a key the service accepts; both clients hold the session afterwards.
    void signIn();
    // A fresh service, signed in, and the exit and stop flags of a run that goes on.
    void freshRun();
    // Starts a reader thread as the machinery does: counted from before it runs, for the run now current.
    // The future is ready once the thread has ended.
    static std::future<void> startReader(void (*reader)(std::uint32_t run));
    // Starts a reader and waits until it has ended; fails the test (and stops it) when it has not within 20 s.
    static void runThread(void (*reader)(std::uint32_t run));
    // The text of Log.txt so far.
    static std::string log();
    static std::string message();

    static void setUserPosition(double lat, double lon, double altitudeFt = 0);

    std::unique_ptr<RtServer> server_;

private:
    std::unique_ptr<ozk::test::WorkFolder> folder_;
    ozk::ManualClock clock_{ozk::SystemTime{std::chrono::seconds(1700000000)}, true};
};

} // namespace rt_test

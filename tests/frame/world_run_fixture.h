// A run of the program inside the test process: the demo world in the working folder and the test's Wine
// prefix, the three stand-ins on 127.0.0.1, a headless main window, and a manual clock that a driver moves
// whenever a thread of the run sleeps on it.
#pragma once

#include "standins/download_server/download_server.h"
#include "standins/simulator/sim_server.h"
#include "standins/traffic_service/rt_server.h"
#include "tests/support/clock_driver.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/world.h"

#include <functional>
#include <memory>
#include <string>

namespace frame_test {

class WorldRunTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The world with its stand-ins; the options are the world's own unless the test changes them first.
    void startWorld();
    // WM_APP_START as the window gets it.
    void startRun();
    // The user closes the window: every wait of the run gives up; returns once every thread of the run
    // has ended (the connection thread and the main loop are asked to stop).
    void endRun();
    // Waits in real time until the predicate holds, pumping the window meanwhile. The run's clock moves at
    // the driver's pace, which a busy machine slows many times over: the limit of a minute only ends a
    // hang.
    bool waitFor(const std::function<bool()> &done);
    // The sign-in waits out the service's rate before the readers start, half a minute at slow rates. Once
    // the run has its session, moves the clock on a rate-wait step at a time until the weather reader has
    // begun, so that the wait takes no real time; false when it did not begin.
    bool passSignInWait();
    // The run's worker has ended (none of the run's threads is counted any more, the connection thread
    // aside when it still runs).
    bool workerEnded() const;
    std::string log() const { return logFileText(); }
    // Sets a setting's value in parameters.xml as an earlier run would have saved it.
    static void storeValue(const std::string &key, const std::string &value);
    std::string shownError() const;

    ozk::ManualClock clock_{std::chrono::system_clock::now()};
    std::unique_ptr<ozk::test::ClockDriver> driver_;
    ozk::test::World world_{folder_.path() / "world"};
    ozk::simstandin::SimOptions simOptions_ = ozk::test::worldSimOptions();
    ozk::rtstandin::RtOptions rtOptions_;
    std::unique_ptr<ozk::simstandin::SimServer> sim_;
    std::unique_ptr<ozk::rtstandin::RtServer> rt_;
    std::unique_ptr<ozk::dlstandin::DownloadServer> downloads_;
};

} // namespace frame_test

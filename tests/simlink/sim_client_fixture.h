// SimClient run against the stand-in simulator over 127.0.0.1, in a working folder with its log, on
// a manual clock: the connection thread's waits take no real time.
#pragma once

#include "platform/clock.h"
#include "run_state/engine_events.h"
#include "simlink/sim_queues.h"
#include "standins/simulator/sim_server.h"
#include "tests/support/clock_driver.h"
#include "tests/support/exit_requests_only.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ozk::test {

class SimClientTest : public ::testing::Test {
protected:
    SimClientTest();
    ~SimClientTest() override;

    // A stand-in on a free port (or the options' port), named in SimConnect.cfg.
    void startServer(simstandin::SimOptions options = {});
    void startClient();
    // Asks the connection thread to stop and waits for it.
    void stopClient();
    // Server, client and clock driver; returns once the client has set up its ids.
    void connect(simstandin::SimOptions options = {});
    // The client has ended (it counted itself out).
    static bool clientEnded();

    // The events posted to the engine so far, taken out.
    static std::vector<EngineEvent> takeEvents();
    // Waits until an event of the kind is posted, and takes the events posted so far.
    std::vector<EngineEvent> waitForEvent(EngineEventKind kind);
    // One frame of the stand-in, waited for until the client has handled it (and every message before
    // it) and the stand-in has served every request the client made up to then.
    void frame();
    // The engine's request for the aircraft around the user, once the stand-in has answered it.
    void requestAircraftInRange();
    // A creation request as the engine builds it, at the user aircraft's position.
    static AiCreateRequest creation(std::string callsign, std::int32_t hexId);

    bool logHas(const std::string &text) const;
    std::size_t logCount(const std::string &text) const;

    WorkFolder folder_;
    ManualClock clock_;
    std::unique_ptr<simstandin::SimServer> server_;
    std::unique_ptr<ClockDriver> driver_;
};

} // namespace ozk::test

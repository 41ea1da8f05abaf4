#include "airports/park_state.h"
#include "airports/parking_file.h"
#include "airports/scan/stock_scenery.h"
#include "core/errors.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/round_requests.h"
#include "engine/stands/stand_options.h"
#include "frame/main_loop.h"
#include "frame/main_loop_work.h"
#include "run_state/engine_events.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "run_state/status_line.h"
#include "simlink/flight_plan.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/user_aircraft.h"
#include "standins/traffic_service/rt_server.h"
#include "tests/frame/run_fixture.h"
#include "tests/support/gate.h"
#include "tests/support/stalled_file.h"
#include "traffic_service/credential.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <condition_variable>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace frame_test {
namespace {

using namespace std::chrono_literals;

std::string errorShown() {
    std::lock_guard lock(gui.statusMutex);
    return gui.error;
}

struct ReasonCase {
    ExitReason reason;
    bool restart;
    std::chrono::milliseconds length; // of the sequence on the clock
    const char *line;                 // logged besides "Exiting: ..."
};

class ExitReasons : public RunTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ExitReasons, EndOrRestartWithTheirPausesAndSettings) {
    const ReasonCase &c = GetParam();
    BLOCK_CALLSIGN.setAndSave("KLM1234");
    TIME_SHIFT_HOURS.set(3);
    TIME_SHIFT_HOURS.save();
    for (ozk::BoolBoxParam *scan : {&SCAN_LIVERIES, &SCAN_AIRPORTS, &SIM_TIME}) {
        scan->set(true);
        scan->save();
    }
    const std::uint32_t generation = runGeneration;
    const ozk::SteadyTime start = clock_.steadyNow();

    runExit(c.reason, 0);

    EXPECT_EQ(clock_.steadyNow() - start, c.length);
    EXPECT_EQ(wasPosted(WM_APP_START), c.restart);
    EXPECT_EQ(wasPosted(WM_APP_QUIT), !c.restart);
    EXPECT_EQ(ui::headless::takeQuit().has_value(), !c.restart);
    const std::string log = logFileText();
    EXPECT_NE(log.find(fmt::format("Exiting: {}\r\n", gf_exitReasonText(c.reason))), std::string::npos) << log;
    if (*c.line) {
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    EXPECT_FALSE(exitInProgress);
    // A final exit lifts the callsign block; a restart keeps it and switches the scans off, except after a
    // new install path.
    EXPECT_EQ(storedValue("BLOCK_CALLSIGN"), c.restart ? "KLM1234" : "");
    const bool scansKept = !c.restart || c.reason == ExitReason::RESTART_IPP;
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), scansKept ? "true" : "false");
    EXPECT_EQ(storedValue("SCAN_AIRPORTS"), scansKept ? "true" : "false");
    // The simulator's time is given up at a final exit (KEEP_SIM_TIME_PAR off); the shift goes either way.
    EXPECT_EQ(storedValue("SIM_TIME"), c.restart ? "true" : "false");
    EXPECT_EQ(storedValue("TIME_SHIFT_HOURS"), "0");
    EXPECT_EQ(exitReason, c.restart ? ExitReason::NOT_YET_SET : c.reason);
    EXPECT_EQ(runGeneration, c.restart ? generation + 1 : generation);
    EXPECT_EQ(userClosed.load(), c.reason == ExitReason::USER_CLOSED_SIM);
}

INSTANTIATE_TEST_SUITE_P(
    All, ExitReasons,
    ::testing::Values(ReasonCase{ExitReason::SIM_WAS_CLOSED, false, 300ms, ""},
                      ReasonCase{ExitReason::USER_CLOSED_SIM, false, 300ms, "User closed VLMR_P3D\r\n"},
                      ReasonCase{ExitReason::SYSTEM_ERROR, false, 5300ms, ""},
                      ReasonCase{ExitReason::RESTART, true, 300ms, "Prepare for a restart ...\r\n"},
                      ReasonCase{ExitReason::RESTART_IPP, true, 300ms, ""}));

using ExitTest = RunTest;

TEST_F(ExitTest, TheFirstRequestWins) {
    gf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
    gf_requestExit(ExitReason::RESTART, 30);
    ASSERT_TRUE(pumpUntil(lf_endPosted));
    ASSERT_TRUE(pumpUntil([] { return liveThreadCount == 0; }));
    EXPECT_FALSE(wasPosted(WM_APP_START));
    const std::string log = logFileText();
    EXPECT_EQ(log.find("Exiting: RESTART"), std::string::npos);
    EXPECT_NE(log.find("Exiting: SIM WAS CLOSED"), std::string::npos);
}

TEST_F(ExitTest, TheCloseButtonEndsTheProgramThroughTheExitSequence) {
    ui::headless::pressClose();
    EXPECT_EQ(message(), "Close window button clicked, closing VLMR_P3D ...");
    EXPECT_EQ(logFileText().find("Close window button"), std::string::npos) << "not logged";
    ASSERT_TRUE(pumpUntil([] { return wasPosted(WM_APP_QUIT); }));
    EXPECT_EQ(ui::headless::takeQuit(), 0);
    EXPECT_NE(logFileText().find("Exiting: USER CLOSED SIM"), std::string::npos);
    EXPECT_EQ(storedValue("MAIN_WINDOW_X"), "400");
}

// The run's threads are asked to stop and waited for; one that does not end is given up a second before the
// exit's limit and named in the log.
TEST_F(ExitTest, WaitsForTheThreadsOfTheRunAndNamesTheOnesLeft) {
    useSteppedClock();
    std::atomic<bool> simClientEnded{false};
    {
        std::lock_guard lock(runThreadsMutex);
        simConnectThread = std::jthread([&simClientEnded](std::stop_token stop) {
            {
                const ozk::LiveThread live("SimClient");
                std::mutex mutex;
                std::unique_lock lock(mutex);
                std::condition_variable_any().wait(lock, stop, [] { return false; });
            }
            simClientEnded = true;
        });
    }
    ozk::test::Gate release;
    std::thread stuck([&release] {
        const ozk::LiveThread live("Traffic Reader");
        release.wait();
    });
    ASSERT_TRUE(pumpUntil([] { return liveThreadCount == 2; }));
    const ozk::SteadyTime start = stepped_.steadyNow();

    gf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
    // The clock waits while the simulator thread takes its stop request.
    stepUntilPosted(
        [](const std::string &) {},
        [&simClientEnded] { return !simConnectThread.get_stop_token().stop_requested() || simClientEnded; });

    EXPECT_TRUE(wasPosted(WM_APP_QUIT));
    EXPECT_EQ(stepped_.steadyNow() - start, exitLimit - 1s) << "the last second is left to the saves and the end";
    EXPECT_NE(logFileText().find("===> Threads still running after the exit wait: Traffic Reader\r\n"),
              std::string::npos)
        << logFileText();
    release.open();
    stuck.join();
    std::lock_guard lock(runThreadsMutex);
    simConnectThread = std::jthread();
}

// A run with a key for the stand-in traffic service.
class ServiceExitTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        RT_API_URL.set(server_.baseUrl());
        hasRtCredential = true;
        rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
    }
    void TearDown() override {
        server_.releaseStalls();
        gf_resetWeatherReader();
        gf_resetTrafficReader();
        RunTest::TearDown();
    }

    ozk::rtstandin::RtServer server_{ozk::rtstandin::RtOptions{}};
};

// Signed in.
class SignedInExitTest : public ServiceExitTest {
protected:
    void SetUp() override {
        ServiceExitTest::SetUp();
        gf_rtAuthenticate();
        ASSERT_FALSE(weatherReader.guid.empty());
        weatherReader.stopRequested = false;
        trafficReader.stopRequested = false;
    }
};

// The exit thread signs out of a session after stopping both readers, and records the time of the sign-out.
TEST_F(SignedInExitTest, SignsOutAndRecordsTheTimeOfTheSignOut) {
    const ozk::SteadyTime start = clock_.steadyNow();

    runExit(ExitReason::SIM_WAS_CLOSED, 0);

    EXPECT_EQ(clock_.steadyNow() - start, 3300ms);
    EXPECT_TRUE(weatherReader.stopRequested);
    EXPECT_TRUE(trafficReader.stopRequested);
    EXPECT_EQ(server_.requestCount(ozk::rtstandin::Endpoint::Deauth), 1u);
    EXPECT_FALSE(rtAuthenticated);
    const auto signedOutAt = std::chrono::duration_cast<std::chrono::seconds>(clock_.systemNow().time_since_epoch());
    EXPECT_EQ(storedValue("LAST_EPOCH_TIME"), fmt::format("{}", signedOutAt.count()));
}

// A close while the service holds every reply: 3.3 s of pauses on the clock, then a sign-out that its own
// limit of about 2 s ends (a request's 8 s would make the close take 11 s): about 6 s in all.
TEST_F(SignedInExitTest, ACloseWhileTheServiceHoldsEveryReplyEndsWithinAboutSixSeconds) {
    using ozk::rtstandin::Endpoint;
    for (const Endpoint endpoint : {Endpoint::Deauth, Endpoint::NearestMetar, Endpoint::Weather, Endpoint::LiveTraffic,
                                    Endpoint::BufferedTraffic, Endpoint::ParkedTraffic})
        server_.queueFault(endpoint, ozk::rtstandin::Fault::stall(), 10);
    const ozk::SteadyTime start = clock_.steadyNow();
    const auto realStart = std::chrono::steady_clock::now();

    runExit(ExitReason::USER_CLOSED_SIM, 0);

    EXPECT_EQ(clock_.steadyNow() - start, 3300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 4s) << "the sign-out ends by its own limit";
    EXPECT_EQ(server_.requestCount(Endpoint::Deauth), 1u);
    EXPECT_NE(logFileText().find("Deauthentication code: Timeout was reached"), std::string::npos) << logFileText();
}

// The service holds a sign-in for 7.8 s after the window is closed: the exit waits it out and signs out the
// session it brings, and the readers' pause gives way to the sign-out, so that the close still ends within
// the exit's limit.
TEST_F(ServiceExitTest, ACloseDuringASignInHeldForNearlyEightSecondsEndsWithinTheLimit) {
    using ozk::rtstandin::Endpoint;
    useSteppedClock();
    server_.queueFault(Endpoint::Auth, ozk::rtstandin::Fault::stall());
    std::atomic<bool> signedIn{false};
    std::thread worker([&signedIn] {
        const ozk::LiveThread live("lf_startUpVLMR");
        gf_rtAuthenticate([] { return exitInProgress || userClosed; });
        signedIn = true;
    });
    ASSERT_TRUE(server_.waitForRequests(Endpoint::Auth, 1));
    const ozk::SteadyTime closedAt = stepped_.steadyNow();

    ui::headless::pressClose();
    const bool held = stepUntil([&] { return stepped_.steadyNow() - closedAt >= 7800ms; });
    server_.releaseStalls();
    ASSERT_TRUE(pumpUntil([&signedIn] { return signedIn.load(); }));
    worker.join();
    ASSERT_TRUE(held) << "the exit waits for the sign-in on the clock";
    stepUntilPosted();
    ASSERT_TRUE(pumpUntil([] { return liveThreadCount == 0; }));

    EXPECT_TRUE(wasPosted(WM_APP_QUIT));
    EXPECT_LE(stepped_.steadyNow() - closedAt, exitLimit);
    EXPECT_EQ(server_.requestCount(Endpoint::Deauth), 1u);
    EXPECT_EQ(server_.sessionCount(), 0u) << "the session the sign-in brought is signed out";
}

constexpr std::string_view restartWaitLine =
    "The restart waits until the main loop and the simulator thread have ended";

// The run's main loop, started as the machinery starts it, while the simulator has just reported a live
// aircraft created: taking it over writes the aircraft's flight plan into a file that takes no bytes, so
// the loop stays in that write, holding the engine's event lock, until the test lets the file go.
class HeldMainLoopTest : public SignedInExitTest {
protected:
    static constexpr std::uint32_t objectId = 101;

    void SetUp() override {
        SignedInExitTest::SetUp();
        useSteppedClock();
        flightPlanFolder = folder_.path() / "orig_dest";
        std::filesystem::create_directory(flightPlanFolder);
        plan_.emplace(flightPlanFolder / gf_flightPlanFileName(objectId));
        ozk::LiveAircraft aircraft(ozk::TrackPoint{}, ozk::AiAircraft{}, 0.0);
        aircraft.key = 7;
        aircraft.state = ozk::LifecycleState::CreationQueued;
        aircraft.identity.callsign = "KLM1";
        aircraft.identity.departure = "EHAM";
        aircraft.identity.destination = "EGLL";
        liveAircraft.push_back(aircraft);
        gf_postEngineEvent({.objectId = objectId, .key = 7, .kind = ozk::EngineEventKind::LiveCreated});
        {
            std::lock_guard lock(runThreadsMutex);
            mainLoopThread = std::jthread(mainLoop);
            loopId_ = mainLoopThread.get_id();
        }
        ASSERT_TRUE(pumpUntil([this] { return plan_->openedByProgram(); }));
    }
    void TearDown() override {
        letTheWriteGo();
        liveAircraft.clear();
        {
            std::lock_guard lock(engineEventMutex);
            engineEvents.clear();
            pendingCreatedObjects.clear();
        }
        flightPlanFolder.clear();
        SignedInExitTest::TearDown();
    }

    // The write ends, and the main loop, asked to stop, ends after its pass.
    void letTheWriteGo() {
        if (!plan_) return;
        {
            std::lock_guard lock(runThreadsMutex);
            mainLoopThread.request_stop();
        }
        plan_.reset();
        ASSERT_TRUE(stepUntil([this] { return !gf_countedThreadRunning(loopId_); }));
        std::jthread ended;
        std::lock_guard lock(runThreadsMutex);
        ended = std::move(mainLoopThread);
    }

    // The process's last wait for its threads after the message loop, on the stepped clock.
    bool programThreadsEnded() {
        std::atomic<bool> returned{false};
        bool ended = true;
        std::thread last([&] {
            ended = lf_programThreadsEnded();
            returned = true;
        });
        EXPECT_TRUE(stepUntil([&returned] { return returned.load(); }));
        last.join();
        return ended;
    }

    std::optional<ozk::test::StalledFile> plan_;
    std::thread::id loopId_;
};

// A close while the main loop is held: the readers' pause, the wait for the threads and the process's last
// wait for the held one all end within the exit's limit.
TEST_F(HeldMainLoopTest, ACloseEndsTheProcessWithinTheExitLimit) {
    const ozk::SteadyTime closedAt = stepped_.steadyNow();

    ui::headless::pressClose();
    ASSERT_TRUE(stepUntil([] { return wasPosted(WM_APP_QUIT); }));
    EXPECT_FALSE(programThreadsEnded()) << "the held main loop is left to the process's end";

    EXPECT_LE(stepped_.steadyNow() - closedAt, exitLimit);
    EXPECT_EQ(server_.requestCount(ozk::rtstandin::Endpoint::Deauth), 1u);
    EXPECT_NE(logFileText().find("===> Threads still running after the exit wait: mainLoop\r\n"), std::string::npos)
        << logFileText();
}

// A restart whose main loop is held resets nothing under it: it waits for the loop. A close meanwhile ends
// the program at once, as a final exit, and the process's last wait does not wait any longer either.
TEST_F(HeldMainLoopTest, ARestartWaitsForItAndACloseMeanwhileEndsTheProgram) {
    const std::uint32_t generation = runGeneration;
    gf_requestExit(ExitReason::RESTART, 0);
    ASSERT_TRUE(stepUntil([] { return logFileText().find(restartWaitLine) != std::string::npos; }));
    const ozk::SteadyTime closedAt = stepped_.steadyNow();

    ui::headless::pressClose();
    ASSERT_TRUE(stepUntil([] { return wasPosted(WM_APP_QUIT); }));
    EXPECT_FALSE(programThreadsEnded());

    EXPECT_LE(stepped_.steadyNow() - closedAt, exitLimit);
    EXPECT_FALSE(wasPosted(WM_APP_START));
    EXPECT_EQ(runGeneration, generation) << "nothing was reset";
    letTheWriteGo();
    ASSERT_EQ(liveAircraft.size(), 1u);
    EXPECT_EQ(liveAircraft.front().objectId, objectId) << "the main loop took its aircraft over after the write";
    const std::string log = logFileText();
    EXPECT_NE(log.find("Exiting: USER CLOSED SIM"), std::string::npos) << log;
    EXPECT_NE(log.find("User closed VLMR_P3D"), std::string::npos) << log;
}

// Once the held write ends and the main loop with it, the restart goes on: the run is reset and started anew.
TEST_F(HeldMainLoopTest, ARestartGoesOnOnceTheHeldLoopHasEnded) {
    const std::uint32_t generation = runGeneration;
    gf_requestExit(ExitReason::RESTART, 0);
    ASSERT_TRUE(stepUntil([] { return logFileText().find(restartWaitLine) != std::string::npos; }));
    EXPECT_EQ(runGeneration, generation);

    letTheWriteGo();
    ASSERT_TRUE(stepUntil([] { return wasPosted(WM_APP_START) && liveThreadCount == 0; }));

    EXPECT_FALSE(wasPosted(WM_APP_QUIT));
    EXPECT_EQ(runGeneration, generation + 1);
    EXPECT_TRUE(liveAircraft.empty()) << "reset once the loop had ended";
}

// Without a session nothing is signed out and the time is not recorded; the readers, which poll after a
// failed sign-in too, are asked to stop all the same.
TEST_F(ExitTest, NoSignOutWithoutASession) {
    hasRtCredential = true;
    weatherReader.guid.clear();
    weatherReader.stopRequested = false;
    trafficReader.stopRequested = false;
    runExit(ExitReason::SIM_WAS_CLOSED, 0);
    EXPECT_FALSE(storedValue("LAST_EPOCH_TIME"));
    EXPECT_TRUE(weatherReader.stopRequested);
    EXPECT_TRUE(trafficReader.stopRequested);
    gf_resetWeatherReader();
    gf_resetTrafficReader();
}

// The countdown is shown second by second on the test clock, stepped by hand.
class CountdownTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        useSteppedClock();
    }
};

TEST_F(CountdownTest, AReaderThatMustSignInAgainRestartsAfterACountdown) {
    // The message is read when the exit is asked for: once its thread runs, the countdown replaces it.
    static std::string shownAtRequest;
    exitStarter = [](std::int32_t delaySeconds) {
        shownAtRequest = message();
        lf_startExitThread(delaySeconds);
    };
    const ozk::SteadyTime start = stepped_.steadyNow();
    gf_readerStopped(true);
    EXPECT_EQ(shownAtRequest, "The WeatherReader has stopped with an error");

    const std::vector<std::string> shown = stepUntilPosted();

    EXPECT_EQ(stepped_.steadyNow() - start, 15300ms);
    EXPECT_TRUE(wasPosted(WM_APP_START));
    std::vector<std::string> expected{"Prepare for a restart ..."};
    for (int left = 15; left >= 1; --left)
        expected.push_back(fmt::format("Restarting after {} second{}", left, left == 1 ? "" : "s"));
    EXPECT_EQ(shown, expected);
    EXPECT_NE(logFileText().find("\r\n\r\nRestarting after 15 seconds\r\n\r\n"), std::string::npos);
    EXPECT_EQ(logFileText().find("Restarting after 14"), std::string::npos) << "the countdown is not logged";
}

TEST_F(CountdownTest, ACloseDuringTheCountdownEndsTheProgram) {
    gf_requestExit(ExitReason::RESTART, 5);
    stepUntilPosted([](const std::string &shown) {
        if (shown == "Restarting after 3 seconds") ui::headless::pressClose();
    });
    ASSERT_TRUE(pumpUntil([] { return wasPosted(WM_APP_QUIT); }));
    EXPECT_FALSE(wasPosted(WM_APP_START));
    EXPECT_EQ(ui::headless::takeQuit(), 0);
    const std::string log = logFileText();
    EXPECT_NE(log.find("Exiting: USER CLOSED SIM"), std::string::npos) << log;
}

// A close while a restart's exit sequence runs, before its countdown, wins over the restart: the program
// ends through a final exit of its own and no new run starts.
TEST_F(CountdownTest, ACloseDuringARestartsSequenceEndsTheProgram) {
    gf_requestExit(ExitReason::RESTART, 5);
    stepUntilPosted([](const std::string &shown) {
        if (shown == "Prepare for a restart ...") ui::headless::pressClose();
    });
    ASSERT_TRUE(pumpUntil([] { return wasPosted(WM_APP_QUIT) && liveThreadCount == 0; }));
    EXPECT_FALSE(wasPosted(WM_APP_START));
    EXPECT_EQ(ui::headless::takeQuit(), 0);
    const std::string log = logFileText();
    EXPECT_NE(log.find("Exiting: USER CLOSED SIM"), std::string::npos) << log;
    EXPECT_NE(log.find("User closed VLMR_P3D"), std::string::npos) << log;
    EXPECT_EQ(log.find("Restarting after"), std::string::npos) << "no countdown";
}

// A fault inside the exit sequence: a final exit still quits, a restart leaves the window idle and closable.
TEST_F(ExitTest, AFaultInTheSequenceLeavesTheProgramClosable) {
    for (const ExitReason reason : {ExitReason::RESTART, ExitReason::SIM_WAS_CLOSED}) {
        SCOPED_TRACE(gf_exitReasonText(reason));
        posted().clear();
        gf_clearStatusLine();
        // A learned change to save into a learned folder that is missing.
        staticParkingActive = true;
        learnedChangeCount = 1;
        apfPublisher = "Some Publisher";
        gf_requestExit(reason, 0);
        ASSERT_TRUE(pumpUntil([] { return liveThreadCount == 0 && !exitInProgress; }));
        EXPECT_EQ(errorShown().rfind("FinalExit: ", 0), 0u) << errorShown();
        EXPECT_FALSE(wasPosted(WM_APP_START));
        EXPECT_EQ(wasPosted(WM_APP_QUIT), reason != ExitReason::RESTART);
        staticParkingActive = false;
        learnedChangeCount = 0;
        apfPublisher.clear();
    }
}

TEST_F(ExitTest, ARestartClearsTheStateOfTheRun) {
    gf_showError("an error of the run");
    gui.simText.set("Prepar3D v5");
    gui.userAircraftTitle.set("Boeing 737");
    gui.liveCount = 12;
    gui.standCount = 80;
    gui.avgParkHoursLive = 3.5f;
    gui.rtBoxHidden = false;
    gui.wingspanKnown = false;
    panelQnh = 1021;
    trafficLight = 1;
    rtAuthenticated = true;
    {
        std::lock_guard lock(userAcMutex);
        userAcSnapshot.latitude = 52.3;
    }
    userDataTick = true;
    readerError = true;
    flightPaused = true;
    flightRunning = true;
    roundCount = 77;
    adjustmentRequested = true;
    adjustmentArmed = true;
    blockCallsignChanged = true;
    hasRtCredential = false;
    stockAirportsFolder = "C:\\P3D\\Scenery";
    LATERAL_RANGE.set(500);
    P3D_VERSION.set(6);
    userAcTitle = "Boeing 737";
    aiRemoveQueue.push_back(5);
    liveAircraft.emplace_back(ozk::TrackPoint{}, ozk::AiAircraft{}, 0.0);
    bool staleWorkRan = false;
    gf_postMainLoopWork([&staleWorkRan] { staleWorkRan = true; });

    runExit(ExitReason::RESTART, 0);

    EXPECT_EQ(errorShown(), "");
    EXPECT_EQ(message(), "");
    EXPECT_EQ(gui.simText.get(), "");
    EXPECT_EQ(gui.userAircraftTitle.get(), "");
    EXPECT_EQ(gui.liveCount, 0);
    EXPECT_EQ(gui.standCount, 0);
    EXPECT_EQ(gui.avgParkHoursLive, -1.0f);
    EXPECT_TRUE(gui.rtBoxHidden);
    EXPECT_TRUE(gui.wingspanKnown);
    EXPECT_EQ(panelQnh, 0);
    EXPECT_EQ(trafficLight, 3);
    EXPECT_FALSE(rtAuthenticated);
    {
        std::lock_guard lock(userAcMutex);
        EXPECT_EQ(userAcSnapshot.latitude, 0);
    }
    for (const bool flag : {userDataTick.load(), readerError.load(), flightPaused.load(), flightRunning.load(),
                            adjustmentRequested.load(), adjustmentArmed.load(), blockCallsignChanged.load()})
        EXPECT_FALSE(flag);
    EXPECT_EQ(roundCount, 0);
    EXPECT_TRUE(hasRtCredential) << "the next start reads the key again";
    EXPECT_EQ(stockAirportsFolder, "C:\\P3D\\Scenery") << "left to the scans of the next run, in their turn";
    EXPECT_EQ(LATERAL_RANGE.get(), LATERAL_RANGE.maximum);
    EXPECT_EQ(lateralRangeNm, LATERAL_RANGE.maximum);
    EXPECT_EQ(p3dVersionAtStart, 6);
    EXPECT_EQ(userAcTitle, "");
    EXPECT_TRUE(aiRemoveQueue.empty());
    EXPECT_TRUE(liveAircraft.empty());
    EXPECT_EQ(weatherReader.qnh, 1013);
    gf_runMainLoopWork();
    EXPECT_FALSE(staleWorkRan) << "work of the run that ended is dropped";
    stockAirportsFolder.clear();
    P3D_VERSION.set(P3D_VERSION.defaultValue);
    LATERAL_RANGE.set(LATERAL_RANGE.defaultValue);
}

// An exit asked while the restart resets the run's state is one the exit under way ignores: the first
// reason still holds, and the run restarts once.
TEST_F(ExitTest, AnExitAskedDuringTheRestartResetLeavesTheRestart) {
    P3D_VERSION.set(6);
    p3dVersionAtStart = 0;
    {
        // The reset empties the simulator link's queues under its lock; held here, the reset waits there.
        const std::lock_guard held(simRequestMutex);
        gf_requestExit(ExitReason::RESTART, 0);
        // The step just before it: the simulator version of the settings is the run's again.
        ASSERT_TRUE(pumpUntil([] { return p3dVersionAtStart == 6; }));
        gf_requestExit(ExitReason::RESTART, 10);
    }
    ASSERT_TRUE(pumpUntil([] { return lf_endPosted() && liveThreadCount == 0; }));

    EXPECT_TRUE(wasPosted(WM_APP_START));
    EXPECT_FALSE(wasPosted(WM_APP_QUIT));
    EXPECT_EQ(exitReason, ExitReason::NOT_YET_SET);
    EXPECT_FALSE(exitInProgress);
    const std::string log = logFileText();
    EXPECT_EQ(log.find("Exiting: "), log.rfind("Exiting: ")) << log;
    P3D_VERSION.set(P3D_VERSION.defaultValue);
}

struct FaultCase {
    const char *name;
    void (*raise)();
    std::string shown;
    bool exits;
};

void lf_raiseUserError() {
    throw ozk::UserErrorException(41, "VLMR_P3D must be run from the VLMR_P3D folder!");
}
void lf_raiseFormatError() {
    throw fmt::format_error("invalid format string");
}
void lf_raiseOutOfRange() {
    throw std::out_of_range("invalid stoi argument");
}
void lf_raiseSysError() {
    throw ozk::SysErrorException(40, "Log.txt cannot be opened");
}
void lf_raiseFileSystemError() {
    throw std::filesystem::filesystem_error("status", std::make_error_code(std::errc::permission_denied));
}
void lf_raiseBadAlloc() {
    throw std::bad_alloc();
}
void lf_raiseOther() {
    throw 42;
}

// The central handler, for the exceptions a thread of the run may end with; the exit it asks for is only
// recorded here (the sequence is tested above).
TEST_F(ExitTest, TheCentralHandlerShowsEachKindAndStopsOnFaults) {
    exitStarter = [](std::int32_t) {};
    const FaultCase cases[] = {
        {"user error", lf_raiseUserError, "41: VLMR_P3D must be run from the VLMR_P3D folder!", false},
        {"format error", lf_raiseFormatError, "std::format error: invalid format string", false},
        {"out of range", lf_raiseOutOfRange, "mainLoop: invalid stoi argument", true},
        {"sys error", lf_raiseSysError, "mainLoop: sys error 40: Log.txt cannot be opened", true},
        {"file system", lf_raiseFileSystemError,
         "mainLoop: " +
             std::string(std::filesystem::filesystem_error("status", std::make_error_code(std::errc::permission_denied))
                             .what()),
         true},
        {"out of memory", lf_raiseBadAlloc, "mainLoop: std::bad_alloc", true},
        {"not standard", lf_raiseOther, "Unknown exception", false},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        try {
            c.raise();
        } catch (...) {
            gf_handleException("mainLoop");
        }
        EXPECT_EQ(errorShown(), c.shown);
        EXPECT_NE(logFileText().find(fmt::format("Error {}\r\n", c.shown)), std::string::npos);
        EXPECT_EQ(exitReason == ExitReason::SYSTEM_ERROR, c.exits);
    }
    exitInProgress = false;
}

} // namespace
} // namespace frame_test

/*
 * Tests the work of the main loop mostly by calling lf_mainLoopPass on the test thread, where a
 * pass counts as a round only if userDataTick was set before it. Periodic duties depend on
 * roundCount, so the tests count rounds exactly and check the round before a duty as well as the
 * one that does it. Inputs and results are global state, which SetUp and TearDown put back. Only
 * the last test runs mainLoop on a thread of its own, with a stepped clock that the test moves.
 */
#include "core/program_clock.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/round_requests.h"
#include "frame/main_loop.h"
#include "frame/main_loop_work.h"
#include "frame/time_shift.h"
#include "run_state/busy.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "run_state/status_line.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "tests/frame/run_fixture.h"
#include "traffic_service/credential.h"
#include "traffic_service/service_clock.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace frame_test {
namespace {

using namespace std::chrono_literals;

// The search goes on one character after the start of each match, so overlapping matches count
// too.
std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The track point and the AI aircraft stay at their defaults: the panel counts under test differ
// only by state and phase.
ozk::LiveAircraft lf_live(ozk::LifecycleState state, ozk::FlightPhase phase) {
    ozk::LiveAircraft aircraft(ozk::TrackPoint{}, ozk::AiAircraft{}, 0.0);
    aircraft.state = state;
    aircraft.phase = phase;
    return aircraft;
}

ozk::AiAircraft lf_static(ozk::LifecycleState state) {
    ozk::AiAircraft aircraft;
    aircraft.state = state;
    return aircraft;
}

// The main loop's passes on the test thread, which plays the main-loop thread; the exits it asks for are
// only recorded.
class MainLoopTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // With a starter that does nothing a requested exit still leaves its exitReason, which the
        // tests check, but no shutdown runs.
        exitStarter = [](std::int32_t) {};
        flightRunning = true;
        userDataTick = false;
        userOnGround = true;
        flightPaused = false;
        // The duties come at multiples of 5, 30 and 60 rounds, so each test has to count from
        // zero.
        roundCount = 0;
        gui.minutesToRenewal = 0;
        readerError = false;
        hasRtCredential = false;
        trafficReader.referencePosition = {};
        gui.liveCount = 0;
        gui.parkedLiveCount = 0;
        gui.parkedStaticCount = 0;
    }
    void TearDown() override {
        {
            // Both user aircraft records are cleared under their mutex, and the block releases it
            // before the rest of the clean-up.
            std::lock_guard lock(userAcMutex);
            userAcState = {};
            userAcSnapshot = {};
        }
        flightRunning = false;
        liveAircraft.clear();
        staticAircraft.clear();
        AUTO_RANGE.set(AUTO_RANGE.defaultValue);
        LATERAL_RANGE.set(LATERAL_RANGE.defaultValue);
        // Drops work that was posted but never ran. Its lambdas may refer to local variables of
        // the finished test and must not run in the next one.
        gf_clearMainLoopWork();
        RunTest::TearDown();
    }

    // n simulator seconds, each with one pass.
    static void rounds(int n) {
        // The flag is set again for every pass because a pass clears it; without that only the
        // first pass would be a round.
        for (int i = 0; i < n; ++i) {
            userDataTick = true;
            lf_mainLoopPass();
        }
    }
};

TEST_F(MainLoopTest, OneRoundPerDataMessageAndATickEveryPass) {
    const std::int32_t ticks = engineTickCount;
    userDataTick = true;
    lf_mainLoopPass();
    // No new data message came before this second pass, so it ticks the engine but adds no round.
    lf_mainLoopPass();
    EXPECT_EQ(roundCount, 1);
    EXPECT_EQ(engineTickCount - ticks, 2);
    EXPECT_FALSE(userDataTick);
}

TEST_F(MainLoopTest, TheFrameDutiesComeAtTheirRounds) {
    {
        // The engine's tick refreshes the snapshot from the latest state every 100 ticks.
        std::lock_guard lock(userAcMutex);
        userAcState.latitude = 52.3;
        userAcState.longitude = 4.76;
        userAcSnapshot = userAcState;
    }
    AUTO_RANGE.set(true);
    // The calls add up: 4 + 1 is round 5, 24 + 1 more is round 30, 29 + 1 is round 60 and the last
    // 60 reach round 120.
    rounds(4);
    EXPECT_EQ(trafficReader.referencePosition.lat, 0);
    rounds(1);
    EXPECT_EQ(trafficReader.referencePosition.lat, 52.3) << "every 5 rounds";
    EXPECT_EQ(trafficReader.referencePosition.lon, 4.76);

    // Raised after round 5 and not acted on until round 30, so rounds 6 to 29 must leave
    // exitReason and the range alone.
    readerError = true;
    rounds(24);
    EXPECT_EQ(exitReason, ExitReason::NOT_YET_SET);
    EXPECT_EQ(LATERAL_RANGE.get(), LATERAL_RANGE.defaultValue);
    rounds(1);
    {
        std::lock_guard lock(gui.statusMutex);
        EXPECT_EQ(gui.error, "1001: RT error") << "every 30 rounds";
    }
    EXPECT_EQ(exitReason, ExitReason::SYSTEM_ERROR);
    EXPECT_EQ(LATERAL_RANGE.get(), 8) << "the automatic range on the ground";

    rounds(29);
    EXPECT_EQ(gui.minutesToRenewal, 0);
    rounds(1);
    EXPECT_EQ(gui.minutesToRenewal, 19) << "every 60 rounds";
    rounds(60);
    // The countdown loses one minute per 60 rounds, that is 60 simulator seconds: 19 at round 60,
    // 18 at round 120.
    EXPECT_EQ(gui.minutesToRenewal, 18);
}

TEST_F(MainLoopTest, AMessageIsClearedTwentyFiveRoundsAfterItWasShown) {
    {
        std::lock_guard lock(gui.statusMutex);
        // A count left over from an earlier message must not change the time of the new one: it
        // stays for 24 rounds and goes in the 25th.
        gui.messageClock = 10;
    }
    gf_showMessage("Hello", false);
    rounds(24);
    EXPECT_EQ(message(), "Hello");
    rounds(1);
    EXPECT_EQ(message(), "");
}

TEST_F(MainLoopTest, PanelCountsOfLiveParkedAndStaticAircraft) {
    // Of the four, the two in the simulator that are not parked count as live and the parked one
    // as parked live. The one still queued for creation counts nowhere.
    liveAircraft = {lf_live(ozk::LifecycleState::InSim, ozk::FlightPhase::Taxi),
                    lf_live(ozk::LifecycleState::InSim, ozk::FlightPhase::Airborne),
                    lf_live(ozk::LifecycleState::InSim, ozk::FlightPhase::Parked),
                    lf_live(ozk::LifecycleState::CreationQueued, ozk::FlightPhase::Taxi)};
    // A static aircraft that is being removed still counts, one that waits for its creation does
    // not: 2 of 3.
    staticAircraft = {lf_static(ozk::LifecycleState::InSim), lf_static(ozk::LifecycleState::Removing),
                      lf_static(ozk::LifecycleState::CreationQueued)};
    lf_updatePanelCounts();
    EXPECT_EQ(gui.liveCount, 2);
    EXPECT_EQ(gui.parkedLiveCount, 1);
    EXPECT_EQ(gui.parkedStaticCount, 2);
}

// Without a flight the engine only handles its events; once a second the panels follow.
TEST_F(MainLoopTest, TheFlightStopsAndRunsAgain) {
    flightRunning = false;
    // One entry in each position queue shows that the first pass without a flight empties both.
    aiPositionWrite->push_back({});
    aiPositionRead->push_back({});
    liveAircraft = {lf_live(ozk::LifecycleState::InSim, ozk::FlightPhase::Taxi)};
    const std::int32_t ticks = engineTickCount;
    lf_mainLoopPass();
    EXPECT_TRUE(flightPaused);
    EXPECT_TRUE(aiPositionWrite->empty() && aiPositionRead->empty());
    // Passes 2 to 99. The count is still 0 after them and changes with pass 100.
    for (int pass = 2; pass < 100; ++pass)
        lf_mainLoopPass();
    EXPECT_EQ(gui.liveCount, 0);
    lf_mainLoopPass();
    EXPECT_EQ(gui.liveCount, 1) << "the panel counts once every 100 passes";
    // Brings the total to 250 passes, yet the log line must appear once: it belongs to the change,
    // not to each pass.
    for (int pass = 0; pass < 150; ++pass)
        lf_mainLoopPass();
    EXPECT_EQ(engineTickCount, ticks) << "no engine tick";
    EXPECT_EQ(occurrences(logFileText(), " Flight not running\r\n"), 1u);

    liveAircraft.clear();
    flightRunning = true;
    rounds(2);
    EXPECT_FALSE(flightPaused);
    EXPECT_EQ(occurrences(logFileText(), " Flight resumed\r\n"), 1u);
}

// Signed in with SIM_TIME on: a jump of the simulator's clock of 30 s or more sets the shift to the
// simulator's distance behind the service's time, once a traffic reply has given that time; the next second
// of a steady clock changes nothing. The PC's own clock plays no part.
TEST_F(MainLoopTest, AJumpOfTheSimulatorClockSetsTheTimeShift) {
    struct Case {
        const char *name;
        double pcFast;        // seconds
        std::int64_t simBack; // the simulator's clock behind the service's, seconds
        std::int32_t shift;   // minutes
    };
    const Case cases[] = {{"the PC right, the simulator 2 h 5 min back", 0, (2 * 60 + 5) * 60, 125},
                          {"the PC 700 s fast, the simulator on true time", 700, 0, 0},
                          {"the PC 700 s fast, the simulator 2 h 5 min back", 700, (2 * 60 + 5) * 60, 125}};
    rtAuthenticated = true;
    SIM_TIME.set(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gf_resetServiceClock();
        // No case results in 7 hours, so a 7 that is still there shows that nothing was
        // calculated.
        TIME_SHIFT_HOURS.set(7);
        // With no simulator time seen yet, the first one counts as a jump.
        simEpochSeen = 0;
        // The test clock plays the PC's clock. Taking off pcFast gives the service's time, and
        // simBack then sets the simulator behind that: 7500 s are 125 minutes, whatever the PC's
        // error.
        const double service = std::chrono::duration<double>(clock_.systemNow().time_since_epoch()).count() - c.pcFast;
        simTimeEpoch = static_cast<std::int64_t>(service) - c.simBack;
        rounds(1);
        EXPECT_EQ(TIME_SHIFT_HOURS.get(), 7) << "waits for the service's time";
        // The jump is not marked as seen while the service's time is missing, so the next round
        // can still act on it.
        EXPECT_EQ(simEpochSeen, 0);
        ozk::Json reply = ozk::Json::object();
        reply["dataepoch"] = static_cast<std::int64_t>(service);
        gf_replyServiceTime(reply, 0);
        rounds(1);
        EXPECT_EQ(TIME_SHIFT_HOURS.get() * 60 + TIME_SHIFT_MINS.get(), c.shift);
        EXPECT_EQ(timeShiftActive, c.shift > 0);
        EXPECT_EQ(message(), c.shift > 0 ? fmt::format("Time shifted {} minutes", c.shift) : "No time shift");
        EXPECT_EQ(simEpochSeen, simTimeEpoch);
        // A mark again: in the cases with a shift, a second calculation would bring back 2 hours.
        // One second more is far below the 30 s of a jump.
        TIME_SHIFT_HOURS.set(0);
        simTimeEpoch += 1;
        rounds(1);
        EXPECT_EQ(TIME_SHIFT_HOURS.get(), 0);
    }
    // TearDown of this class leaves the service clock and the shift values alone, so they are put
    // back here.
    gf_resetServiceClock();
    rtAuthenticated = false;
    timeShiftActive = false;
    weatherReader.timeOffsetMin = 0;
    trafficReader.timeOffsetMin = 0;
    adjustmentRequested = false;
}

// The "Re-read" request waits while the parking controls are busy, then is served every 5 rounds.
TEST_F(MainLoopTest, AReReadWaitsWhileTheParkingControlsAreBusy) {
    reReadButton.enable(false);
    reReadRequested = true;
    guiBusy = true;
    // Round 5 would serve the request, but guiBusy holds it back. It is not lost: rounds 6 to 9
    // pass and round 10 serves it.
    rounds(5);
    EXPECT_TRUE(reReadRequested);
    guiBusy = false;
    rounds(4);
    EXPECT_TRUE(reReadRequested);
    rounds(1);
    ui::headless::pump();
    EXPECT_FALSE(reReadRequested);
    EXPECT_TRUE(ui::isControlEnabled(reReadButton.controlId));
}

TEST_F(MainLoopTest, WorkHandedOverRunsAtTheNextPassInOrder) {
    std::vector<int> ran;
    gf_postMainLoopWork([&ran] { ran.push_back(1); });
    gf_postMainLoopWork([&ran] { ran.push_back(2); });
    // Posting only stores the work; nothing runs in the caller.
    EXPECT_TRUE(ran.empty());
    lf_mainLoopPass();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// The loop on its own thread: a 10 ms grid on the clock, the reader's flight flag at its start, and an
// exception that ends it through the central handler.
TEST_F(MainLoopTest, TheLoopRunsOnItsGridAndEndsThroughTheHandler) {
    useSteppedClock();
    hasRtCredential = true;
    const std::int32_t ticks = engineTickCount;
    {
        std::lock_guard lock(trafficBufferMutex);
        // Set to false first, so that true further down can only come from the loop's start.
        readerFlightRunning = false;
    }
    // Read before the thread starts, so the loop's first pass falls on time 0 of the measurement.
    const ozk::SteadyTime start = stepped_.steadyNow();
    {
        std::lock_guard lock(runThreadsMutex);
        mainLoopThread = std::jthread(mainLoop);
    }
    // Each step is repeated until the clock could move to a wake time. 100 steps of 10 ms make the
    // 1000 ms checked below.
    for (int pass = 0; pass < 100; ++pass)
        ASSERT_TRUE(pumpUntil([this] { return stepped_.advanceToNextWake(); }));
    EXPECT_EQ(stepped_.steadyNow() - start, 1000ms);
    // Passes at 0, 10, ..., 1000 ms: the last one runs after the last step of the clock.
    EXPECT_TRUE(pumpUntil([&] { return engineTickCount - ticks == 101; })) << engineTickCount - ticks;
    {
        std::lock_guard lock(trafficBufferMutex);
        EXPECT_TRUE(readerFlightRunning);
    }
    EXPECT_EQ(liveThreadCount, 1);

    // Posted work runs inside a pass, so the exception arises on the loop's own thread.
    gf_postMainLoopWork([] { throw std::runtime_error("boom"); });
    // The clock moves only when the test moves it. Without the step in this condition the loop
    // would never wake to reach the posted work.
    ASSERT_TRUE(pumpUntil([this] {
        stepped_.advanceToNextWake();
        return liveThreadCount == 0;
    }));
    {
        std::lock_guard lock(gui.statusMutex);
        EXPECT_EQ(gui.error, "mainLoop: boom");
    }
    EXPECT_EQ(exitReason, ExitReason::SYSTEM_ERROR);
    std::lock_guard lock(runThreadsMutex);
    // Assigning an empty jthread joins the old one, whose loop has ended by now.
    mainLoopThread = std::jthread();
}

} // namespace
} // namespace frame_test

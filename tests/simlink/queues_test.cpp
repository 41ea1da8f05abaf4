/*
 * Exercises the global queues that hold simulator requests until a frame sends them, by calling
 * the queueing functions and reading the globals back under simRequestMutex. Events, creations and
 * removals wait in vectors, while positions use two buffers whose read and write pointers are
 * swapped once per tick. Because this state outlives a test, the fixture resets it before and
 * after each one. Further tests follow the request failure counter to the restart it asks for, and
 * check the tables of variables and event names.
 */
#include "simlink/sim_queues.h"

#include "core/log.h"
#include "run_state/exit_request.h"
#include "run_state/status_line.h"
#include "simlink/sim_client.h"
#include "simlink/sim_ids.h"
#include "tests/support/exit_requests_only.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

namespace {

using ozk::test::logFileText;
using Event = std::tuple<std::uint32_t, std::int32_t, std::int32_t>;

// Copies the queue into tuples of object, event and data while holding the lock, so that tests can
// compare the content and order of the whole queue in one expectation.
std::vector<Event> queuedEvents() {
    std::lock_guard lock(simRequestMutex);
    std::vector<Event> events;
    for (const auto &request : simEventQueue)
        events.emplace_back(request.objectId, request.eventId, request.data);
    return events;
}

// The empty braces zero the remaining fields, so a test sets just the values it looks at.
AiPositionSet positionSet(std::uint32_t objectId, double latitude = 0) {
    AiPositionSet set{};
    set.objectId = objectId;
    set.latitude = latitude;
    return set;
}

// Every test starts from the state of a fresh run.
class SimQueues : public ::testing::Test {
protected:
    SimQueues() { gf_resetSimQueues(); }
    ~SimQueues() override { gf_resetSimQueues(); }
};

TEST_F(SimQueues, LightsGoOutInSwitchOrder) {
    // Seven events are expected, one per switch, including those with the value 0: a light that is
    // off is sent as off, not left out. The order is that of the fields, which is not the numeric
    // order of the ids.
    gf_queueLights(7, AcLights{.nav = 1, .beacon = 1, .landing = 0, .taxi = 1, .strobe = 0, .logo = 1, .cabin = 1});
    EXPECT_EQ(queuedEvents(),
              (std::vector<Event>{
                  {7, 208, 1}, {7, 207, 1}, {7, 211, 0}, {7, 209, 1}, {7, 210, 0}, {7, 213, 1}, {7, 212, 1}}));
}

TEST_F(SimQueues, SingleEventsAppendInCallOrder) {
    // The light calls pass their argument on as the event data, while engine start and shutdown
    // carry 0. Different object ids show that each call adds behind the earlier ones.
    gf_queueEngineStart(11);
    gf_queueNavLights(12, 0);
    gf_queueEngineShutdown(13);
    gf_queueCabinLights(14, 1);
    lf_releaseAndFreezeAi(15); // no connection: only the freezes are queued
    EXPECT_EQ(queuedEvents(),
              (std::vector<Event>{
                  {11, 221, 0}, {12, 208, 0}, {13, 222, 0}, {14, 212, 1}, {15, 215, 1}, {15, 216, 1}, {15, 217, 1}}));
}

TEST_F(SimQueues, CreationQueueKeepsItsOwnCopy) {
    AiCreateRequest request{};
    request.callsign = "DLH4AB";
    request.liveryTitle = "Airbus A320 Lufthansa";
    request.hexId = 4000001;
    request.initPos.Latitude = 50.03;
    gf_queueAiCreation(request);
    // Changing the request after the call shows that the queue does not refer to the caller's
    // object.
    request.callsign = "changed";
    // Held to the end of the test body, and released before the fixture's destructor resets the
    // queues.
    std::lock_guard lock(simRequestMutex);
    ASSERT_EQ(aiCreateQueue.size(), 1u);
    EXPECT_EQ(aiCreateQueue[0].callsign, "DLH4AB");
    EXPECT_EQ(aiCreateQueue[0].liveryTitle, "Airbus A320 Lufthansa");
    EXPECT_EQ(aiCreateQueue[0].hexId, 4000001);
    EXPECT_EQ(aiCreateQueue[0].initPos.Latitude, 50.03);
}

TEST_F(SimQueues, QueuesFromManyThreadsLoseNothing) {
    std::vector<std::thread> threads;
    // Four threads make 500 calls of seven events each, 14000 in all. Without the lock,
    // simultaneous appends to the vector would be a data race. Only the total is checked, as the
    // order between threads is not fixed. The lambda copies t because the loop goes on changing
    // it.
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                gf_queueLights(t, AcLights{});
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(queuedEvents().size(), 4u * 500u * 7u);
}

TEST_F(SimQueues, PositionSwapHandsTheTickOverAndEmptiesTheWriteBuffer) {
    aiPositionWrite->push_back(positionSet(9, 1));
    // The swap makes the write buffer the read buffer and the emptied old read buffer the next
    // write buffer. Set 8 must therefore vanish and not be sent along with the newer set 9.
    aiPositionRead->push_back(positionSet(8, 2)); // not sent by the frame: dropped
    gf_swapAiPositionBuffers();
    ASSERT_EQ(aiPositionRead->size(), 1u);
    EXPECT_EQ((*aiPositionRead)[0].objectId, 9u);
    EXPECT_TRUE(aiPositionWrite->empty());
    EXPECT_NE(aiPositionRead, aiPositionWrite);
}

// A busy lock drops the tick's sets at 50 frames per second or less and waits above that.
TEST_F(SimQueues, BusyLockDropsOrWaitsByFrameRate) {
    // 50 and 50.5 lie on either side of the limit: 50 still drops, 50.5 already waits.
    for (const float rate : {30.0f, 50.0f, 50.5f, 120.0f}) {
        SCOPED_TRACE(rate);
        gf_resetSimQueues();
        simFrameRate = rate;
        aiPositionWrite->push_back(positionSet(9));
        // The pointer tells the two outcomes apart: it stays the same when the tick is dropped and
        // changes when the buffers are swapped.
        auto *const writeBefore = aiPositionWrite;
        std::unique_lock held(simRequestMutex);
        // The swap needs a thread of its own, because this one holds the lock it tries to take.
        std::thread engine(gf_swapAiPositionBuffers);
        if (rate <= 50) {
            // Joining while the lock is still held proves that the swap does not wait; if it did,
            // the test would hang here.
            engine.join(); // returns without the lock
            held.unlock();
            EXPECT_EQ(aiPositionWrite, writeBefore);
            EXPECT_TRUE(aiPositionWrite->empty());
            EXPECT_TRUE(aiPositionRead->empty());
        } else {
            // Here the order must be the reverse: a join before the unlock would wait for a thread
            // that itself waits for this lock.
            held.unlock();
            engine.join();
            EXPECT_NE(aiPositionWrite, writeBefore);
            ASSERT_EQ(aiPositionRead->size(), 1u);
            EXPECT_EQ((*aiPositionRead)[0].objectId, 9u);
        }
    }
    simFrameRate = 0;
}

TEST_F(SimQueues, RestartResetAndRunStart) {
    gf_queueEngineStart(5);
    gf_queueAiCreation(AiCreateRequest{});
    {
        std::lock_guard lock(simRequestMutex);
        aiRemoveQueue.push_back(5);
        simRequestErrors = 2;
        simConnectHandle = &simRequestErrors; // any non-null value: a handle is held
    }
    // From here on the state is made to differ from a fresh run in every item that is checked
    // after the reset.
    pendingCreations.push_back({3, 4, "X"});
    newObjectIds.push_back(44);
    userObjectId = 40;
    // Exchanges the roles of the buffers, so that the reset has to restore the pointers as well as
    // empty the vectors.
    std::swap(aiPositionWrite, aiPositionRead);
    aiPositionWrite->push_back(AiPositionSet{});

    gf_resetSimQueues();
    EXPECT_TRUE(simEventQueue.empty() && aiCreateQueue.empty() && aiRemoveQueue.empty());
    EXPECT_TRUE(pendingCreations.empty() && newObjectIds.empty());
    EXPECT_TRUE(aiPositionBuffers[0].empty() && aiPositionBuffers[1].empty());
    EXPECT_EQ(aiPositionWrite, &aiPositionBuffers[0]);
    EXPECT_EQ(aiPositionRead, &aiPositionBuffers[1]);
    EXPECT_EQ(userObjectId, 2u);
    EXPECT_EQ(simRequestErrors, 0);
    EXPECT_EQ(simConnectHandle, nullptr);

    // Reserving at the start of a run also lifts the stop on requests, and gives the listed
    // vectors room for at least 256 entries before they must reallocate.
    simRequestsStopped = true;
    gf_reserveSimQueues();
    EXPECT_FALSE(simRequestsStopped);
    for (const std::size_t capacity :
         {aiPositionBuffers[0].capacity(), aiPositionBuffers[1].capacity(), aiCreateQueue.capacity(),
          aiRemoveQueue.capacity(), pendingCreations.capacity(), newObjectIds.capacity()})
        EXPECT_GE(capacity, 256u);
}

// The failure counter logs its message through the status line: read back from a log in a temporary folder.
class RequestErrors : public SimQueues {
protected:
    // The base has reset the queues and folder_ exists by now. The exit flags are not among the
    // queues, so they are put back here and again in the destructor, or a later test would start
    // with an exit under way.
    RequestErrors() {
        gf_clearStatusLine();
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
    }
    ~RequestErrors() override {
        gf_clearStatusLine();
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        simRequestsStopped = false;
    }
    // Counts one failure with simRequestMutex held, the lock under which the tests also change the
    // counter.
    static void fail() {
        std::lock_guard lock(simRequestMutex);
        gf_simConnectRequestError();
    }

private:
    ozk::test::WorkFolder folder_;
};

TEST_F(RequestErrors, ThirdFailureStopsRequestsAndAsksForARestart) {
    // Two failures are tolerated without a message; the third sets the stop flag, starts the exit
    // and logs.
    fail();
    fail();
    EXPECT_EQ(simRequestErrors, 2);
    EXPECT_FALSE(simRequestsStopped);
    EXPECT_FALSE(exitInProgress);
    EXPECT_EQ(logFileText().find("SimConnect request error"), std::string::npos);

    fail();
    EXPECT_TRUE(simRequestsStopped);
    EXPECT_TRUE(exitInProgress);
    EXPECT_EQ(exitReason, ExitReason::RESTART);
    EXPECT_NE(logFileText().find("\r\nSimConnect request error 3, see Log.txt\r\n"), std::string::npos);

    // A fourth failure shows the new count; the exit under way keeps its reason.
    exitReason = ExitReason::USER_CLOSED_SIM;
    fail();
    EXPECT_EQ(simRequestErrors, 4);
    EXPECT_EQ(exitReason, ExitReason::USER_CLOSED_SIM);
    EXPECT_NE(logFileText().find("\r\nSimConnect request error 4, see Log.txt\r\n"), std::string::npos);
}

TEST(SimIds, DefinitionsAndEventNames) {
    std::size_t bytes = 0;
    // Items of other types add 0, so 96 bytes means twelve eight-byte items.
    for (const auto &variable : gf_simVariables(DefineUserState))
        bytes += variable.type == SIMCONNECT_DATATYPE_FLOAT64 || variable.type == SIMCONNECT_DATATYPE_INT64 ? 8 : 0;
    EXPECT_EQ(bytes, 96u);
    EXPECT_EQ(gf_simVariables(DefineAiPosition).size(), 8u);
    EXPECT_EQ(gf_simVariables(DefineAircraftInRange).back().type, SIMCONNECT_DATATYPE_STRING32);
    EXPECT_STREQ(gf_simVariables(DefineAiControls)[1].name, "GENERAL ENG THROTTLE LEVER POSITION:1");
    // Ids outside the tables give an empty list here and a null name below, not an error.
    EXPECT_TRUE(gf_simVariables(static_cast<SimDefinitionId>(406)).empty());
    EXPECT_STREQ(gf_simEventName(EventSim), "Sim");
    EXPECT_STREQ(gf_simEventName(EventFlightLoaded), "FlightLoaded");
    EXPECT_STREQ(gf_simEventName(EventBeaconLightsSet), "BEACON_LIGHTS_SET");
    EXPECT_STREQ(gf_simEventName(EventFreezeLatLonSet), "FREEZE_LATITUDE_LONGITUDE_SET");
    EXPECT_STREQ(gf_simEventName(EventThrottleSet), "THROTTLE_SET");
    EXPECT_EQ(gf_simEventName(static_cast<SimEventId>(224)), nullptr);
}

} // namespace

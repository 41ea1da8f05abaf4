/*
 * Runs the engine's round pass at chosen round numbers and checks which duties fall due, then
 * covers the removal of static twins, the idle pass and the full reset. A test places stands,
 * parked statics and live aircraft, raises request flags, lets runRounds set roundCount and call
 * gf_engineRound, and reads the outcome from the same global state. The fixture puts back the
 * flags, the pause state and the livery cache around each test, on top of what its base class
 * empties. A round acts on the number it finds in roundCount, so a test that jumps over numbers
 * also skips the duties bound to them.
 */
#include "airports/airports_list.h"
#include "airports/park_airports.h"
#include "airports/park_state.h"
#include "engine/engine_round.h"
#include "engine/parking/park_airport.h"
#include "engine/parking/parked_traffic.h"
#include "engine/round_requests.h"
#include "liveries/matcher.h"
#include "run_state/busy.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "tests/engine/parking/statics_fixture.h"
#include "traffic_service/traffic_reader.h"

#include <mutex>

namespace ozk::test {
namespace {

class EngineRound : public StaticsTest {
protected:
    EngineRound() { resetRound(); }
    // Runs before the base destructors. parkAirport is put back here because resetRound leaves it
    // alone; without this an airport loaded by one test would still be there for the next.
    ~EngineRound() override {
        resetRound();
        std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{};
    }

    static void resetRound() {
        roundCount = 0;
        flightPaused = false;
        // Atomics cannot be copied, so the list holds their addresses.
        for (std::atomic<bool> *flag : {&flushStaticRequested, &blockCallsignChanged, &adjustmentRequested,
                                        &adjustmentArmed, &parkTrafficOnlyChanged, &matchingChanged})
            *flag = false;
        trafficReader.recordSeen = false;
        {
            std::lock_guard lock(trafficBufferMutex);
            readerFlightRunning = false;
        }
        liveryCache.clear();
        COLLISION_LIVE_PARKED_GND.set(COLLISION_LIVE_PARKED_GND.defaultValue);
    }

    // Rounds first to last, counted as the main loop counts them.
    static void runRounds(std::int32_t first, std::int32_t last) {
        // Both ends are included, and a first above last runs nothing. The number is written
        // before every round, so a count the engine itself restarts is overwritten by the next
        // pass of the loop.
        for (std::int32_t r = first; r <= last; ++r) {
            roundCount = r;
            gf_engineRound();
        }
    }

    static LiveAircraft &liveOnGround(const std::string &callsign, std::int32_t key,
                                      const std::string &registration = "") {
        // The object id follows from the key: 40012 gives 512. Keys that differ by a multiple of
        // 100 would share an id.
        LiveAircraft a = liveOf(callsign, key, LifecycleState::InSim, 500 + key % 100);
        a.identity.registration = registration;
        a.groundMode = true;
        a.phase = FlightPhase::Parked;
        // At the airport, far from the user aircraft's null position.
        a.lat = northOf(0).lat;
        a.lon = northOf(0).lon;
        liveAircraft.push_back(a);
        // Refers to the element in the list, not to the local copy, so a change through it reaches
        // the engine. The tests here use it only while no further aircraft is added.
        return liveAircraft.back();
    }
};

TEST_F(EngineRound, ScheduleOfTheDuties) {
    // With the service an adjustment is armed at the 15th round and run at the 30th, and the park airport
    // manager skips the 16th meanwhile; the matching change waits for the 30th; the user's reserved stand
    // is cleared at the 5th.
    Stand &reserved = addStand("R1", 0);
    // The trailing star matters: the twin removal passes over a static whose callsign lacks it.
    staticOn(reserved, "BAW7*");
    userReservedStand.set("R1");
    hasRtCredential = true;
    adjustmentRequested = true;
    matchingChanged = true;
    // Serves as the witness of the matching change, whose only visible effect in the table is that
    // this list is emptied at round 30.
    noMatchKeys = {"BAW A320"};
    struct Row {
        std::int32_t round;
        bool armed;
        bool requested;
        bool noMatchesLeft;
        LifecycleState reservedStatic;
        bool busy; // the park airport manager ends the busy state of an empty candidate list
    };
    const LifecycleState in = LifecycleState::InSim;
    const LifecycleState removing = LifecycleState::Removing;
    // The rows sit on both sides of a duty: 4 and 5 for the reserved stand, 14 and 15 for arming,
    // 29 and 30 for the adjustment. Busy outlasts the adjustment: it is raised at 15, still set at
    // 30 and gone by 32.
    const Row rows[] = {
        {4, false, true, true, in, false},         {5, false, true, true, removing, false},
        {14, false, true, true, removing, false},  {15, true, true, true, removing, true},
        {16, true, true, true, removing, true},    {29, true, true, true, removing, true},
        {30, false, false, false, removing, true}, {32, false, false, false, removing, false},
    };
    std::int32_t done = 0;
    for (const Row &row : rows) {
        // Continues after the last round run, so no round between two rows is left out: after row
        // 5 the next row runs 6 to 14.
        runRounds(done + 1, row.round);
        done = row.round;
        SCOPED_TRACE(row.round);
        EXPECT_EQ(adjustmentArmed.load(), row.armed);
        EXPECT_EQ(adjustmentRequested.load(), row.requested);
        EXPECT_EQ(!noMatchKeys.empty(), row.noMatchesLeft);
        // No removal report arrives in this test, so the static stays in the list as Removing and
        // index 0 remains valid.
        EXPECT_EQ(staticAircraft[0].state, row.reservedStatic);
        EXPECT_EQ(guiBusy.load(), row.busy);
    }
    EXPECT_TRUE(trafficReader.recordSeen.load());
    EXPECT_FALSE(matchingChanged.load());
}

TEST_F(EngineRound, AdjustmentWithoutTheServiceRunsAtOnceAtALoadedAirport) {
    addStand("A1", 0, {entryOf("BAW", "A320", "BAW1", "", 3, {20})});
    parking_percentage.set(100);
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{"EDDF", "FRA", 50.0, 8.0, 364};
    }
    adjustmentRequested = true;
    parkTrafficOnlyChanged = true;
    // The request is up from the first round, yet nothing is chosen before the 15th.
    runRounds(1, 14);
    EXPECT_TRUE(staticCandidates.empty());
    // One round does the whole job here: the candidates are built and the request is cleared, with
    // no armed stage carried over to the 30th.
    runRounds(15, 15);
    ASSERT_EQ(staticCandidates.size(), 1u);
    EXPECT_EQ(staticCandidates[0].callsignA, "BAW1");
    EXPECT_FALSE(adjustmentRequested.load());
    EXPECT_FALSE(adjustmentArmed.load());
    // Without the service the switch of RT_PARKTRAFFIC_ONLY is not the adjustment's concern.
    EXPECT_TRUE(parkTrafficOnlyChanged.load());
}

TEST_F(EngineRound, RenewalEveryTwentyMinutesWhileStaticParkingRuns) {
    struct Case {
        bool active;
        bool initialLoadOnly;
        bool parkTrafficOnly;
        bool serviceKey;
        bool requested;
    };
    // Without a service key parked traffic only counts as off.
    const Case cases[] = {{true, false, false, false, true},
                          {true, true, false, true, false},
                          {true, true, true, true, true},
                          {true, true, true, false, false},
                          {false, false, false, true, false}};
    // Initial load only stops the renewal, unless parked traffic only is on and a service key
    // exists. That is why the third case asks for an adjustment and the fourth, the same but for
    // the key, does not.
    for (const Case &c : cases) {
        // The request of an earlier case would otherwise still be up and hide a missing renewal.
        adjustmentRequested = false;
        staticParkingActive = c.active;
        INITIAL_LOAD_ONLY.set(c.initialLoadOnly);
        RT_PARKTRAFFIC_ONLY.set(c.parkTrafficOnly);
        hasRtCredential = c.serviceKey;
        // Only this one round is run, to show that the request comes from number 1200 and not from
        // the one before.
        runRounds(1199, 1199);
        EXPECT_FALSE(adjustmentRequested.load());
        runRounds(1200, 1200);
        EXPECT_EQ(adjustmentRequested.load(), c.requested)
            << c.active << c.initialLoadOnly << c.parkTrafficOnly << c.serviceKey;
    }
}

TEST_F(EngineRound, DayOfRoundsRestartsTheCountAndRunsTheTwinRemoval) {
    liveOnGround("DLH4", 40004);
    Stand &a1 = addStand("A1", 0);
    staticOn(a1, "DLH4*", "DLH", "A319");
    liveryCache[40004] = "DLH A319 title";
    // A day has 24 * 60 * 60 = 86400 rounds at one a second. The last round before that must leave
    // both the twin and the cache alone.
    runRounds(86399, 86399);
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::InSim);
    runRounds(86400, 86400);
    // The round itself sets the count back to 0, after runRounds had written 86400.
    EXPECT_EQ(roundCount.load(), 0);
    EXPECT_TRUE(liveryCache.empty());
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::Removing);
}

TEST_F(EngineRound, StaticTwinsOfLiveAircraft) {
    addStand("A1", 0);
    addStand("A2", 100);
    addStand("A3", 200);
    addStand("A4", 300);
    // Taken only after the last stand is added, so that no reference is held across an insertion.
    const Stand &a1 = stands[0], &a2 = stands[1], &a3 = stands[2], &a4 = stands[3];
    liveOnGround("BAW12", 40012, "G-EUPA");
    LiveAircraft &airborne = liveOnGround("KLM5", 40005);
    airborne.groundMode = false;
    staticOn(a1, "BAW12", "BAW");                                          // no star: another aircraft
    staticOn(a2, "BAW12*", "BAW", "A320", LifecycleState::CreationQueued); // not in the simulator yet
    staticOn(a3, "BAW99*", "BAW").identity.registration = "G-EUPA";        // the same registration
    staticOn(a4, "KLM5*", "KLM", "B738");                                  // its live twin flies
    staticOn(a1, "BAW12*", "BAW");                                         // a second twin waits
    gf_removeStaticTwinsOfLive();
    // In the order of the staticOn calls. Index 2 goes although its callsign differs, because the
    // registration matches; index 4 also belongs to the live BAW12 but is left for the next call.
    const LifecycleState expected[] = {LifecycleState::InSim, LifecycleState::CreationQueued, LifecycleState::Removing,
                                       LifecycleState::InSim, LifecycleState::InSim};
    for (std::size_t i = 0; i < staticAircraft.size(); ++i)
        EXPECT_EQ(staticAircraft[i].state, expected[i]) << staticAircraft[i].identity.callsign;
    gf_removeStaticTwinsOfLive();
    EXPECT_EQ(staticAircraft[4].state, LifecycleState::Removing);
}

TEST_F(EngineRound, RecentLiveKeysOnePerRound) {
    Stand &a1 = addStand("A1", 0);
    staticOn(a1, "BAW3*").identity.registration = "G-EUPB";
    LiveAircraft &live = liveOnGround("BAW3", 40003, "G-EUPB");
    // Keys are taken from the front, one a round, and a key without an aircraft uses up its round
    // too. So 40003 gets its search for a static twin only in round 2.
    recentLiveKeys = {40099, 40003}; // the first aircraft was erased before its round
    runRounds(1, 1);
    EXPECT_EQ(recentLiveKeys.size(), 1u);
    EXPECT_FALSE(live.identity.coupleSearched);
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::InSim);
    runRounds(2, 2);
    EXPECT_TRUE(recentLiveKeys.empty());
    EXPECT_TRUE(live.identity.coupleSearched);
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::Removing);
}

TEST_F(EngineRound, WindowRequests) {
    addStand("A1", 0);
    addStand("A2", 100);
    const Stand &a1 = stands[0], &a2 = stands[1];
    staticOn(a1, "BAW1*");
    staticOn(a2, "BAW2*");
    liveAircraft.push_back(liveOf("EZY9", 40010, LifecycleState::CreationQueued)); // stopped by its admission
    liveOnGround("EZY9", 40009);
    INITIAL_LOAD_ONLY.set(false);
    flushStaticRequested = true;
    BLOCK_CALLSIGN.set("EZY9");
    blockCallsignChanged = true;
    runRounds(1, 1);
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::Removing);
    EXPECT_EQ(staticAircraft[1].state, LifecycleState::Removing);
    // It was switched off above, so the flush turned it on. With it on, the twenty-minute renewal
    // does not by itself refill the stands.
    EXPECT_TRUE(INITIAL_LOAD_ONLY.get());
    // Both aircraft carry the blocked callsign, but only the one in the simulator is removed.
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::CreationQueued);
    EXPECT_EQ(liveAircraft[1].state, LifecycleState::Removing);
    EXPECT_FALSE(flushStaticRequested.load());
    EXPECT_FALSE(blockCallsignChanged.load());
}

TEST_F(EngineRound, PauseEmptiesThePositionBuffersOnce) {
    {
        std::lock_guard lock(trafficBufferMutex);
        readerFlightRunning = true;
    }
    aiPositionBuffers[0].resize(3);
    aiPositionBuffers[1].resize(2);
    gf_engineIdlePass();
    EXPECT_TRUE(flightPaused.load());
    EXPECT_TRUE(aiPositionBuffers[0].empty());
    EXPECT_TRUE(aiPositionBuffers[1].empty());
    EXPECT_FALSE(readerFlightRunning);
    // Refilled as a probe: the second idle pass finds flightPaused already set and must leave the
    // buffer as it is.
    aiPositionBuffers[0].resize(1);
    gf_engineIdlePass();
    EXPECT_EQ(aiPositionBuffers[0].size(), 1u);
    runRounds(7, 7);
    EXPECT_FALSE(flightPaused.load());
    EXPECT_TRUE(readerFlightRunning);
}

TEST_F(EngineRound, ResetEmptiesTheEngine) {
    Stand &a1 = addStand("A1", 0);
    staticOn(a1, "BAW1*");
    liveOnGround("EZY9", 40009);
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{"EDDF", "FRA", 50.0, 8.0, 364};
    }
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirportAltitude = 364;
    }
    {
        std::lock_guard lock(parkAirportsMutex);
        parkAirports.push_back({"EDDF", "", {50, 8}, 0});
    }
    // From here each list, flag and number gets a value other than its reset one, so that one the
    // reset forgets shows up below. New engine state belongs both here and in the checks.
    gf_postEngineEvent({});
    pendingCreatedObjects.push_back({});
    ghostCallsigns.push_back("X");
    staticCandidates.push_back({});
    liveryCache[40009] = "title";
    creationKeys.push_back(40009);
    removalQueue.push_back(7);
    liveCreationQueue.push_back(requestOf("EZY9", 40009));
    staticCreationQueue.push_back(requestOf("BAW1*", 1));
    staticRemovals.push_back({"BAW1*", 1});
    trafficBuffer.resize(2);
    trafficIntakeQueue.resize(2);
    trafficFeedRemaining = 2;
    flareInProgress = true;
    guiBusy = true;
    parkAirportLoadPending = true;
    softLearningAllowed = true;
    qnhHpa = 998;
    apfAirportName = "Frankfurt";
    apfPublisher = "someone";
    apfAltitude = 364;
    learnedChangeCount = 3;
    noMatchKeys = {"BAW A320"};
    gui.liveCount = 4;
    gui.parkedLiveCount = 2;
    gui.parkedStaticCount = 1;
    gf_resetEngine();
    EXPECT_TRUE(parkAirport.code.empty() && parkAirport.iata.empty());
    EXPECT_EQ(parkAirport.lat, 0);
    EXPECT_FALSE(parkAirportAltitude.has_value());
    EXPECT_EQ(gui.liveCount + gui.parkedLiveCount + gui.parkedStaticCount, 0);
    EXPECT_TRUE(engineEvents.empty() && pendingCreatedObjects.empty() && ghostCallsigns.empty());
    EXPECT_TRUE(staticCandidates.empty() && liveryCache.empty() && creationKeys.empty() && parkAirports.empty());
    EXPECT_TRUE(removalQueue.empty() && liveCreationQueue.empty() && staticCreationQueue.empty());
    EXPECT_TRUE(staticRemovals.empty() && staticAircraft.empty() && liveAircraft.empty() && stands.empty());
    EXPECT_TRUE(trafficBuffer.empty() && trafficIntakeQueue.empty());
    EXPECT_EQ(trafficFeedRemaining, 0);
    EXPECT_FALSE(flareInProgress || guiBusy || parkAirportLoadPending || softLearningAllowed);
    EXPECT_EQ(qnhHpa.load(), 1013);
    EXPECT_TRUE(apfAirportName.empty() && apfPublisher.empty());
    EXPECT_EQ(apfAltitude, -1);
    EXPECT_EQ(learnedChangeCount, 0);
    EXPECT_TRUE(noMatchKeys.empty());
}

} // namespace
} // namespace ozk::test

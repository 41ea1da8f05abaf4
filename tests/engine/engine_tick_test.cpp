// The engine tick: pacing of creations and removals, the hand-over of positions, and the engine events
// with the first settings of a new object.
#include "engine/engine_tick.h"

#include "engine/removal.h"
#include "simlink/flight_plan.h"
#include "simlink/sim_client.h"
#include "simlink/sim_ids.h"
#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

// The meaning of the values depends on the kind: StaticCg carries the centre of gravity in feet
// and the pitch in radians. Creation events find their aircraft by key, as it has no object id
// yet; StaticCg, HeightData and ObjectRemoved find it by object id.
EngineEvent eventOf(EngineEventKind kind, std::uint32_t objectId, std::int32_t key, double value1 = 0,
                    double value2 = 0) {
    EngineEvent event;
    event.kind = kind;
    event.objectId = objectId;
    event.key = key;
    event.value1 = value1;
    event.value2 = value2;
    return event;
}

using EngineTick = EngineTest;

TEST_F(EngineTick, CreationsEveryFiftyTicksLiveFirstRemovalsEveryTen) {
    for (const char *callsign : {"L1", "L2"})
        liveCreationQueue.push_back(requestOf(callsign, 40001));
    for (const char *callsign : {"S1*", "S2*"})
        staticCreationQueue.push_back(requestOf(callsign, 1));
    removalQueue = {501, 502, 503};
    std::vector<std::pair<int, std::string>> created;
    std::vector<std::pair<int, std::uint32_t>> removed;
    // The queues are emptied after every tick, so t is the tick on which a request left. Without
    // that a request would be recorded again on each later tick.
    for (int t = 0; t < 200; ++t) {
        gf_engineTick();
        const std::lock_guard lock(simRequestMutex);
        for (const AiCreateRequest &r : aiCreateQueue)
            created.emplace_back(t, r.callsign);
        for (const std::uint32_t id : aiRemoveQueue)
            removed.emplace_back(t, id);
        aiCreateQueue.clear();
        aiRemoveQueue.clear();
    }
    // Tick 0 already counts as due. S1* has waited since then but goes only at 100, once the live
    // queue is empty. Removals keep their own pace: 501 leaves on the same tick as L1.
    EXPECT_EQ(created, (std::vector<std::pair<int, std::string>>{{0, "L1"}, {50, "L2"}, {100, "S1*"}, {150, "S2*"}}));
    EXPECT_EQ(removed, (std::vector<std::pair<int, std::uint32_t>>{{0, 501}, {10, 502}, {20, 503}}));
    EXPECT_EQ(engineTickCount.load(), 200);
}

TEST_F(EngineTick, OneCreationRequestBuiltPerTickFromTheAircraftsPosition) {
    LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 1000), pointAt(0, 0, 0, 2000)});
    a.state = LifecycleState::CreationQueued;
    // The aircraft keeps its heading in radians, while the request carries degrees: pi / 2 becomes
    // 90.
    a.heading = std::numbers::pi / 2;
    a.liveryTitle = "Airbus A320 British Airways";
    liveAircraft.push_back(a);
    // The same key twice: one tick takes one entry and builds one request, and the other entry
    // stays.
    creationKeys = {40001, 40001};
    // Not a multiple of 50, so no creation is sent on this tick and the request just built is
    // still in the queue to be looked at.
    engineTickCount = 1;
    gf_engineTick();
    ASSERT_EQ(liveCreationQueue.size(), 1u);
    const AiCreateRequest &r = liveCreationQueue.front();
    EXPECT_EQ(r.callsign, "BAW12");
    EXPECT_EQ(r.hexId, 40001);
    EXPECT_DOUBLE_EQ(r.initPos.Heading, 90);
    EXPECT_EQ(r.initPos.OnGround, 1u);
    EXPECT_EQ(creationKeys.size(), 1u);
}

TEST_F(EngineTick, ALiveCreationLeavesWithThePositionItsTrackHasReached) {
    struct Case {
        const char *what;
        std::int32_t sentAt;
        double lastAltitudeFt; // of the third point
        double eastM;          // where the creation puts the aircraft
        double headingDeg;
        std::int32_t frontDue;
    };
    // Reports 0, 1000 and 2000 m east, due at ticks 1000, 1200 and 1400; the heading was 80 degrees.
    const Case cases[] = {{"before its first point is due", 900, 7000, 0, 90, 1000},
                          {"halfway to the second point", 1100, 7000, 500, 90, 1100},
                          {"after its last point", 1500, 7000, 2000, 80, 1500},
                          {"a landing on the way", 1300, 0, 1000, 90, 1300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        LiveAircraft a =
            inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 360, 1000, 7000), pointAt(0, 1000, 360, 1200, 7000),
                                                    pointAt(0, 2000, 360, 1400, c.lastAltitudeFt)});
        a.state = LifecycleState::CreationQueued;
        a.objectId = 0;
        a.heading = 80 * degToRad;
        liveAircraft.push_back(a);
        // Built while the aircraft is still at its first point; the tick below must replace that
        // position before the request leaves.
        liveCreationQueue.push_back(gf_liveCreationRequest(a));
        // Each of the send ticks is a multiple of 50, so the creation goes out on this very tick.
        engineTickCount = c.sentAt;
        gf_engineTick();
        const std::lock_guard lock(simRequestMutex);
        ASSERT_EQ(aiCreateQueue.size(), 1u);
        const SIMCONNECT_DATA_INITPOSITION &at = aiCreateQueue.front().initPos;
        const TrackPoint where = pointAt(0, c.eastM, 0, 0);
        // Nautical miles times 1852 gives metres, so the position must agree to a centimetre.
        EXPECT_NEAR(gf_distanceNm({at.Latitude, at.Longitude}, {where.lat, where.lon}) * 1852, 0, 0.01);
        EXPECT_DOUBLE_EQ(at.Altitude, 7000);
        EXPECT_EQ(at.OnGround, 0u);
        EXPECT_NEAR(at.Heading, c.headingDeg, 0.01);
        // The front of the track becomes the place and tick of sending, so the motion goes on from
        // where the object is created. Before the first point is due, the track keeps its 1000.
        EXPECT_EQ(liveAircraft[0].track.front().dueTick, c.frontDue);
    }
}

TEST_F(EngineTick, PositionsDroppedWhileTheLinkHoldsItsLockAtLowFrameRates) {
    // Between two segment steps: the tick takes no lock but the hand-over's.
    liveAircraft.push_back(inSimAircraft(AircraftCategory::Large, {pointAt(100, 0, 10, 5000)}));
    engineTickCount = 1;
    simFrameRate = 50;
    std::mutex gate;
    std::condition_variable cv;
    bool held = false, release = false;
    // Plays the simulator link. It keeps simRequestMutex for its whole life, since waiting on cv
    // gives up only the gate's lock.
    std::thread link([&] {
        const std::lock_guard sim(simRequestMutex);
        std::unique_lock lock(gate);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(gate);
        // Without this wait the motion pass could run before the link has its lock, and the
        // positions would be handed over after all. The predicate also covers a notification that
        // came before the wait.
        cv.wait(lock, [&] { return held; });
    }
    // Must return without waiting for simRequestMutex: release is set only afterwards, so a
    // blocking lock here would hang the test.
    lf_moveLiveAircraft();
    {
        const std::lock_guard lock(gate);
        release = true;
        cv.notify_all();
    }
    // Ends the thread and with it the hold on simRequestMutex, which the second pass needs free.
    link.join();
    // The positions of the held pass are dropped, not saved up, so the next pass hands over one
    // entry and not two.
    EXPECT_TRUE(aiPositionWrite->empty());
    EXPECT_TRUE(aiPositionRead->empty());
    lf_moveLiveAircraft();
    ASSERT_EQ(aiPositionRead->size(), 1u);
    EXPECT_EQ(aiPositionRead->front().objectId, 301u);
}

TEST_F(EngineTick, FirstSettingsOfANewLiveObject) {
    struct Case {
        const char *what;
        double altitudeFt;
        FlightPhase phase;
        std::vector<Event> events;
    };
    // The order counts too, because whole vectors are compared.
    const std::vector<Event> taxiing{{EventSpoilersSet, 0},     {EventEngineAutoStart, 0},  {EventNavLightsSet, 1},
                                     {EventBeaconLightsSet, 1}, {EventLandingLightsSet, 0}, {EventTaxiLightsSet, 1},
                                     {EventStrobesSet, 0},      {EventLogoLightsSet, 1},    {EventCabinLightsSet, 1},
                                     {EventThrottleSet, 0},     {EventFlapsSet, 3072}};
    const std::vector<Event> parked{
        {EventSpoilersSet, 0},      {EventEngineAutoShutdown, 0}, {EventNavLightsSet, 0}, {EventBeaconLightsSet, 0},
        {EventLandingLightsSet, 0}, {EventTaxiLightsSet, 0},      {EventStrobesSet, 0},   {EventLogoLightsSet, 1},
        {EventCabinLightsSet, 1},   {EventThrottleSet, 0},        {EventFlapsSet, 0}};
    // An aircraft in the air gets nine events: no throttle and no flaps setting is sent to it.
    const std::vector<Event> flying{{EventSpoilersSet, 0},     {EventEngineAutoStart, 0},  {EventNavLightsSet, 1},
                                    {EventBeaconLightsSet, 1}, {EventLandingLightsSet, 0}, {EventTaxiLightsSet, 0},
                                    {EventStrobesSet, 1},      {EventLogoLightsSet, 0},    {EventCabinLightsSet, 1}};
    const Case cases[] = {{"taxiing", 0, FlightPhase::Taxi, taxiing},
                          {"parked", 0, FlightPhase::Parked, parked},
                          {"above 10000 ft", 12000, FlightPhase::Airborne, flying}};
    // resetEngine does not touch this setting, so it survives the resets in the loop and has to be
    // put back by hand at the end.
    NAV_LIGHTS_WHILE_PARKED.set(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        LiveAircraft a =
            inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 100000, c.altitudeFt), pointAt(1, 0, 0, 200000)});
        a.state = LifecycleState::CreationQueued;
        a.objectId = 0;
        a.phase = c.phase;
        // Set wrong for the two ground cases on purpose: the check below then shows that the first
        // settings work out the ground mode themselves.
        a.groundMode = false;
        liveAircraft.push_back(a);
        gf_postEngineEvent(eventOf(EngineEventKind::LiveCreated, 301, 40001, 0, c.altitudeFt + 2000));
        // The object waits 200 calls for its settings. The first 199 must neither change the state
        // nor send an event.
        for (int t = 0; t < 199; ++t)
            gf_processEngineEvents();
        EXPECT_EQ(liveAircraft[0].state, LifecycleState::CreationQueued);
        EXPECT_TRUE(takeEvents().empty());
        gf_processEngineEvents();
        EXPECT_EQ(liveAircraft[0].state, LifecycleState::InSim);
        EXPECT_EQ(liveAircraft[0].objectId, 301u);
        EXPECT_EQ(liveAircraft[0].groundMode, c.altitudeFt == 0);
        EXPECT_EQ(takeEvents(), c.events);
        EXPECT_TRUE(pendingCreatedObjects.empty());
    }
    NAV_LIGHTS_WHILE_PARKED.set(NAV_LIGHTS_WHILE_PARKED.defaultValue);
}

TEST_F(EngineTick, StaticCgAndPitchRules) {
    struct Case {
        double cg, pitchDeg;
        double storedCg, storedPitchDeg;
    };
    // A centre of gravity from 1 to 35 is taken, and one outside, such as 0.5 or 40, leaves the
    // stored 5. The pitch is treated differently: -0.9 and 2.5 degrees are taken, but -1 and 2.6
    // are replaced by 0.7 degrees.
    const Case cases[] = {{0.5, 0, 5, 0},  {1, 0, 1, 0},       {35, 0, 35, 0},   {40, 0, 5, 0},
                          {5, -1, 5, 0.7}, {5, -0.9, 5, -0.9}, {5, 2.5, 5, 2.5}, {5, 2.6, 5, 0.7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cg);
        resetEngine();
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)});
        a.staticCgFt = 5;
        liveAircraft.push_back(a);
        gf_postEngineEvent(eventOf(EngineEventKind::StaticCg, 301, 0, c.cg, c.pitchDeg * degToRad));
        gf_processEngineEvents();
        EXPECT_DOUBLE_EQ(liveAircraft[0].staticCgFt, c.storedCg);
        EXPECT_NEAR(liveAircraft[0].staticPitch, c.storedPitchDeg * degToRad, 1e-12);
    }
}

TEST_F(EngineTick, HeightDataTouchDownAndGroundAltitude) {
    struct Case {
        const char *what;
        bool groundMode;
        bool approach;
        bool landed;
        double altitudeFt;
    };
    for (const Case &c :
         {Case{"on the ground already", true, true, false, 110}, Case{"on approach", false, true, true, 110},
          Case{"airborne without approach", false, false, false, 50}}) {
        SCOPED_TRACE(c.what);
        resetEngine();
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 130, 0, 50)});
        a.groundMode = c.groundMode;
        a.approachConfig = c.approach;
        a.altitudeFt = 50;
        a.staticCgFt = 10;
        liveAircraft.push_back(a);
        // The ground at 100 ft plus the centre of gravity 10 ft above it puts the aircraft at 110
        // ft in each of the three cases.
        gf_postEngineEvent(eventOf(EngineEventKind::HeightData, 301, 1, 100, 0));
        gf_processEngineEvents();
        // Only the change from air to ground in the approach configuration counts as a landing. An
        // aircraft already on the ground or without that configuration ends in ground mode with
        // landed unset.
        EXPECT_EQ(liveAircraft[0].landed, c.landed);
        EXPECT_TRUE(liveAircraft[0].groundMode);
        EXPECT_DOUBLE_EQ(liveAircraft[0].altitudeFt, c.groundMode || c.approach ? c.altitudeFt : 110);
    }
}

TEST_F(EngineTick, RemovalReportsAndRefusedCreations) {
    // The two differ in what the removal report means: Recreate keeps the aircraft in the list for
    // a new creation, while Removing erases it.
    LiveAircraft recreate = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)}, "RE1");
    recreate.state = LifecycleState::Recreate;
    recreate.objectId = 401;
    recreate.key = 40002;
    LiveAircraft gone = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)}, "GO1");
    gone.state = LifecycleState::Removing;
    gone.objectId = 402;
    gone.key = 40003;
    liveAircraft = {recreate, gone};
    // A new object of the removed one still waits for its first settings: it must not outlive it.
    pendingCreatedObjects.push_back(eventOf(EngineEventKind::LiveCreated, 402, 40003));
    gf_postEngineEvent(eventOf(EngineEventKind::ObjectRemoved, 401, 0));
    gf_postEngineEvent(eventOf(EngineEventKind::ObjectRemoved, 402, 0));
    gf_postEngineEvent(eventOf(EngineEventKind::LiveCreated, 403, 49999)); // no aircraft has the key
    gf_processEngineEvents();
    ASSERT_EQ(liveAircraft.size(), 1u);
    // Back to the state before its creation, with the object id cleared so that no later report
    // for 401 can match it.
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::NotCreated);
    EXPECT_TRUE(liveAircraft[0].readmitted);
    EXPECT_EQ(liveAircraft[0].objectId, 0u);
    EXPECT_EQ(liveAircraft[0].throttleIndex, 5);
    EXPECT_TRUE(pendingCreatedObjects.empty());

    // An object id that is no AI object of the program is a failed creation.
    liveAircraft[0].state = LifecycleState::CreationQueued;
    gf_postEngineEvent(eventOf(EngineEventKind::LiveCreated, 1, 40002));
    // One call is enough: a failed creation does not go through the wait for the first settings.
    gf_processEngineEvents();
    EXPECT_TRUE(liveAircraft.empty());
    EXPECT_NE(logFileText().find("RE1 objectId in liveAIAdded 1"), std::string::npos);
}

TEST_F(EngineTick, AnAircraftRemovedBeforeItsObjectCameGoesWhenItComes) {
    LiveAircraft live = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)});
    live.state = LifecycleState::CreationQueued;
    live.objectId = 0;
    // There is no object to remove yet, so the wish can only be noted on the aircraft. It is noted
    // before the copy goes into the list, and the copy carries it along.
    gf_removeAct(live);
    liveAircraft.push_back(live);
    AiAircraft parked = gf_makeParkedAct(AiAircraft{}, 1, {50, 8}, 0, false);
    parked.key = 7;
    parked.state = LifecycleState::CreationQueued;
    gf_removeAct(parked);
    staticAircraft.push_back(parked);
    gf_postEngineEvent(eventOf(EngineEventKind::LiveCreated, 611, 40001));
    gf_postEngineEvent(eventOf(EngineEventKind::StaticCreated, 612, 7));
    gf_processEngineEvents();
    // Each object is queued for removal as soon as its id is known, in the order of the reports.
    // Neither gets as far as waiting for first settings.
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{611, 612}));
    EXPECT_TRUE(pendingCreatedObjects.empty());
}

TEST_F(EngineTick, AFlightPlanThatCannotBeDeletedIsLogged) {
    flightPlanFolder = std::filesystem::current_path() / "orig_dest";
    // The plan is looked for under the object id, 301. A folder that is not empty cannot be
    // deleted like a file, which forces the error.
    std::filesystem::create_directories(flightPlanFolder / "301.pln" / "inside"); // a folder in its place
    LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)});
    a.flightPlanSet = true;
    liveAircraft.push_back(a);
    gf_postEngineEvent(eventOf(EngineEventKind::ObjectRemoved, 301, 0));
    // The failure is only logged. The aircraft must still leave the list, or it would stay there
    // without an object.
    EXPECT_NO_THROW(gf_processEngineEvents());
    EXPECT_TRUE(liveAircraft.empty());
    EXPECT_NE(logFileText().find("301.pln could not be deleted"), std::string::npos);
    // Not part of resetEngine, so later tests would otherwise still use this folder.
    flightPlanFolder.clear();
}

TEST_F(EngineTick, BlockedAircraft) {
    LiveAircraft waiting = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)}, "BLK1");
    waiting.state = LifecycleState::NotCreated;
    LiveAircraft flying = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)}, "BLK2");
    flying.key = 40002;
    // The builder gives both the object id 301, so the blocked events can tell them apart only by
    // key.
    liveAircraft = {waiting, flying};
    gf_postEngineEvent(eventOf(EngineEventKind::Blocked, 0, 40001));
    gf_postEngineEvent(eventOf(EngineEventKind::Blocked, 0, 40002));
    gf_processEngineEvents();
    // An aircraft not yet created is only flagged. Its id must not reach the removal queue, which
    // is why a single 301 is expected below.
    EXPECT_TRUE(liveAircraft[0].removeFlag);
    EXPECT_EQ(liveAircraft[1].state, LifecycleState::Removing);
    EXPECT_EQ(removalQueue, std::deque<std::uint32_t>{301});
}

} // namespace

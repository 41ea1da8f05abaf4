// The program's AI objects through the connection thread and the stand-in: creations recognised by
// their ATC id, refusals, removals, heights, the static CG, and the frame flush of the queues.
#include "tests/simlink/sim_client_fixture.h"

#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/user_aircraft.h"

#include <algorithm>
#include <numbers>

namespace ozk::test {
namespace {

using simstandin::CallRecord;
using simstandin::SimObject;

class AiObjects : public SimClientTest {
protected:
    AiObjects() { connect(); }

    // The object the stand-in made for a creation of this client.
    std::optional<SimObject> createdObject(std::size_t count) {
        std::optional<SimObject> found;
        server_->waitUntil([&] {
            const auto objects = server_->objects();
            if (objects.size() < count) return false;
            found = objects[count - 1];
            return true;
        });
        return found;
    }

    // A creation made, recognised and released; returns the simulator's object id.
    std::uint32_t createRecognised(const std::string &callsign, std::int32_t hexId) {
        // Counted before the creation is queued: with two objects present, count is 3 and
        // createdObject() returns the third, which is the new one.
        const std::size_t count = server_->objects().size() + 1;
        gf_queueAiCreation(creation(callsign, hexId));
        frame();
        const auto object = createdObject(count);
        EXPECT_TRUE(object);
        // Asked for only once the object exists, because the creation is recognised from the
        // in-range reply, which has to contain it.
        requestAircraftInRange();
        // The key decides which event to wait for: 4000020 waits for LiveCreated, 17 would wait
        // for StaticCreated.
        waitForEvent(hexId > 10000 ? EngineEventKind::LiveCreated : EngineEventKind::StaticCreated);
        return object ? object->id : 0;
    }

    // Takes the mutex that frame handling needs as well, so an id is never added while a frame is
    // emptying the queue.
    static void push(std::vector<std::uint32_t> &queue, std::uint32_t id) {
        std::lock_guard lock(simRequestMutex);
        queue.push_back(id);
    }

    std::vector<CallRecord> callsOf(const std::string &function) const {
        std::vector<CallRecord> found;
        for (const auto &call : server_->calls())
            if (call.function == function) found.push_back(call);
        return found;
    }
};

// Live and static creations, with callsigns longer than the simulator's ATC id keeps.
TEST_F(AiObjects, CreationsBecomeReleasedFrozenObjects) {
    // The expected ids end at 11 characters. JA12345678ABC has 13 and loses its last two;
    // N12345678AB* has 12 and loses the B instead of the star, because the star marks a static
    // aircraft and must survive the cut.
    const struct {
        std::string callsign;
        std::int32_t hexId;
        std::string atcId; // as the simulator keeps it
        EngineEventKind kind;
    } cases[] = {
        {"DLH4AB", 4000001, "DLH4AB", EngineEventKind::LiveCreated},
        {"D-AIBA*", 17, "D-AIBA*", EngineEventKind::StaticCreated},
        {"N12345678AB*", 18, "N12345678A*", EngineEventKind::StaticCreated},
        {"JA12345678ABC", 4000002, "JA12345678A", EngineEventKind::LiveCreated},
    };
    // All four are queued before the first frame, so this also covers several creations pending at
    // once, each of which must be matched to its own object.
    for (const auto &c : cases)
        gf_queueAiCreation(creation(c.callsign, c.hexId));
    frame();
    const auto objects = createdObject(4);
    ASSERT_TRUE(objects);
    requestAircraftInRange();
    std::vector<EngineEvent> events;
    // The events may come in several batches and takeEvents() hands each one out once, so they are
    // gathered here until there are four.
    ASSERT_TRUE(eventually([&] {
        for (const auto &event : takeEvents())
            events.push_back(event);
        return events.size() == 4;
    }));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.callsign);
        const auto all = server_->objects();
        // The object is looked up by its shortened id and the event by its key, so the id
        // comparison below proves that the two were paired correctly even for the callsigns that
        // were cut.
        const auto object =
            std::find_if(all.begin(), all.end(), [&](const SimObject &o) { return o.atcId == c.atcId; });
        ASSERT_NE(object, all.end());
        const auto event =
            std::find_if(events.begin(), events.end(), [&](const EngineEvent &e) { return e.key == c.hexId; });
        ASSERT_NE(event, events.end());
        EXPECT_EQ(event->kind, c.kind);
        EXPECT_EQ(event->objectId, object->id);
        EXPECT_EQ(event->timer, 0);
        EXPECT_EQ(event->value1, 0);
        // A live creation reports the object's height above ground, a static one reports 0.
        EXPECT_DOUBLE_EQ(event->value2, c.kind == EngineEventKind::LiveCreated ? object->altitudeAglFt() : 0);
    }
    EXPECT_TRUE(pendingCreations.empty());
    EXPECT_TRUE(newObjectIds.empty());
    frame(); // the freezes queued at the recognition
    for (const auto &object : server_->objects())
        EXPECT_TRUE(object.released && object.frozenLatLon && object.frozenAltitude && object.frozenAttitude)
            << object.atcId;

    // From now on the in-range replies carry heights, but not for the static aircraft marked '*'.
    requestAircraftInRange();
    // The wait can end before every height has come, so one more frame is run and the events it
    // leaves are added to the same list.
    const auto heights = waitForEvent(EngineEventKind::HeightData);
    frame();
    std::vector<std::int32_t> objectIds;
    for (const auto &event : heights)
        objectIds.push_back(static_cast<std::int32_t>(event.objectId));
    for (const auto &event : takeEvents())
        objectIds.push_back(static_cast<std::int32_t>(event.objectId));
    std::vector<std::int32_t> expected;
    for (const auto &object : server_->objects())
        if (object.atcId.back() != '*') expected.push_back(static_cast<std::int32_t>(object.id));
    // Only the received ids are sorted. The expected ones keep the order of server_->objects(), so
    // the comparison also relies on that order being ascending.
    std::sort(objectIds.begin(), objectIds.end());
    EXPECT_EQ(objectIds, expected);
}

TEST_F(AiObjects, RefusedCreationIsGone) {
    // The refusal hits the first creation to arrive, so KLM1 fails and KLM2 goes through; this
    // relies on the queue being sent in order.
    server_->refuseNextCreations(1);
    gf_queueAiCreation(creation("KLM1", 4000010));
    gf_queueAiCreation(creation("KLM2", 4000011));
    frame();
    const auto events = waitForEvent(EngineEventKind::ObjectGone);
    ASSERT_EQ(events.size(), 1u);
    // No object was ever made, so the id is 0 and only the key tells which creation failed.
    EXPECT_EQ(events[0].objectId, 0u);
    EXPECT_EQ(events[0].key, 4000010);
    // KLM2 stays pending although it was accepted, since no in-range reply has been requested that
    // could recognise it.
    ASSERT_EQ(pendingCreations.size(), 1u);
    EXPECT_EQ(pendingCreations[0].callsign, "KLM2");

    // A refusal naming no pending creation changes nothing.
    server_->sendException(22, 9999, 1);
    frame();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(pendingCreations.size(), 1u);
}

TEST_F(AiObjects, RemovalsOfTheProgramAndOfTheSimulator) {
    const std::uint32_t ours = createRecognised("EZY12", 4000020);
    // Put into the simulator directly, without a creation by the program, for the removal at the
    // end of the test.
    const std::uint32_t own = server_->addObject(SimObject{});
    // Two ids are queued but a single AIRemoveObject call is expected, and the event names ours:
    // the entry for the user aircraft must be dropped before a call is made, without holding up
    // the one behind it.
    push(aiRemoveQueue, userObjectId);
    push(aiRemoveQueue, ours);
    frame();
    EXPECT_EQ(callsOf("AIRemoveObject").size(), 1u);
    auto events = waitForEvent(EngineEventKind::ObjectRemoved);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].objectId, ours);
    EXPECT_FALSE(server_->object(ours));
    EXPECT_TRUE(logHas("!Simconnect call to remove AI ac with objectId 2\r\n"));

    // The program makes no call for this one; a removal that starts in the simulator must produce
    // the same event.
    server_->removeObject(own);
    events = waitForEvent(EngineEventKind::ObjectRemoved);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].objectId, own);
}

// Aircraft the simulator made itself: logged once as unknown, then heights up to 2500 ft above ground.
TEST_F(AiObjects, HeightDataUpTo2500FeetAndStaticCg) {
    const SimObject user = server_->user();
    const auto place = [&](const char *atcId, double aglFt) {
        SimObject object;
        object.atcId = atcId;
        object.latitudeDeg = user.latitudeDeg + 0.01;
        object.longitudeDeg = user.longitudeDeg;
        // The ground height is copied from the user aircraft, so altitudeFt minus groundAltitudeFt
        // gives back aglFt, the value the height events are checked against.
        object.groundAltitudeFt = user.groundAltitudeFt;
        object.altitudeFt = user.groundAltitudeFt + aglFt;
        return server_->addObject(object);
    };
    const std::uint32_t onGround = place("AFR1", 8);
    const std::uint32_t at2500 = place("AFR2", 2500);
    // Just over the limit. Its id is not kept, because the count of two events below already shows
    // that it was left out.
    place("AFR3", 2500.1);
    frame();
    // This first reply only settles the new objects: it gives no events and leaves newObjectIds
    // empty. Heights come with the second request.
    requestAircraftInRange();
    frame();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(logHas("===> just created, but not by VLMR_P3D, oid: " + std::to_string(onGround) +
                       ", callsign \"AFR1\" unknown\r\n"));
    EXPECT_TRUE(newObjectIds.empty());

    requestAircraftInRange();
    frame();
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 2u);
    for (const auto &event : events) {
        EXPECT_EQ(event.kind, EngineEventKind::HeightData);
        EXPECT_DOUBLE_EQ(event.value1, user.groundAltitudeFt);
    }
    // The two events may come in either order, so they are told apart by object id.
    const auto &low = events[0].objectId == onGround ? events[0] : events[1];
    const auto &high = events[0].objectId == onGround ? events[1] : events[0];
    // The key is 1 for the object 8 ft up, the same height as the static CG expected below, and 0
    // for the one at 2500 ft, which still counts as within the limit.
    EXPECT_EQ(low.key, 1);
    EXPECT_DOUBLE_EQ(low.value2, 8);
    EXPECT_EQ(high.objectId, at2500);
    EXPECT_EQ(high.key, 0);
    EXPECT_DOUBLE_EQ(high.value2, 2500);

    {
        // The request is made under the lock, and the scope ends before the wait, because frames
        // skip their work while the lock is held.
        std::lock_guard lock(simRequestMutex);
        ASSERT_EQ(
            gf_simRequestData(simConnectHandle, RequestStaticCg, DefineStaticCg, onGround, SIMCONNECT_PERIOD_ONCE),
            S_OK);
    }
    const auto cg = waitForEvent(EngineEventKind::StaticCg);
    ASSERT_EQ(cg.size(), 1u);
    EXPECT_EQ(cg[0].objectId, onGround);
    EXPECT_DOUBLE_EQ(cg[0].value1, 8);
    // The angle arrives in radians: 0.5 degrees is about 0.0087266.
    EXPECT_NEAR(cg[0].value2, 0.5 * std::numbers::pi / 180, 1e-12);
}

// Positions and client events go to the program's objects only, never to the user aircraft; a flaps
// event is wrapped in releases of the AI control.
TEST_F(AiObjects, FrameSendsToAiObjectsOnly) {
    gf_requestUserAcPosition();
    // userObjectId has to hold the simulator's id first, or the entries below would not name the
    // user aircraft and the checks on it would prove nothing.
    ASSERT_TRUE(eventually([&] { return userObjectId == server_->user().id; }));
    const std::uint32_t ai = createRecognised("BAW9", 4000030);
    // Sends what the recognition queued, so that those calls do not mix with the ones counted from
    // here on.
    frame();
    const std::size_t releasesBefore = callsOf("AIReleaseControl").size();
    {
        std::lock_guard lock(simRequestMutex);
        // The two positions differ only in their object id, so the id alone must decide that one
        // is dropped and the other sets the altitude to 400.
        aiPositionRead->push_back(AiPositionSet{50.1, 8.6, 0, 0, 1, 400, 0, 0, userObjectId});
        aiPositionRead->push_back(AiPositionSet{50.1, 8.6, 0, 0, 1, 400, 0, 0, ai});
        simEventQueue.push_back({ai, EventFlapsSet, 2});
    }
    gf_queueNavLights(userObjectId, 0);
    gf_queueNavLights(ai, 1);
    frame();
    EXPECT_EQ(server_->user().positionSets, 0u);
    EXPECT_EQ(server_->object(ai)->positionSets, 1u);
    EXPECT_DOUBLE_EQ(server_->object(ai)->altitudeFt, 400);
    EXPECT_TRUE(server_->user().events.empty());
    EXPECT_EQ(server_->object(ai)->events.back(), (simstandin::ObjectEvent{"NAV_LIGHTS_SET", 1}));
    EXPECT_TRUE(logHas("!Simconnect call to transmit event 208 to AI ac with objectId " + std::to_string(userObjectId) +
                       "\r\n"));

    std::vector<std::string> sequence;
    const auto calls = server_->calls();
    for (auto call = calls.begin(); call != calls.end(); ++call)
        if (call->function == "AIReleaseControl" || call->function == "TransmitClientEvent")
            sequence.push_back(call->function + " " + call->arguments);
    // The last four records are this frame's: release, flaps, release, then the lights. The lights
    // event has no releases of its own, which is why the count grows by two and not four.
    const std::vector<std::string> tail(sequence.end() - 4, sequence.end());
    const std::string id = std::to_string(ai);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "AIReleaseControl " + id + ", 103", "TransmitClientEvent " + id + ", 218, 2, 301, 0",
                        "AIReleaseControl " + id + ", 103", "TransmitClientEvent " + id + ", 208, 1, 301, 0"}));
    EXPECT_EQ(callsOf("AIReleaseControl").size(), releasesBefore + 2);
}

// A frame that finds the lock held sends nothing; the next one sends everything in order.
TEST_F(AiObjects, BusyLockSkipsTheFrame) {
    const std::uint32_t ai = createRecognised("DLH1", 4000040);
    frame();
    // Taken after the frame above has sent the freezes, so the names compared below start with the
    // first lights event.
    const std::size_t eventsBefore = server_->object(ai)->events.size();
    // Each of the seven lights becomes an event, including those set to 0, since switching a light
    // off has to be sent too.
    gf_queueLights(ai, AcLights{1, 1, 0, 1, 0, 1, 1});
    {
        std::lock_guard held(simRequestMutex);
        server_->stepFrames(30);
        ASSERT_TRUE(eventually([] { return simFrameRate != 0; })) << "the frames were handled";
        // Seven entries still queued show that the handled frames neither sent nor dropped any.
        EXPECT_EQ(simEventQueue.size(), 7u);
    }
    frame();
    const auto events = server_->object(ai)->events;
    std::vector<std::string> names;
    for (auto event = events.begin() + static_cast<std::ptrdiff_t>(eventsBefore); event != events.end(); ++event)
        names.push_back(event->name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"NAV_LIGHTS_SET", "BEACON_LIGHTS_SET", "LANDING_LIGHTS_SET", "TAXI_LIGHTS_SET",
                                        "STROBES_SET", "LOGO_LIGHTS_SET", "CABIN_LIGHTS_SET"}));
}

// After the third failed request every frame empties the queues without sending.
TEST_F(AiObjects, StoppedRequestsEmptyTheQueuesUnsent) {
    // Set directly, which puts the client into the stopped state without provoking three failures.
    simRequestsStopped = true;
    gf_queueAiCreation(creation("UAE1", 4000050));
    // The ids 500 and 501 need not name real objects, since nothing may be sent for them.
    gf_queueEngineStart(500);
    push(aiRemoveQueue, 501);
    // Taken after the queueing and before the frames, so any call the frames made would show as a
    // difference.
    const std::size_t callsBefore = server_->calls().size();
    server_->stepFrames(30);
    ASSERT_TRUE(eventually([] { return simFrameRate != 0; })) << "the frames were handled";
    // The queues are shared with the connection thread, so they are read under the lock.
    std::lock_guard lock(simRequestMutex);
    EXPECT_TRUE(simEventQueue.empty() && aiCreateQueue.empty() && aiRemoveQueue.empty());
    EXPECT_EQ(server_->calls().size(), callsBefore);
}

} // namespace
} // namespace ozk::test

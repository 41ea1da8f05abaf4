// Control events of AI aircraft: what each setter queues for the simulator link, and the control data
// set directly on an object of the stand-in simulator.
#include "engine/controls.h"

#include "core/random.h"
#include "core/settings.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_ids.h"
#include "simlink/sim_queues.h"
#include "standins/simulator/sim_server.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace ozk;
using Event = std::pair<std::int32_t, std::int32_t>; // event id, data

// Aircraft made here share this id, so takeQueuedEvents can demand it of every request.
constexpr std::uint32_t objectId = 301;

// Starts from a parked aircraft, then sets the category and the id by hand. The stand matters only
// to tests that look at cabin lights.
AiAircraft aircraftOf(AircraftCategory category, bool cargoStand = false) {
    AiAircraft aircraft = gf_makeParkedAct(AiAircraft{}, 1, {50, 8}, 0, cargoStand);
    aircraft.category = category;
    aircraft.objectId = objectId;
    return aircraft;
}

// Empties the queue under its mutex and returns the events in the order they were queued. Since
// the queue is cleared, each call sees only what was sent after the one before.
std::vector<Event> takeQueuedEvents() {
    std::lock_guard lock(simRequestMutex);
    std::vector<Event> events;
    for (const auto &request : simEventQueue) {
        EXPECT_EQ(request.objectId, objectId);
        events.emplace_back(request.eventId, request.data);
    }
    simEventQueue.clear();
    return events;
}

class Controls : public ::testing::Test {
protected:
    // The queues and the nav light setting are shared by the whole process, so they are put back
    // after each test; otherwise one test's events or setting would reach the next.
    Controls() { gf_resetSimQueues(); }
    ~Controls() override {
        gf_resetSimQueues();
        NAV_LIGHTS_WHILE_PARKED.set(NAV_LIGHTS_WHILE_PARKED.defaultValue);
    }
};

TEST_F(Controls, SettersQueueByMemoryAndCategory) {
    using Steps = std::function<void(AiAircraft &)>;
    struct Case {
        const char *name;
        AircraftCategory category;
        Steps steps;
        std::vector<Event> expected;
    };
    const Case cases[] = {
        {"throttle 0 on a new aircraft is sent once",
         AircraftCategory::Large,
         [](AiAircraft &a) {
             // A new aircraft remembers throttle step 5, so the first 0 is a change and is sent,
             // while the second equals the memory and is not.
             gf_setThrottle(a, 0);
             gf_setThrottle(a, 0);
         },
         {{EventThrottleSet, 0}}},
        {"every throttle step has its value",
         AircraftCategory::Large,
         [](AiAircraft &a) {
             // Each step differs from the one before, so none is held back. The first three values
             // are 30, 50 and 70 percent of 16383, rounded down.
             for (int step : {1, 2, 3, 4})
                 gf_setThrottle(a, step);
         },
         {{EventThrottleSet, 4914}, {EventThrottleSet, 8191}, {EventThrottleSet, 11468}, {EventThrottleSet, 16383}}},
        {"throttle step 5 is recorded only, so the same step after it is sent again",
         AircraftCategory::Large,
         [](AiAircraft &a) {
             gf_setThrottle(a, 4);
             // Step 5 changes the memory without queuing an event, so the second 4 is a change
             // again.
             gf_setThrottle(a, 5);
             gf_setThrottle(a, 4);
         },
         {{EventThrottleSet, 16383}, {EventThrottleSet, 16383}}},
        {"flaps 4 after construction sends nothing, then 0 sends 0",
         AircraftCategory::Large,
         [](AiAircraft &a) {
             // A new aircraft remembers flaps step 4, so asking for 4 is no change.
             gf_setFlaps(a, 4);
             gf_setFlaps(a, 0);
             gf_setFlaps(a, 0);
         },
         {{EventFlapsSet, 0}}},
        {"every flaps step has its value",
         AircraftCategory::Heavy,
         [](AiAircraft &a) {
             // Step 4 has the data 0, like step 0, but is a separate step in the memory.
             for (int step : {1, 2, 3, 4})
                 gf_setFlaps(a, step);
         },
         {{EventFlapsSet, 3072}, {EventFlapsSet, 10240}, {EventFlapsSet, 16383}, {EventFlapsSet, 0}}},
        {"gear and spoilers have no memory",
         AircraftCategory::Light,
         [](AiAircraft &a) {
             // Repeats go out each time, since nothing is remembered for the gear or the spoilers.
             for (int i = 0; i < 3; ++i)
                 gf_setGear(a, true);
             gf_setGear(a, false);
             gf_setSpoilers(a, true);
             gf_setSpoilers(a, true);
             gf_setSpoilers(a, false);
         },
         {{EventGearSet, 1},
          {EventGearSet, 1},
          {EventGearSet, 1},
          {EventGearSet, 0},
          {EventSpoilersSet, 16383},
          {EventSpoilersSet, 16383},
          {EventSpoilersSet, 0}}},
        {"a rotorcraft gets throttle but no flaps, gear or spoilers",
         AircraftCategory::Rotorcraft,
         [](AiAircraft &a) {
             // Flaps 1 differs from the remembered step 4, so only the category can hold this
             // event back.
             gf_setFlaps(a, 1);
             gf_setGear(a, true);
             gf_setSpoilers(a, true);
             gf_setThrottle(a, 4);
         },
         {{EventThrottleSet, 16383}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new aircraft, so no remembered step carries over.
        AiAircraft aircraft = aircraftOf(c.category);
        c.steps(aircraft);
        EXPECT_EQ(takeQueuedEvents(), c.expected);
    }
}

// Throttle steps run from 0 to 5 and flaps steps from 0 to 4, so each call is one step outside at
// either end. The exception has to come before the memory or the queue is touched: both remembered
// steps keep their starting values and nothing is queued.
TEST_F(Controls, StepOutsideTheTableThrowsAndSendsNothing) {
    const std::vector<std::function<void(AiAircraft &)>> calls{
        [](AiAircraft &a) { gf_setThrottle(a, 6); }, [](AiAircraft &a) { gf_setThrottle(a, -1); },
        [](AiAircraft &a) { gf_setFlaps(a, 5); }, [](AiAircraft &a) { gf_setFlaps(a, -1); }};
    for (const auto &call : calls) {
        AiAircraft aircraft = aircraftOf(AircraftCategory::Large);
        try {
            call(aircraft);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range &e) {
            // The exact text is part of what is checked, not just the type.
            EXPECT_STREQ(e.what(), "invalid array<T, N> subscript");
        }
        EXPECT_EQ(aircraft.throttleIndex, 5);
        EXPECT_EQ(aircraft.flapsIndex, 4);
        EXPECT_TRUE(takeQueuedEvents().empty());
    }
}

// The whole list is compared, so the order of the events is fixed too. A cargo stand is used
// because its cabin lights are always off, which keeps the last event free of chance.
TEST_F(Controls, ParkedAircraftShutsDownWithItsLights) {
    for (const bool nav : {true, false}) {
        NAV_LIGHTS_WHILE_PARKED.set(nav);
        AiAircraft aircraft = aircraftOf(AircraftCategory::Large, true);
        gf_shutDownParked(aircraft);
        EXPECT_EQ(takeQueuedEvents(), (std::vector<Event>{{EventThrottleSet, 0},
                                                          {EventFlapsSet, 0},
                                                          {EventEngineAutoShutdown, 0},
                                                          {EventNavLightsSet, nav ? 1 : 0},
                                                          {EventBeaconLightsSet, 0},
                                                          {EventLandingLightsSet, 0},
                                                          {EventTaxiLightsSet, 0},
                                                          {EventStrobesSet, 0},
                                                          {EventLogoLightsSet, 1},
                                                          {EventCabinLightsSet, 0}}));
    }
}

TEST_F(Controls, CabinLightsOfParkedAircraftByStand) {
    // A fixed seed makes the share of lit cabins the same on each run.
    gf_seedRandomEngine(17);
    for (const bool cargo : {true, false}) {
        int cabinOn = 0;
        constexpr int runs = 2000;
        for (int i = 0; i < runs; ++i) {
            AiAircraft aircraft = aircraftOf(AircraftCategory::Large, cargo);
            gf_shutDownParked(aircraft);
            // The cabin lights event is the last one queued and its data is 0 or 1, so the sum
            // counts the aircraft with lit cabins.
            cabinOn += takeQueuedEvents().back().second;
        }
        if (cargo) {
            EXPECT_EQ(cabinOn, 0);
        } else {
            // Away from cargo stands about nine in ten have lit cabins: more than 1700 and fewer
            // than 1900 of 2000.
            EXPECT_GT(cabinOn, runs * 85 / 100);
            EXPECT_LT(cabinOn, runs * 95 / 100);
        }
    }
}

// Connects to a simulator server run by the test itself and creates one object there, so control
// data can be checked where it arrives and not in a queue.
class ControlData : public Controls {
protected:
    ControlData() : current_(folder_.path()) {
        // The members are built before this body runs, so the server's port is known and the file
        // lands in the temporary folder. The stream closes with the statement, so the settings are
        // on disk before the connection is opened.
        std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << server_.port()
                                        << "\n";
        EXPECT_EQ(gf_simOpen(handle_), S_OK);
        gf_simAddDefinition(handle_, DefineAiControls);
        AiCreateRequest request{};
        request.callsign = "DLH4AB";
        request.liveryTitle = "Airbus A320 Lufthansa";
        gf_simCreateAi(handle_, request);
        // Creation is answered by the server in its own time, and the object's id is known only
        // once it exists there.
        EXPECT_TRUE(server_.waitUntil([&] { return server_.objects().size() == 1; }));
        object_ = server_.objects().at(0).id;
        // The handle is published last, when the connection is ready, and under the mutex that
        // also guards the event queue.
        std::lock_guard lock(simRequestMutex);
        simConnectHandle = handle_;
    }
    ~ControlData() override {
        {
            // The shared handle is withdrawn before the connection is closed, so no code can pick
            // up a closed handle.
            std::lock_guard lock(simRequestMutex);
            simConnectHandle = nullptr;
        }
        gf_simClose(handle_);
    }

    // The object's spoiler handle and throttle levers once the server has seen `sets` control sets.
    std::array<double, 3> controlsAfter(std::size_t sets) {
        // Waits for a number of sets instead of a length of time, so a slow server cannot cause
        // stale values to be read.
        EXPECT_TRUE(server_.waitUntil([&] { return server_.object(object_)->positionSets >= sets; }));
        const auto object = server_.object(object_);
        return {object->spoilersPercent, object->throttle1Percent, object->throttle2Percent};
    }

    // The order of these members counts: the folder must exist before it becomes the current one,
    // and destruction in reverse leaves it before it is removed.
    test::TempFolder folder_;
    test::CurrentFolder current_;
    simstandin::SimServer server_;
    HANDLE handle_ = nullptr;
    std::uint32_t object_ = 0;
};

TEST_F(ControlData, TouchDownAndReleaseByLivery) {
    struct Case {
        bool fsltl;
        std::array<double, 3> touchDown;
    };
    // The spoilers go to 100 for both kinds; only the throttle levers change sign with the livery.
    for (const Case &c : {Case{false, {100, 100, 100}}, Case{true, {100, -100, -100}}}) {
        AiAircraft aircraft = aircraftOf(AircraftCategory::Large);
        aircraft.objectId = object_;
        aircraft.fsltlLivery = c.fsltl;
        // Both rounds use one object whose count keeps growing, so the waits are relative:
        // touch-down is set one more and the release is set two more.
        const std::size_t before = server_.object(object_)->positionSets;
        gf_setTouchDownControls(aircraft);
        EXPECT_EQ(controlsAfter(before + 1), c.touchDown);
        gf_clearTouchDownControls(aircraft);
        EXPECT_EQ(controlsAfter(before + 2), (std::array<double, 3>{0, 0, 0}));
    }
}

TEST_F(ControlData, LightAircraftGetsNone) {
    AiAircraft aircraft = aircraftOf(AircraftCategory::Light);
    aircraft.objectId = object_;
    gf_setTouchDownControls(aircraft);
    // A request sent after it shows that nothing came before.
    AiAircraft large = aircraftOf(AircraftCategory::Large);
    large.objectId = object_;
    gf_clearTouchDownControls(large);
    EXPECT_EQ(controlsAfter(1), (std::array<double, 3>{0, 0, 0}));
    // The one call is the large aircraft's release; a set for the light aircraft would have made
    // it two.
    EXPECT_EQ(server_.callCount("SetDataOnSimObject"), 1u);
}

} // namespace

// The program's SimConnect calls reach the stand-in simulator with the arguments the program fixes.
#include "simlink/sim_calls.h"

#include "standins/simulator/sim_server.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <utility>

namespace {

using ozk::simstandin::SimServer;

class SimCalls : public ::testing::Test {
protected:
    SimCalls() : current_(folder_.path()) {
        // The relative name puts the file into the current folder, which current_ has set by then.
        // The stream is a temporary, so the file is closed at the end of the statement, before the
        // open call needs it.
        std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << server_.port()
                                        << "\n";
        EXPECT_EQ(gf_simOpen(handle_), S_OK);
        gf_resetSimQueues();
    }
    ~SimCalls() override {
        gf_resetSimQueues();
        // Runs before the members are destroyed, so the connection closes while the server still
        // exists. A failed open leaves the handle null and nothing to close.
        if (handle_) gf_simClose(handle_);
    }

    // The calls after Open, once the server has seen `count` of them.
    std::vector<std::pair<std::string, std::string>> callsAfterOpen(std::size_t count) {
        // The Open call is recorded as well, hence one more than count. Waiting is needed because
        // the calls arrive at the server asynchronously.
        EXPECT_TRUE(server_.waitUntil([&] { return server_.calls().size() >= count + 1; }));
        std::vector<std::pair<std::string, std::string>> calls;
        for (const auto &call : server_.calls())
            if (call.function != "Open") calls.emplace_back(call.function, call.arguments);
        return calls;
    }

    // Creates an aircraft and returns the id the server gave it. Use it once per test: it waits
    // for exactly one object and takes the first. If none appears, at() throws instead of reading
    // past the end.
    std::uint32_t createOne(const std::string &title, const std::string &callsign) {
        AiCreateRequest request{};
        // The values are latitude, longitude, altitude, pitch, bank, heading, the on-ground flag
        // and airspeed.
        request.initPos = {50.03, 8.57, 364, 0, 0, 90, 1, 0};
        request.callsign = callsign;
        request.liveryTitle = title;
        request.hexId = 4000001;
        EXPECT_EQ(gf_simCreateAi(handle_, request), S_OK);
        EXPECT_TRUE(server_.waitUntil([&] { return server_.objects().size() == 1; }));
        return server_.objects().at(0).id;
    }

    // The order of these members matters: the folder must exist before it becomes the current one,
    // and destruction runs in reverse, so the server ends first and the folder goes last.
    ozk::test::TempFolder folder_;
    ozk::test::CurrentFolder current_;
    SimServer server_;
    HANDLE handle_ = nullptr;
};

TEST_F(SimCalls, SetUpAndRequestsCarryTheirFixedArguments) {
    gf_simSubscribe(handle_, EventFrame);
    // One call here becomes four recorded ones, one for each variable of the definition, so the
    // fourteen calls of this test give seventeen entries.
    gf_simAddDefinition(handle_, DefineAircraftInRange);
    gf_simMapClientEvent(handle_, EventFreezeLatLonSet);
    gf_simAddToAiControlGroup(handle_, EventGearSet);
    gf_simSetAiControlGroupPriority(handle_);
    // The two requests differ in their period, which is the fourth recorded value: 1 for once, 4
    // for every second.
    gf_simRequestData(handle_, RequestUserState, DefineUserState, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE);
    gf_simRequestData(handle_, RequestUserOnGround, DefineOnGround, SIMCONNECT_OBJECT_ID_USER,
                      SIMCONNECT_PERIOD_SECOND);
    gf_simRequestAircraftInRange(handle_, 47040);
    // A negative value must arrive as -1 and not as a large unsigned number.
    gf_simTransmitEvent(handle_, 12, EventFlapsSet, -1);
    gf_simReleaseControl(handle_, 12);
    gf_simRemoveAi(handle_, 12);
    gf_simSetFlightPlan(handle_, 12, "C:\\users\\me\\orig_dest\\12.pln");
    gf_simUnsubscribe(handle_, EventFrame);
    gf_simClearDefinition(handle_, DefineAircraftInRange);

    const std::vector<std::pair<std::string, std::string>> expected{
        {"SubscribeToSystemEvent", "204, \"Frame\""},
        {"AddToDataDefinition", "404, \"Plane Alt Above Ground\", \"feet\", 4, 0, 4294967295"},
        {"AddToDataDefinition", "404, \"Ground Altitude\", \"feet\", 4, 0, 4294967295"},
        {"AddToDataDefinition", "404, \"SIM ON GROUND\", \"Bool\", 2, 0, 4294967295"},
        {"AddToDataDefinition", "404, \"ATC ID\", \"\", 6, 0, 4294967295"},
        {"MapClientEventToSimEvent", "215, \"FREEZE_LATITUDE_LONGITUDE_SET\""},
        {"AddClientEventToNotificationGroup", "301, 220, 1"},
        {"SetNotificationGroupPriority", "301, 1"},
        {"RequestDataOnSimObject", "109, 403, 0, 1, 0, 0, 0, 0"},
        {"RequestDataOnSimObject", "108, 409, 0, 4, 0, 0, 0, 0"},
        {"RequestDataOnSimObjectType", "101, 404, 47040, 2"},
        {"TransmitClientEvent", "12, 218, -1, 301, 0"},
        {"AIReleaseControl", "12, 103"},
        {"AIRemoveObject", "12, 105"},
        {"AISetAircraftFlightPlan", "12, \"C:\\users\\me\\orig_dest\\12.pln\", 110"},
        {"UnsubscribeFromSystemEvent", "204"},
        {"ClearDataDefinition", "404"},
    };
    // Compares the whole list, so an extra call, a missing one or a changed order fails as well.
    EXPECT_EQ(callsAfterOpen(expected.size()), expected);
}

TEST_F(SimCalls, CreationPositionAndControlsReachTheObject) {
    // A definition must be registered on the connection before data can be set through it.
    gf_simAddDefinition(handle_, DefineAiPosition);
    gf_simAddDefinition(handle_, DefineAiControls);
    const std::uint32_t id = createOne("Airbus A320 Lufthansa", "DLH4AB");
    const auto object = server_.object(id);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->title, "Airbus A320 Lufthansa");
    EXPECT_EQ(object->atcId, "DLH4AB");
    // Read before any further call is sent, as each one changes the last id. It must equal the
    // packet id the server recorded for the creation.
    DWORD sendId = 0;
    ASSERT_EQ(gf_simLastSendId(handle_, sendId), S_OK);
    EXPECT_EQ(server_.calls().back().function, "AICreateNonATCAircraft");
    EXPECT_EQ(server_.calls().back().packetId, sendId);

    AiPositionSet set{};
    set.latitude = 50.04;
    set.longitude = 8.58;
    set.altitude = 1200;
    set.objectId = id;
    gf_simSetAiPosition(handle_, set);
    // The three values are spoilers, first throttle and second throttle, as the expectations below
    // show.
    gf_simSetAiControls(handle_, id, {100, -100, -100});
    // Setting the controls counts as a set too, so two means that both calls have arrived. The
    // object is then fetched again to see the new values.
    EXPECT_TRUE(server_.waitUntil([&] { return server_.object(id)->positionSets == 2; }));
    const auto moved = server_.object(id);
    EXPECT_DOUBLE_EQ(moved->latitudeDeg, 50.04);
    EXPECT_DOUBLE_EQ(moved->longitudeDeg, 8.58);
    EXPECT_DOUBLE_EQ(moved->altitudeFt, 1200);
    EXPECT_DOUBLE_EQ(moved->spoilersPercent, 100);
    EXPECT_DOUBLE_EQ(moved->throttle1Percent, -100);
    EXPECT_DOUBLE_EQ(moved->throttle2Percent, -100);
}

TEST_F(SimCalls, ReleaseAndFreezeReleasesAtOnceAndQueuesTheFreezes) {
    const std::uint32_t id = createOne("Boeing 737-800 Ryanair", "RYR1AB");
    // The function takes no handle and uses the global one, so the test lends it its own. The
    // reset in the destructor clears it before the connection is closed.
    simConnectHandle = handle_;
    lf_releaseAndFreezeAi(id);
    EXPECT_TRUE(server_.waitUntil([&] { return server_.object(id)->released; }));
    EXPECT_EQ(server_.calls().back().arguments, std::to_string(id) + ", 103");
    // The release was sent directly, while the three freezes are still in the queue; that is also
    // why the release is the last call recorded above.
    std::lock_guard lock(simRequestMutex);
    ASSERT_EQ(simEventQueue.size(), 3u);
    EXPECT_EQ(simEventQueue[2].eventId, EventFreezeAttitudeSet);
}

} // namespace

#include "tests/simconnect/sim_fixture.h"

#include <filesystem>
#include <fstream>
#include <numbers>

namespace ozk::test {
namespace {

// Radians in one degree: -3 * degree is about -0.05236, the form in which the attitude variables
// are sent below.
constexpr double degree = std::numbers::pi / 180;
// The id given to the first AI object of a fresh server; the user aircraft has id 1. A refused
// creation uses up no id, so the first accepted one still gets 101.
constexpr DWORD firstAi = 101;

// The fields go in the order of the SDK structure: latitude, longitude, altitude in feet, pitch,
// bank, heading, on-ground flag, airspeed. With onGround set to 1 the altitude of 1200 does not
// count, because the aircraft is put on the ground.
SIMCONNECT_DATA_INITPOSITION lf_at(double latitude, double longitude, DWORD onGround) {
    return {latitude, longitude, 1200, 0, 0, 270, onGround, 0};
}

class AiObjectsTest : public SimConnectTest {
protected:
    // The subscriptions must come before any creation, or the added event of the first aircraft
    // would be missed. The user stands at 50 N 8 E, so the default place of create(), 0.01 degree
    // further north, is about 1.1 km away.
    void SetUp() override {
        simstandin::SimOptions options;
        options.user.latitudeDeg = 50;
        options.user.longitudeDeg = 8;
        start(options);
        ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 202, "ObjectAdded"), S_OK);
        ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 203, "ObjectRemoved"), S_OK);
    }

    // Creates an aircraft and waits for its id.
    DWORD create(const char *title, const char *tail, SIMCONNECT_DATA_INITPOSITION position = lf_at(50.01, 8, 1)) {
        // EXPECT is used here because the fatal ASSERT macros return without a value and so cannot
        // stand in a function that returns an id. When no assignment arrives, the test is marked
        // failed and the caller gets 0.
        EXPECT_EQ(SimConnect_AICreateNonATCAircraft(handle_, title, tail, position, 104), S_OK);
        const auto assigned = next(SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID);
        EXPECT_TRUE(assigned);
        return assigned ? assigned->as<SIMCONNECT_RECV_ASSIGNED_OBJECT_ID>().dwObjectID : 0;
    }
};

TEST_F(AiObjectsTest, ACreatedAircraftIsAssignedAddedAndFoundByItsTailNumber) {
    // The order of these variables fixes the layout of the record. Data starts at byte 40 of the
    // reply, so the height above ground is at 40, the ground altitude at 48, the on-ground flag at
    // 56 as a 64-bit integer and the tail number at 64.
    for (const auto &[name, units, type] :
         {std::tuple{"Plane Alt Above Ground", "feet", SIMCONNECT_DATATYPE_FLOAT64},
          std::tuple{"Ground Altitude", "feet", SIMCONNECT_DATATYPE_FLOAT64},
          std::tuple{"SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64},
          std::tuple{"ATC ID", static_cast<const char *>(nullptr), SIMCONNECT_DATATYPE_STRING32}})
        ASSERT_EQ(SimConnect_AddToDataDefinition(handle_, 404, name, units, type), S_OK);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(handle_, "Airbus A320 Lufthansa", "DLH4AB", lf_at(50.01, 8, 1), 104),
              S_OK);
    const auto assigned = next(SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID);
    ASSERT_TRUE(assigned);
    // Bytes 0 to 11 of a message are its size, version and kind; the request id follows at 12 and
    // the object id at 16.
    EXPECT_EQ(assigned->u32(12), 104u);
    EXPECT_EQ(assigned->u32(16), firstAi);
    const auto added = next(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
    ASSERT_TRUE(added);
    const auto event = added->as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>();
    // System events belong to no notification group, which the protocol shows as group 0xFFFFFFFF.
    // The event id is the client's own 202 from SetUp, and the data field holds the id of the new
    // object.
    EXPECT_EQ((std::array<DWORD, 4>{event.uGroupID, event.uEventID, event.dwData, event.eObjType}),
              (std::array<DWORD, 4>{0xFFFFFFFF, 202, firstAi, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT}));

    // The radius is 5000 metres around the user aircraft, so the new aircraft at about 1.1 km is
    // inside it and the request brings two replies.
    ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(handle_, 101, 404, 5000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT), S_OK);
    next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE); // the user aircraft
    const auto reply = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->u32(16), firstAi);
    EXPECT_EQ(reply->text(64), "DLH4AB");
    EXPECT_DOUBLE_EQ(reply->f64(40), 8); // forced onto the ground: its static CG above it
    EXPECT_EQ(reply->i64(56), 1);

    const auto object = server_->object(firstAi);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->title, "Airbus A320 Lufthansa");
    EXPECT_EQ(object->atcId, "DLH4AB");
    EXPECT_DOUBLE_EQ(object->latitudeDeg, 50.01);
    EXPECT_DOUBLE_EQ(object->headingDeg, 270);
    // Clients are numbered from 0 in the order they connect; this is the only one.
    EXPECT_EQ(object->createdBy, 0);
    EXPECT_FALSE(object->released);
}

TEST_F(AiObjectsTest, ARefusedCreationIsException22WithTheCreatePacketsId) {
    struct Case {
        const char *what;
        std::function<void()> arrange;
        const char *title;
        SIMCONNECT_DATA_INITPOSITION position;
    };
    // The cases run in order on one server, and the list of installed titles set by the first
    // stays in force. The later cases with the Boeing title therefore pass the title check and are
    // refused for their own reason, such as latitude 91, which is beyond the pole.
    const Case cases[] = {
        {"title not installed", [&] { server_->setInstalledTitles(std::vector<std::string>{"Boeing 747 KLM"}); },
         "Airbus A320 Lufthansa", lf_at(50, 8, 1)},
        {"refused by the test", [&] { server_->refuseNextCreations(); }, "Boeing 747 KLM", lf_at(50, 8, 1)},
        {"no title", [] {}, "", lf_at(50, 8, 1)},
        {"no place on earth", [] {}, "Boeing 747 KLM", lf_at(91, 8, 1)},
    };
    for (const auto &c : cases) {
        c.arrange();
        ASSERT_EQ(SimConnect_AICreateNonATCAircraft(handle_, c.title, "PHBFA", c.position, 104), S_OK);
        // Read before the next request, which would replace it; the exception must name exactly
        // this packet.
        const DWORD sent = lastPacketId();
        const auto exception = next(SIMCONNECT_RECV_ID_EXCEPTION);
        ASSERT_TRUE(exception) << c.what;
        EXPECT_EQ(exception->u32(12), 22u) << c.what;
        EXPECT_EQ(exception->u32(16), sent) << c.what;
    }
    // After four refusals no id has been assigned and no half-made object is left behind.
    EXPECT_TRUE(all(SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID).empty());
    EXPECT_TRUE(server_->objects().empty());
    // The installed title itself is still accepted, case aside.
    EXPECT_EQ(create("BOEING 747 klm", "PHBFA"), firstAi);
}

TEST_F(AiObjectsTest, SetDataMovesAnObject) {
    const char *names[] = {
        "Plane Latitude", "Plane Longitude", "Plane Pitch degrees", "Plane Bank degrees", "Plane Heading degrees true",
        "Plane Altitude", "Vertical Speed",  "Airspeed True"};
    const char *units[] = {"degree", "degree", "radians", "radians", "radians", "feet", "feet per second", "knots"};
    // The data type is left at its default, a 64-bit float, so the eight variables make a record
    // of 8 * 8 = 64 bytes.
    for (int k = 0; k < 8; ++k)
        ASSERT_EQ(SimConnect_AddToDataDefinition(handle_, 402, names[k], units[k]), S_OK);
    // A second definition of three variables, 24 bytes, so position and controls can be set apart
    // from each other.
    ASSERT_EQ(SimConnect_AddToDataDefinition(handle_, 401, "SPOILERS HANDLE POSITION", "percent"), S_OK);
    ASSERT_EQ(SimConnect_AddToDataDefinition(handle_, 401, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent"), S_OK);
    ASSERT_EQ(SimConnect_AddToDataDefinition(handle_, 401, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent"), S_OK);
    const DWORD id = create("Airbus A320 Lufthansa", "DLH4AB");

    // The values stand in the order in which the variables were added to definition 402. Pitch,
    // bank and heading are in radians, as that definition declares, while the server keeps them in
    // degrees.
    double position[8] = {50.02, 8.01, -3 * degree, 10 * degree, 45 * degree, 2500, -12.5, 160};
    ASSERT_EQ(SimConnect_SetDataOnSimObject(handle_, 402, id, 0, 0, 64, position), S_OK);
    double controls[3] = {100, -100, -100};
    ASSERT_EQ(SimConnect_SetDataOnSimObject(handle_, 401, id, 0, 0, 24, controls), S_OK);
    // An accepted set sends nothing back, so the server's own call record has to show both
    // requests before the object is read.
    serverSaw("SetDataOnSimObject", 2);
    auto object = server_->object(id);
    ASSERT_TRUE(object);
    EXPECT_DOUBLE_EQ(object->latitudeDeg, 50.02);
    EXPECT_DOUBLE_EQ(object->longitudeDeg, 8.01);
    // The angles went from degrees to radians and back, which can leave a rounding error; the
    // values that need no conversion are compared as doubles directly.
    EXPECT_NEAR(object->pitchDeg, -3, 1e-12);
    EXPECT_NEAR(object->bankDeg, 10, 1e-12);
    EXPECT_NEAR(object->headingDeg, 45, 1e-12);
    EXPECT_DOUBLE_EQ(object->altitudeFt, 2500);
    EXPECT_DOUBLE_EQ(object->verticalSpeedFps, -12.5);
    EXPECT_DOUBLE_EQ(object->airspeedKt, 160);
    EXPECT_EQ((std::array{object->spoilersPercent, object->throttle1Percent, object->throttle2Percent}),
              (std::array<double, 3>{100, -100, -100}));
    // One for the position record and one for the controls: each accepted record counts, whichever
    // definition it uses.
    EXPECT_EQ(object->positionSets, 2u);

    // A record that is not the definition's size changes nothing.
    ASSERT_EQ(SimConnect_SetDataOnSimObject(handle_, 402, id, 0, 0, 56, position), S_OK);
    const DWORD sent = lastPacketId();
    const auto exception = next(SIMCONNECT_RECV_ID_EXCEPTION);
    ASSERT_TRUE(exception);
    // 56 bytes hold only seven of the eight doubles. The record is refused as a whole, so the
    // count below stays at 2 and no leading values are applied.
    EXPECT_EQ(exception->u32(12), 19u);
    EXPECT_EQ(exception->u32(16), sent);
    EXPECT_EQ(server_->object(id)->positionSets, 2u);
}

TEST_F(AiObjectsTest, ClientEventsAreRecordedAndComeBackThroughTheGroup) {
    const std::pair<DWORD, const char *> events[] = {{215, "FREEZE_LATITUDE_LONGITUDE_SET"},
                                                     {216, "FREEZE_ALTITUDE_SET"},
                                                     {217, "FREEZE_ATTITUDE_SET"},
                                                     {208, "NAV_LIGHTS_SET"},
                                                     {218, "FLAPS_SET"},
                                                     {214, "ALL_LIGHTS_TOGGLE"},
                                                     {221, "ENGINE_AUTO_START"}};
    for (const auto &[id, name] : events) {
        ASSERT_EQ(SimConnect_MapClientEventToSimEvent(handle_, id, name), S_OK);
        // The engine start is mapped but stays out of group 301, so it reaches the aircraft
        // without coming back to the client.
        if (id != 221) {
            ASSERT_EQ(SimConnect_AddClientEventToNotificationGroup(handle_, 301, id, 1), S_OK);
        }
    }
    ASSERT_EQ(SimConnect_SetNotificationGroupPriority(handle_, 301, SIMCONNECT_GROUP_PRIORITY_HIGHEST), S_OK);
    const DWORD id = create("Airbus A320 Lufthansa", "DLH4AB");
    ASSERT_EQ(SimConnect_AIReleaseControl(handle_, id, 103), S_OK);
    for (const auto &[event, data] :
         {std::pair<DWORD, DWORD>{215, 1}, {216, 1}, {217, 1}, {208, 1}, {218, 3072}, {214, 0}, {214, 0}, {221, 0}})
        ASSERT_EQ(SimConnect_TransmitClientEvent(handle_, id, event, data, 301, 0), S_OK);
    serverSaw("TransmitClientEvent", 8);

    const auto object = server_->object(id);
    ASSERT_TRUE(object);
    // The events are kept in the order they were sent and repeats are not merged: the light toggle
    // appears twice.
    EXPECT_EQ(object->events, (std::vector<simstandin::ObjectEvent>{{"FREEZE_LATITUDE_LONGITUDE_SET", 1},
                                                                    {"FREEZE_ALTITUDE_SET", 1},
                                                                    {"FREEZE_ATTITUDE_SET", 1},
                                                                    {"NAV_LIGHTS_SET", 1},
                                                                    {"FLAPS_SET", 3072},
                                                                    {"ALL_LIGHTS_TOGGLE", 0},
                                                                    {"ALL_LIGHTS_TOGGLE", 0},
                                                                    {"ENGINE_AUTO_START", 0}}));
    EXPECT_TRUE(object->released && object->frozenLatLon && object->frozenAltitude && object->frozenAttitude);
    EXPECT_TRUE(object->enginesRunning);
    // The nav light was set before the two toggles. The first toggle changes the lights and the
    // second restores them, so only the nav bit is left.
    EXPECT_EQ(object->lightStates, simstandin::lightNav); // toggled twice
    EXPECT_EQ(object->flaps, 3072);
    // Members of group 301 come back to the client; the engine start is in no group.
    ASSERT_TRUE(pumpUntil([&] { return all(SIMCONNECT_RECV_ID_EVENT).size() == 7; }));
    // Echoes come in sending order, so index 4 is the fifth event sent, the flaps with 3072. Eight
    // were sent and the engine start gives no echo, which makes seven.
    const auto echo = all(SIMCONNECT_RECV_ID_EVENT)[4].as<SIMCONNECT_RECV_EVENT>();
    EXPECT_EQ((std::array{echo.uGroupID, echo.uEventID, echo.dwData}), (std::array<DWORD, 3>{301, 218, 3072}));

    // An event never mapped, and an operation the test makes fail.
    ASSERT_EQ(SimConnect_TransmitClientEvent(handle_, id, 299, 0, 301, 0), S_OK);
    const DWORD unmapped = lastPacketId();
    // The failure has to be armed before the request it applies to is sent.
    server_->failNext(simstandin::Fn::AIRemoveObject, SIMCONNECT_EXCEPTION_ERROR);
    ASSERT_EQ(SimConnect_AIRemoveObject(handle_, id, 105), S_OK);
    const DWORD failed = lastPacketId();
    const auto first = next(SIMCONNECT_RECV_ID_EXCEPTION);
    const auto second = next(SIMCONNECT_RECV_ID_EXCEPTION);
    ASSERT_TRUE(first && second);
    // The third field counts the parameters of the call from 1, leaving out the handle: 2 is the
    // event id, which was never mapped.
    EXPECT_EQ((std::array{first->u32(12), first->u32(16), first->u32(20)}), (std::array<DWORD, 3>{3, unmapped, 2}));
    EXPECT_EQ((std::array{second->u32(12), second->u32(16)}), (std::array<DWORD, 2>{1, failed}));
    // The removal that was made to fail leaves the aircraft in place.
    EXPECT_TRUE(server_->object(id));
}

TEST_F(AiObjectsTest, FlightPlansAndRemoval) {
    const DWORD id = create("Airbus A320 Lufthansa", "DLH4AB");
    // Builds a small Wine prefix in which drive_c stands for drive C:, so "C:\plans\101.pln" leads
    // to drive_c/plans/101.pln.
    const auto prefix = folder_.path() / "prefix";
    std::filesystem::create_directories(prefix / "drive_c" / "plans");
    std::ofstream(prefix / "drive_c" / "plans" / "101.pln") << "<SimBase.Document/>\n";
    std::ofstream(folder_.path() / "local.pln") << "<SimBase.Document/>\n";
    ScopedEnv wine("WINEPREFIX", prefix.string());

    // The accepted paths are a native one, a Windows one, and a Windows one in other letter case
    // without its extension. The last names a file that does not exist, which gives exception 23.
    const std::pair<std::string, DWORD> plans[] = {{(folder_.path() / "local.pln").string(), 0},
                                                   {"C:\\plans\\101.pln", 0},
                                                   {"C:\\PLANS\\101", 0},
                                                   {"C:\\plans\\102.pln", 23}};
    for (std::size_t k = 0; k < std::size(plans); ++k) {
        const auto &[path, exception] = plans[k];
        ASSERT_EQ(SimConnect_AISetAircraftFlightPlan(handle_, id, path.c_str(), 110), S_OK);
        const DWORD sent = lastPacketId();
        // The count runs from the start of the test, so round k waits for k + 1 calls in total.
        serverSaw("AISetAircraftFlightPlan", k + 1);
        if (exception != 0) {
            const auto refused = next(SIMCONNECT_RECV_ID_EXCEPTION);
            ASSERT_TRUE(refused) << path;
            EXPECT_EQ((std::array{refused->u32(12), refused->u32(16), refused->u32(20)}),
                      (std::array<DWORD, 3>{exception, sent, 2}));
        } else {
            // The object keeps the path as the client wrote it, not the file it was resolved to.
            EXPECT_EQ(server_->object(id)->flightPlanPath, path);
        }
    }
    // all() also counts messages that next() has already returned, so this proves that the
    // accepted paths raised no exception.
    EXPECT_EQ(all(SIMCONNECT_RECV_ID_EXCEPTION).size(), 1u);

    ASSERT_EQ(SimConnect_AIRemoveObject(handle_, id, 105), S_OK);
    const auto removed = next(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
    ASSERT_TRUE(removed);
    // The event id is at byte 16, the object id at 20 and the object type at 24, where 2 means
    // aircraft.
    EXPECT_EQ((std::array{removed->u32(16), removed->u32(20), removed->u32(24)}), (std::array<DWORD, 3>{203, id, 2}));
    EXPECT_TRUE(server_->objects().empty());

    // Gone now, and the user aircraft is no AI object.
    for (const auto &[object, exception] : {std::pair<DWORD, DWORD>{id, 3}, {1, 24}}) {
        ASSERT_EQ(SimConnect_AIRemoveObject(handle_, object, 105), S_OK);
        const DWORD sent = lastPacketId();
        const auto refused = next(SIMCONNECT_RECV_ID_EXCEPTION);
        ASSERT_TRUE(refused);
        // An id that no longer exists gives 3; the user aircraft exists but is not of a kind that
        // can be removed, which gives 24.
        EXPECT_EQ((std::array{refused->u32(12), refused->u32(16)}), (std::array{exception, sent}));
    }
}

// A client that closes takes its AI objects with it: the clients still connected see them go, and the
// objects of those clients and the simulator's own stay.
TEST_F(AiObjectsTest, AClosedClientsObjectsGoWithIt) {
    const DWORD own = create("Airbus A320 Lufthansa", "DLH4AB");
    const DWORD simulators = server_->addObject(simstandin::SimObject{});
    HANDLE other = nullptr;
    ASSERT_EQ(SimConnect_Open(&other, "Other", nullptr, 0, nullptr, 0), S_OK);
    for (const char *tail : {"KLM1", "KLM2"})
        ASSERT_EQ(SimConnect_AICreateNonATCAircraft(other, "Boeing 747 KLM", tail, lf_at(50.02, 8, 1), 104), S_OK);
    // The second client's replies are not read here, so the server is asked instead: one object of
    // the first client, one of the simulator and two of the second make four.
    ASSERT_TRUE(server_->waitUntil([&] { return server_->objects().size() == 4; }));
    std::vector<DWORD> theirs;
    // The second client to connect has number 1.
    for (const auto &object : server_->objects())
        if (object.createdBy == 1) theirs.push_back(object.id);
    ASSERT_EQ(theirs.size(), 2u);
    ASSERT_EQ(SimConnect_Close(other), S_OK);

    // Added and removed events share one message kind, so they are told apart by the event id at
    // byte 16.
    const auto removed = [&] {
        std::vector<DWORD> ids;
        for (const auto &message : all(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE))
            if (message.u32(16) == 203) ids.push_back(message.u32(20));
        return ids;
    };
    // The wait ends at two or more removals, so one too many makes the comparison below fail
    // instead of being overlooked.
    ASSERT_TRUE(pumpUntil([&] { return removed().size() >= theirs.size(); }));
    EXPECT_EQ(removed(), theirs);
    std::vector<DWORD> left;
    for (const auto &object : server_->objects())
        left.push_back(object.id);
    EXPECT_EQ(left, (std::vector<DWORD>{own, simulators}));
}

} // namespace
} // namespace ozk::test

#include "tests/simconnect/sim_fixture.h"

#include "core/log.h"
#include "tests/support/work_folder.h"

#include <cmath>
#include <numbers>

namespace ozk::test {
namespace {

// Turns degrees into radians: the state is set in degrees, while pitch, bank and heading are
// requested in radians.
constexpr double degree = std::numbers::pi / 180;

struct Variable {
    const char *name;
    const char *units;
    SIMCONNECT_DATATYPE type;
};

// Adds the items in list order, which is also their order in the record. S_OK only means that the
// call was accepted here; a refusal by the server comes later as an exception message. A failed
// assertion ends this helper, not the calling test, and needs the void return type.
void lf_define(HANDLE handle, DWORD definition, std::initializer_list<Variable> variables) {
    for (const auto &v : variables)
        ASSERT_EQ(SimConnect_AddToDataDefinition(handle, definition, v.name, v.units, v.type, 0, SIMCONNECT_UNUSED),
                  S_OK);
}

// The user aircraft's state as the program defines it.
void lf_defineUserState(HANDLE handle) {
    // Twelve items of 8 bytes, so item n, counted from 0, lies at 40 + 8n: latitude at 40, time at
    // 104, lights at 128. Inserting or reordering an item shifts the offsets in the tests that use
    // definition 403.
    lf_define(handle, 403,
              {{"Plane Latitude", "degree", SIMCONNECT_DATATYPE_FLOAT64},
               {"Plane Longitude", "degree", SIMCONNECT_DATATYPE_FLOAT64},
               {"Plane Pitch degrees", "radians", SIMCONNECT_DATATYPE_FLOAT64},
               {"Plane Bank degrees", "radians", SIMCONNECT_DATATYPE_FLOAT64},
               {"Plane Heading degrees true", "radians", SIMCONNECT_DATATYPE_FLOAT64},
               {"Plane Altitude", "feet", SIMCONNECT_DATATYPE_FLOAT64},
               {"Plane Alt Above Ground", "feet", SIMCONNECT_DATATYPE_FLOAT64},
               {"Ground Velocity", "knots", SIMCONNECT_DATATYPE_FLOAT64},
               {"ZULU TIME", "Seconds", SIMCONNECT_DATATYPE_INT64},
               {"ZULU DAY OF YEAR", "Number", SIMCONNECT_DATATYPE_INT64},
               {"ZULU YEAR", "Number", SIMCONNECT_DATATYPE_INT64},
               {"LIGHT STATES", "Mask", SIMCONNECT_DATATYPE_INT64}});
}

// The values differ from each other, so two swapped items would show. Heading 90 also makes the
// once-a-second test fly due east.
simstandin::SimOptions lf_flyingUser() {
    simstandin::SimOptions options;
    auto &user = options.user;
    user.latitudeDeg = 47.5;
    user.longitudeDeg = 8.25;
    user.pitchDeg = -2;
    user.bankDeg = 3;
    user.headingDeg = 90;
    user.altitudeFt = 1500;
    user.groundAltitudeFt = 400;
    user.groundSpeedKt = 140;
    user.lightStates = simstandin::lightNav | simstandin::lightBeacon | simstandin::lightStrobe;
    options.zuluEpochSeconds = 1768478400; // 2026-01-15 12:00:00
    return options;
}

TEST_F(SimConnectTest, UserStateOnceHoldsEveryVariableInItsUnits) {
    start(lf_flyingUser());
    lf_defineUserState(handle_);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(handle_, 109, 403, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE),
              S_OK);
    const auto reply = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    ASSERT_TRUE(reply);
    const auto header = reply->as<SIMCONNECT_RECV_SIMOBJECT_DATA>();
    EXPECT_EQ(header.dwSize, 40u + 96u);
    // The user was asked for by the constant, but the reply carries the aircraft's real ID, 1. The
    // entry is 1 of 1, and the last field counts items, 12, not bytes.
    EXPECT_EQ((std::array{header.dwRequestID, header.dwObjectID, header.dwDefineID, header.dwFlags,
                          header.dwentrynumber, header.dwoutof, header.dwDefineCount}),
              (std::array<DWORD, 7>{109, 1, 403, 0, 1, 1, 12}));
    EXPECT_DOUBLE_EQ(reply->f64(40), 47.5);
    EXPECT_DOUBLE_EQ(reply->f64(48), 8.25);
    EXPECT_DOUBLE_EQ(reply->f64(56), -2 * degree);
    EXPECT_DOUBLE_EQ(reply->f64(64), 3 * degree);
    EXPECT_DOUBLE_EQ(reply->f64(72), 90 * degree);
    EXPECT_DOUBLE_EQ(reply->f64(80), 1500);
    // Height above ground is derived: 1500 ft of altitude less 400 ft of ground.
    EXPECT_DOUBLE_EQ(reply->f64(88), 1100);
    EXPECT_DOUBLE_EQ(reply->f64(96), 140);
    EXPECT_EQ(reply->i64(104), 43200);
    EXPECT_EQ(reply->i64(112), 15);
    EXPECT_EQ(reply->i64(120), 2026);
    EXPECT_EQ(reply->i64(128), 0x13);
}

TEST_F(SimConnectTest, TextsAndFlagsComeInTheirTypes) {
    start();
    lf_define(handle_, 407, {{"TITLE", nullptr, SIMCONNECT_DATATYPE_STRINGV}});
    lf_define(handle_, 408, {{"ATC MODEL", nullptr, SIMCONNECT_DATATYPE_STRING32}});
    lf_define(handle_, 409, {{"SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64}});
    lf_define(handle_, 410,
              {{"PLANE ALTITUDE", "meters", SIMCONNECT_DATATYPE_FLOAT32},
               {"PLANE ALTITUDE", "feet", SIMCONNECT_DATATYPE_INT32},
               {"GROUND VELOCITY", "feet per second", SIMCONNECT_DATATYPE_FLOAT64}});
    server_->updateObject(0, [](simstandin::SimObject &user) {
        user.altitudeFt = 371.5 + 1000;
        user.groundSpeedKt = 10;
    });
    // Requests 106 to 108 map to definitions 407 to 409 by adding 301; 111 would give 412, so it
    // is mapped to 410 by hand. The reads below rely on replies coming in this order.
    for (const DWORD request : {106, 107, 108, 111})
        ASSERT_EQ(SimConnect_RequestDataOnSimObject(handle_, request, request == 111 ? 410 : request + 301, 0,
                                                    SIMCONNECT_PERIOD_ONCE),
                  S_OK);
    const auto title = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    const auto model = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    const auto onGround = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    const auto mixed = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    ASSERT_TRUE(title && model && onGround && mixed);
    // STRINGV: the text, its NUL and zeros up to a multiple of 4.
    EXPECT_EQ(title->bytes.substr(40), std::string("Stand-in Boeing 737-800\0", 24));
    EXPECT_EQ(model->bytes.size(), 40u + 32u);
    EXPECT_EQ(model->text(40), "TT:ATCCOM.AC_MODEL_B738.0.text");
    EXPECT_EQ(onGround->i64(40), 0); // 1000 ft up
    // FLOAT32 at 40, INT32 at 44 and FLOAT64 at 48 follow each other without gaps: 4 + 4 + 8 = 16.
    // The reads below need those bytes, so a wrong size ends the test.
    ASSERT_EQ(mixed->bytes.size(), 40u + 16u);
    float metres = 0;
    std::memcpy(&metres, mixed->bytes.data() + 40, 4);
    EXPECT_FLOAT_EQ(metres, 1371.5f * 0.3048f);
    // 1371.5 ft is cut to 1371, not rounded up to 1372.
    EXPECT_EQ(static_cast<std::int32_t>(mixed->u32(44)), 1371);
    // 10 knots are 5.144 m/s, and divided by 0.3048 that is 16.878 feet per second.
    EXPECT_NEAR(mixed->f64(48), 16.878, 0.001);
}

TEST_F(SimConnectTest, OnceASecondRunsUntilStopped) {
    auto options = lf_flyingUser();
    // On the equator one minute of longitude is one nautical mile, so the distance flown east
    // reads directly as longitude: three seconds give 0.3 minutes, or 0.005 degree.
    options.user.latitudeDeg = 0;
    options.user.longitudeDeg = 0;
    options.user.groundSpeedKt = 360; // 0.1 nm a second, due east
    start(options);
    lf_defineUserState(handle_);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(handle_, 109, 403, 0, SIMCONNECT_PERIOD_SECOND), S_OK);
    // This record, at 43200 seconds, is taken out first so that the loop below sees just the
    // stepped ones.
    ASSERT_TRUE(next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA)); // at once
    server_->stepSeconds(3);
    std::vector<double> longitudes;
    std::vector<std::int64_t> times;
    for (int k = 0; k < 3; ++k) {
        const auto record = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
        ASSERT_TRUE(record);
        longitudes.push_back(record->f64(48));
        times.push_back(record->i64(104));
    }
    EXPECT_NEAR(longitudes[2], 0.3 / 60, 1e-9);
    EXPECT_NEAR(longitudes[1] - longitudes[0], 0.1 / 60, 1e-9);
    EXPECT_EQ(times, (std::vector<std::int64_t>{43201, 43202, 43203}));

    ASSERT_EQ(SimConnect_RequestDataOnSimObject(handle_, 109, 403, 0, SIMCONNECT_PERIOD_NEVER), S_OK);
    // The stop has to reach the server before its time moves on; otherwise the steps could still
    // produce records for request 109.
    serverSaw("RequestDataOnSimObject", 2);
    server_->stepSeconds(2);
    // A marker request: anything still sent for request 109 would arrive before it.
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(handle_, 120, 403, 0, SIMCONNECT_PERIOD_ONCE), S_OK);
    const auto marker = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->u32(12), 120u);
    // all() also counts messages that next() has handed out: one at once, three stepped and the
    // marker make 5.
    EXPECT_EQ(all(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size(), 5u);
}

TEST_F(SimConnectTest, RefusedDefinitionsAndRequestsNameTheirPacket) {
    start();
    lf_define(handle_, 409, {{"SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64}});
    // The index is the position of the parameter at fault, counted from 1 after the handle: in
    // AddToDataDefinition the name is 2, the units 3 and the type 4.
    struct Case {
        const char *what;
        std::function<HRESULT()> call;
        DWORD exception;
        DWORD index;
    };
    const Case cases[] = {
        {"unknown variable", [&] { return SimConnect_AddToDataDefinition(handle_, 500, "PLANE SOMETHING", "feet"); }, 7,
         2},
        {"unknown unit", [&] { return SimConnect_AddToDataDefinition(handle_, 500, "PLANE ALTITUDE", "furlongs"); }, 7,
         3},
        {"unit of another kind",
         [&] { return SimConnect_AddToDataDefinition(handle_, 500, "PLANE ALTITUDE", "knots"); }, 7, 3},
        {"text as a number",
         [&] { return SimConnect_AddToDataDefinition(handle_, 500, "TITLE", nullptr, SIMCONNECT_DATATYPE_FLOAT64); },
         18, 4},
        {"unknown definition",
         [&] { return SimConnect_RequestDataOnSimObject(handle_, 1, 499, 0, SIMCONNECT_PERIOD_ONCE); }, 3, 2},
        {"unknown object",
         [&] { return SimConnect_RequestDataOnSimObject(handle_, 1, 409, 4242, SIMCONNECT_PERIOD_ONCE); }, 3, 3},
        {"radius too large",
         [&] {
             // One metre over the limit of 200000.
             return SimConnect_RequestDataOnSimObjectType(handle_, 101, 409, 200001,
                                                          SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT);
         },
         31, 3},
        {"unknown definition cleared", [&] { return SimConnect_ClearDataDefinition(handle_, 498); }, 3, 1},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.call(), S_OK) << c.what;
        // Has to be read before anything else is sent, because the exception names the refused
        // request by this packet ID.
        const DWORD sent = lastPacketId();
        const auto exception = next(SIMCONNECT_RECV_ID_EXCEPTION);
        ASSERT_TRUE(exception) << c.what;
        const auto e = exception->as<SIMCONNECT_RECV_EXCEPTION>();
        EXPECT_EQ((std::array{e.dwException, e.dwSendID, e.dwIndex}), (std::array{c.exception, sent, c.index}))
            << c.what;
    }
}

// The server leaves a refused item out of the definition's records; the client does the same, so the
// other items' data still arrive.
TEST_F(SimConnectTest, ARefusedItemLeavesTheOtherItemsData) {
    start(lf_flyingUser());
    gf_openLog();
    ASSERT_EQ(SimConnect_SetLog(handle_, gf_logText), S_OK);
    lf_define(handle_, 405,
              {{"Plane Latitude", "degree", SIMCONNECT_DATATYPE_FLOAT64},
               {"PLANE SOMETHING", "feet", SIMCONNECT_DATATYPE_FLOAT64},
               {"ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32},
               {"Plane Altitude", "feet", SIMCONNECT_DATATYPE_FLOAT64}});
    // Each item is a packet of its own. The last ID belongs to the fourth item, so the refused
    // second one is two before it.
    const DWORD refusedPacket = lastPacketId() - 2;
    for (const DWORD request : {110u, 111u})
        ASSERT_EQ(
            SimConnect_RequestDataOnSimObject(handle_, request, 405, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE),
            S_OK);
    const auto exception = next(SIMCONNECT_RECV_ID_EXCEPTION);
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->as<SIMCONNECT_RECV_EXCEPTION>().dwSendID, refusedPacket);
    for (const DWORD request : {110u, 111u}) {
        SCOPED_TRACE(request);
        const auto reply = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->u32(12), request);
        // Latitude at 40, ATC ID at 48 and altitude at 80. With room left for the refused item,
        // the text would start at 56 and the reads below would fail.
        EXPECT_EQ(reply->bytes.size(), 40u + 8 + 32 + 8);
        EXPECT_DOUBLE_EQ(reply->f64(40), 47.5);
        EXPECT_EQ(reply->text(48), "N737SI");
        EXPECT_DOUBLE_EQ(reply->f64(80), 1500);
    }
    EXPECT_NE(logFileText().find("SimConnect exception 7: item \"PLANE SOMETHING\" of data definition 405 refused, "
                                 "its records come without it\r\n"),
              std::string::npos);
    gf_closeLog();
}

TEST_F(SimConnectTest, ByTypeFindsAircraftWithinTheRadius) {
    simstandin::SimOptions options;
    options.user.latitudeDeg = 0;
    options.user.longitudeDeg = 0;
    start(options);
    // Adds an object on the user's meridian, so the latitude alone sets its distance: 0.03 degree
    // is 1.8 nm. Returns the ID that the server gave it.
    const auto place = [&](double latitude, const char *atcId, simstandin::ObjectKind kind) {
        simstandin::SimObject object;
        object.kind = kind;
        object.latitudeDeg = latitude;
        object.atcId = atcId;
        object.altitudeFt = 3000;
        return server_->addObject(object);
    };
    const auto near = place(0.03, "NEAR1", simstandin::ObjectKind::Aircraft); // 3334 m
    place(0.5, "FAR1", simstandin::ObjectKind::Aircraft);                     // 55560 m
    place(0.01, "HELI1", simstandin::ObjectKind::Helicopter);                 // no aircraft
    lf_define(handle_, 404,
              {{"Plane Alt Above Ground", "feet", SIMCONNECT_DATATYPE_FLOAT64},
               {"Ground Altitude", "feet", SIMCONNECT_DATATYPE_FLOAT64},
               {"SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64},
               {"ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32}});

    // 10000 m takes in the aircraft at 3334 m but not the one at 55560 m; the helicopter is nearer
    // than both and drops out by its kind.
    ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(handle_, 101, 404, 10000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT),
              S_OK);
    const auto first = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
    const auto second = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes.size(), 40u + 56u);
    const auto entry = [](const Received &r) {
        return std::array{r.u32(12), r.u32(16), r.u32(20), r.u32(24), r.u32(28), r.u32(32), r.u32(36)};
    };
    // The user is among the aircraft found, so there are two entries, numbered from 1.
    EXPECT_EQ(entry(*first), (std::array<DWORD, 7>{101, 1, 404, 0, 1, 2, 4}));
    EXPECT_EQ(entry(*second), (std::array<DWORD, 7>{101, near, 404, 0, 2, 2, 4}));
    EXPECT_EQ(first->text(64), "N737SI");
    EXPECT_EQ(first->i64(56), 1);
    EXPECT_EQ(second->text(64), "NEAR1");
    EXPECT_DOUBLE_EQ(second->f64(40), 3000);
    EXPECT_DOUBLE_EQ(second->f64(48), 0);

    // Radius 0 leaves just the user's own aircraft, as entry 1 of 1.
    ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(handle_, 101, 404, 0, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT), S_OK);
    const auto onlyUser = next(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
    ASSERT_TRUE(onlyUser);
    EXPECT_EQ(entry(*onlyUser), (std::array<DWORD, 7>{101, 1, 404, 0, 1, 1, 4}));
}

} // namespace
} // namespace ozk::test

// The user aircraft's replies through the connection thread: state, time, ground flag, title and
// model with the half wing span.
#include "tests/simlink/sim_client_fixture.h"

#include "airports/airports_list.h"
#include "airports/park_airports.h"
#include "airports/parking_file.h"
#include "airports/stands_lock.h"
#include "core/folders.h"
#include "liveries/dbase.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/user_aircraft.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

#include <filesystem>

namespace ozk::test {
namespace {

using simstandin::SimObject;
using simstandin::SimOptions;

// The day of the year counts from 1, so day 1 of 2025 is 1 January. Day 61 of 2024 is 31 + 29 + 1,
// the first of March in a leap year, and 43200 seconds on day 15 is noon.
TEST(SimEpoch, ZuluDateAndTime) {
    EXPECT_EQ(gf_simEpochSeconds(2025, 1, 0), 1735689600);
    EXPECT_EQ(gf_simEpochSeconds(2024, 61, 0), 1709251200);
    EXPECT_EQ(gf_simEpochSeconds(2026, 15, 43200), 1768478400);
}

// An error goes before a message, so a test that expects a message fails when an error is shown as
// well.
std::string statusText() {
    std::lock_guard lock(gui.statusMutex);
    return gui.error.empty() ? gui.message : gui.error;
}

class UserAircraft : public SimClientTest {
protected:
    // The type data has to be read before a model reply arrives, as the half wing spans come from
    // it.
    UserAircraft() {
        writeDbase(sampleDbase(), dbaseXmlPath);
        gf_readDbase();
    }

    // Asks for the state and waits until the reply is handled.
    void requestState() {
        // Counted before the request, so the wait cannot be met by an earlier call. The frame
        // afterwards makes sure that the reply has been handled, not merely sent.
        const std::size_t before = server_->callCount("RequestDataOnSimObject");
        gf_requestUserAcPosition();
        ASSERT_TRUE(server_->waitForCalls("RequestDataOnSimObject", before + 1));
        frame();
    }

    void requestTitleAndModel() {
        const std::size_t before = server_->callCount("RequestDataOnSimObject");
        gf_requestUserAcTitleAndModel();
        // Title and model are two separate requests, hence two more calls before the frame is
        // asked for.
        ASSERT_TRUE(server_->waitForCalls("RequestDataOnSimObject", before + 2));
        frame();
    }

    // Object 0 means the user aircraft here, also when the options give it another id, such as the
    // 7 in the state test.
    void setUser(const std::function<void(SimObject &)> &change) { server_->updateObject(0, change); }
};

TEST_F(UserAircraft, StateReplyGivesPositionTimeAndUserId) {
    SimOptions options;
    options.zuluEpochSeconds = 1709251200 + 45296; // 1 March 2024, 12:34:56
    options.userObjectId = 7;
    connect(options);
    setUser([](SimObject &user) { user.altitudeFt = -12; });
    requestState();
    // The call returns the state stored so far while it asks for a new one, so this second call
    // reads what the first one's reply brought.
    const UserAcState state = gf_requestUserAcPosition();
    EXPECT_DOUBLE_EQ(state.latitude, server_->user().latitudeDeg);
    EXPECT_DOUBLE_EQ(state.longitude, server_->user().longitudeDeg);
    EXPECT_EQ(state.altitude, 0) << "a negative altitude is stored as 0";
    EXPECT_EQ(state.zuluYear, 2024);
    EXPECT_EQ(state.zuluDayOfYear, 61);
    EXPECT_EQ(simTimeEpoch, 1709251200 + 45296);
    EXPECT_EQ(userObjectId, 7u);
}

// The ground flag counts only once the user position is known; every reply is a data tick.
TEST_F(UserAircraft, OnGroundOnceThePositionIsKnown) {
    connect();
    {
        std::lock_guard lock(simRequestMutex);
        // Asked for once a second, so the later stepSeconds(1) brings another reply without a new
        // request. The call is made directly on the connection, under the mutex for requests.
        ASSERT_EQ(gf_simRequestData(simConnectHandle, RequestUserOnGround, DefineOnGround, 0, SIMCONNECT_PERIOD_SECOND),
                  S_OK);
    }
    // The first reply comes before any position is known: it counts as a tick, but the ground flag
    // stays unknown.
    ASSERT_TRUE(eventually([] { return userDataTick.load(); }));
    EXPECT_FALSE(userOnGroundKnown);
    requestState();
    // Cleared before the step, so that the wait below is for the new reply.
    userDataTick = false;
    server_->stepSeconds(1);
    ASSERT_TRUE(eventually([] { return userDataTick.load(); }));
    EXPECT_TRUE(userOnGroundKnown);
    EXPECT_TRUE(userOnGround);
}

TEST_F(UserAircraft, TitleCutTo48AndLoggedWhenItChanges) {
    const std::string title(60, 'T');
    SimOptions options;
    options.user.title = title;
    connect(options);
    requestTitleAndModel();
    // The same title comes a second time and must not add a second log line.
    requestTitleAndModel();
    EXPECT_EQ(gui.userAircraftTitle.get(), title.substr(0, 48));
    EXPECT_EQ(userAcTitle, title.substr(0, 48));
    EXPECT_EQ(logCount("          SimConnect: User aircraft title: " + title.substr(0, 48) + "\r\n"), 1u);
}

// The half wing span from the model's type, from the title, or the largest known.
TEST_F(UserAircraft, HalfSpanFromModelOrTitle) {
    // The rows go from a type found inside the model text, through a camera pod that takes the
    // E190's span without a log line, and a model that only the title explains, to a jet that
    // neither explains. The last one takes the largest span and is marked as unknown.
    const struct {
        const char *model;
        const char *title;
        const char *span;    // type whose span is taken; "max" for the largest
        bool known;          // GuiState::wingspanKnown
        const char *logLine; // empty: none
    } cases[] = {
        {"TT:ATCCOM.AC_MODEL_B738.0.text", "Boeing 737-800", "B738", true,
         "SimConnect: User aircraft model: B738, half wing span: 17.9 meter, category: Large"},
        {"Orbx camerapod", "Camera", "E190", true, ""},
        {"AIRBUS-A320", "Aerosoft A320 Lufthansa", "A320", true,
         "SimConnect: User aircraft model deduced from title: A320, half wing span: 17.9 meter, category: Large"},
        {"UNKNOWN-JET", "Some jet", "max", false, "SimConnect: User aircraft model: UNKNOWN-JET, category: Light"},
    };
    connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        gf_clearStatusLine();
        // Set to the opposite of what is expected, so the later check passes only if the reply
        // really changed it.
        gui.wingspanKnown = !c.known;
        setUser([&](SimObject &user) {
            user.atcModel = c.model;
            user.title = c.title;
        });
        requestTitleAndModel();
        // The spans are held in nautical miles while the log shows meters: 17.9 meters are about
        // 0.0097 nm.
        const double expected = std::string_view(c.span) == "max" ? maxHalfSpanNm : gf_halfSpanNm(c.span);
        {
            // The half span is written by the connection thread, so it is read under its mutex,
            // and it must have a value before it is dereferenced.
            std::lock_guard lock(userAcMutex);
            ASSERT_TRUE(userHalfSpanNm);
            EXPECT_DOUBLE_EQ(*userHalfSpanNm, expected);
        }
        EXPECT_EQ(gui.wingspanKnown, c.known);
        if (*c.logLine) {
            EXPECT_EQ(logCount("          " + std::string(c.logLine) + "\r\n"), 1u);
        }
        // Compares both ways: the notice must be there for the unknown jet and absent for the
        // other rows.
        EXPECT_EQ(statusText() == "User aircraft wing span unknown, max is taken instead, please report in my Forum!",
                  !c.known);
    }
    EXPECT_FALSE(logHas("camerapod, ")) << "the camera pod is not logged";
}

// The stand under the user aircraft on the panel, and at a new flight kept free for the user in the
// park airports list and its file.
TEST_F(UserAircraft, StandUnderTheUserReservedInTheParkAirportsList) {
    connect();
    const SimObject user = server_->user();
    {
        // Placed exactly at the user's position, so the aircraft stands on it without any
        // tolerance coming into play.
        std::lock_guard lock(standsMutex);
        stands.emplace_back("V112", std::vector<StandOption>{}, StandPosition{user.latitudeDeg, user.longitudeDeg, 0},
                            30, false, false, false);
    }
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirport.code = "EDDF";
    }
    {
        std::lock_guard lock(parkAirportsMutex);
        parkAirports = {{"EDDF", "", {user.latitudeDeg, user.longitudeDeg}, 0}};
    }
    std::filesystem::create_directories(parkAirportsPath.parent_path());
    // The second airport already has a stand, which shows that the later rewrite leaves other
    // lines as they are.
    writeFileText(parkAirportsPath, "EDDF\r\nEGLL,512\r\n");

    // The position must be known before a ground reply counts, so the state is requested first.
    requestState();
    {
        std::lock_guard lock(simRequestMutex);
        ASSERT_EQ(gf_simRequestData(simConnectHandle, RequestUserOnGround, DefineOnGround, 0, SIMCONNECT_PERIOD_ONCE),
                  S_OK);
    }
    ASSERT_TRUE(eventually([] { return userOnGroundKnown.load(); }));
    EXPECT_EQ(userStandName, "") << "not known on the ground before";
    // The stand is looked up when a state reply arrives and only with the aircraft known to be on
    // the ground, so it takes another state reply after the ground flag to find V112.
    requestState();
    EXPECT_EQ(userStandName, "V112");
    EXPECT_EQ(gui.userStand.get(), "V112");

    server_->flightLoaded("C:\\Flights\\EDDF.fxml");
    // List and file are checked right after this flag is seen, so the reservation has to be
    // finished before the exit is announced.
    ASSERT_TRUE(eventually([] { return exitInProgress.load(); }));
    {
        std::lock_guard lock(parkAirportsMutex);
        EXPECT_EQ(parkAirports.front().reservedStand, "V112");
    }
    EXPECT_EQ(readFileText(parkAirportsPath), "EDDF,V112\r\nEGLL,512\r\n");

    // Far enough to leave the stand, so the next state reply has to empty the name and the panel
    // instead of keeping the old stand.
    setUser([](SimObject &u) { u.latitudeDeg += 0.001; }); // about 110 m north
    requestState();
    EXPECT_EQ(userStandName, "");
    EXPECT_EQ(gui.userStand.get(), "");

    // Stands, park airports and the park airport are globals that outlive the fixture, so they are
    // emptied for the tests that follow in the same process.
    gf_clearStands();
    std::lock_guard lock(parkAirportsMutex);
    parkAirports.clear();
    std::lock_guard parkLock(parkAirportMutex);
    parkAirport = {};
}

// A model that names no aircraft ends the connection thread with the error shown.
TEST_F(UserAircraft, ModelErrors) {
    const struct {
        const char *model;
        const char *error;
    } cases[] = {
        {"", "71: atc_model= in [General] section of your aircraft.cfg is empty or missing"},
        {"B7.0.text", "73: It looks like you have not selected an aircraft as user vehicle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        gf_clearStatusLine();
        SimOptions options;
        // The model is set before connecting, so the client's first title and model request
        // already gets the faulty one.
        options.user.atcModel = c.model;
        connect(options);
        gf_requestUserAcTitleAndModel();
        // Waits for the thread's end and the text together, as both are checked or relied on
        // afterwards.
        ASSERT_TRUE(eventually([] { return clientEnded() && !statusText().empty(); }));
        EXPECT_EQ(statusText(), c.error);
        // A bad model stops the connection thread but does not ask the program to exit, so the
        // error stays on show.
        EXPECT_FALSE(exitInProgress);
        // The next round connects afresh, so thread, queues, clock driver and server of this one
        // are all taken down first.
        stopClient();
        gf_resetSimQueues();
        driver_.reset();
        server_.reset();
    }
}

} // namespace
} // namespace ozk::test

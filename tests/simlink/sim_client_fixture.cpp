#include "tests/simlink/sim_client_fixture.h"

#include "core/settings.h"
#include "frame/exit.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/user_aircraft.h"

#include <chrono>
#include <fstream>

namespace ozk::test {

namespace {

using namespace std::chrono_literals;

// Every test starts from the state of a fresh run, as the restart reset leaves it.
void lf_resetRunState() {
    gf_resetSimQueues();
    {
        // Events have a mutex of their own, and the user aircraft below has a third. Each is held
        // just for its block, so no two are held together here.
        std::lock_guard lock(engineEventMutex);
        engineEvents.clear();
    }
    exitInProgress = false;
    exitReason = ExitReason::NOT_YET_SET;
    flightRunning = false;
    simFrameRate = 0;
    simRequestsStopped = false;
    p3dVersionAtStart = 5;
    SIM_INSTALL_PATH.set("");
    {
        std::lock_guard lock(userAcMutex);
        userAcState = {};
        userAcSnapshot = {};
        userAcPreviousLat = userAcPreviousLon = 0;
        userHalfSpanNm.reset();
    }
    userOnGround = userOnGroundKnown = userDataTick = false;
    simTimeEpoch = 0;
    userAcTitle.clear();
    userStandName.clear();
    gf_clearStatusLine();
    gui.simConnected = gui.simRunningShown = false;
    gui.wingspanKnown = true;
    gui.simText.set("");
    gui.userAircraftTitle.set("");
    gui.userStand.set("");
}

} // namespace

// The reset comes first, and the clock is in place before a client can be started.
SimClientTest::SimClientTest() {
    lf_resetRunState();
    setClock(&clock_);
}

// The order matters: the driver must still run while the client is joined, the server outlives the
// client that talks to it, and the clock is taken out of use before the member clock_ is
// destroyed.
SimClientTest::~SimClientTest() {
    if (!driver_) driver_ = std::make_unique<ClockDriver>(clock_); // a waiting client ends after its sleep
    stopClient();
    driver_.reset();
    server_.reset();
    setClock(nullptr);
    lf_resetRunState();
}

// The port is known only once the server exists, so the file is written after it. The client must
// start later still, as it finds the server through this file.
void SimClientTest::startServer(simstandin::SimOptions options) {
    server_ = std::make_unique<simstandin::SimServer>(std::move(options));
    std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << server_->port()
                                    << "\n";
}

void SimClientTest::startClient() {
    simConnectThread = std::jthread(SimClient);
}

// Assigning an empty jthread requests a stop of the old one and joins it, so the client has ended
// when this returns. Without a running client it does nothing.
void SimClientTest::stopClient() {
    simConnectThread = std::jthread();
}

void SimClientTest::connect(simstandin::SimOptions options) {
    startServer(std::move(options));
    driver_ = std::make_unique<ClockDriver>(clock_);
    startClient();
    // Waits for a call from the client's set-up, so that a test does not step frames before the
    // ids are registered.
    ASSERT_TRUE(server_->waitForCalls("SetNotificationGroupPriority", 1)) << "the client set up its ids";
}

bool SimClientTest::clientEnded() {
    return liveThreadCount == 0;
}

// The swap under the lock leaves the shared list empty, so each event is handed out once.
std::vector<EngineEvent> SimClientTest::takeEvents() {
    std::lock_guard lock(engineEventMutex);
    std::vector<EngineEvent> taken;
    taken.swap(engineEvents);
    return taken;
}

// Each poll empties the shared list, so what it took is gathered here. Events of other kinds are
// returned too, in order, and also when the wait fails.
std::vector<EngineEvent> SimClientTest::waitForEvent(EngineEventKind kind) {
    std::vector<EngineEvent> events;
    const bool posted = eventually([&] {
        for (const auto &event : takeEvents())
            events.push_back(event);
        return std::any_of(events.begin(), events.end(), [&](const EngineEvent &e) { return e.kind == kind; });
    });
    EXPECT_TRUE(posted) << "no event of kind " << static_cast<int>(kind);
    return events;
}

void SimClientTest::frame() {
    // A position set for an object that does not exist: once the stand-in has it, the client has
    // handled the frame and every message before it. The wait takes no lock the flush tries, so
    // it cannot make the client skip the frame.
    constexpr std::uint32_t markerId = 0xFFFFFFF0;
    // 4294967280 is markerId in decimal. The commas around it make it match as a whole argument
    // and not as part of a longer number.
    const auto markers = [&] {
        const auto calls = server_->calls();
        return std::count_if(calls.begin(), calls.end(), [](const simstandin::CallRecord &call) {
            return call.function == "SetDataOnSimObject" && call.arguments.find(", 4294967280, ") != std::string::npos;
        });
    };
    // Markers of earlier frames stay in the record, so the wait is for more than before, not for
    // the first.
    const auto before = markers();
    {
        std::lock_guard lock(simRequestMutex);
        // Goes into the read buffer, the one the frame sends from, so no swap is needed.
        aiPositionRead->push_back(AiPositionSet{0, 0, 0, 0, 0, 0, 0, 0, markerId});
    }
    server_->stepFrames(1);
    EXPECT_TRUE(server_->waitUntil([&] { return markers() > before; })) << "frame handled";
    DWORD lastSent = 0;
    {
        std::lock_guard lock(simRequestMutex);
        // The client may have closed the connection in this frame; then there is nothing left to
        // wait for.
        if (!simConnectHandle || SimConnect_GetLastSentPacketID(simConnectHandle, &lastSent) != S_OK) return;
    }
    EXPECT_TRUE(server_->waitUntil([&] {
        const auto calls = server_->calls();
        // Ends up as the client of the latest Open. Packet ids belong to one connection, so a
        // higher id from an earlier client must not satisfy the wait.
        int client = -1;
        for (const auto &call : calls)
            if (call.function == "Open") client = call.client;
        return std::any_of(calls.begin(), calls.end(), [&](const simstandin::CallRecord &call) {
            return call.client == client && call.packetId >= lastSent;
        });
    })) << "the stand-in has served what the frame sent";
}

void SimClientTest::requestAircraftInRange() {
    // Taken before sending, so the wait cannot be met by an older request. The lock is released
    // before waiting, since the client needs it too.
    const std::size_t before = server_->callCount("RequestDataOnSimObjectType");
    {
        std::lock_guard lock(simRequestMutex);
        ASSERT_NE(simConnectHandle, nullptr);
        ASSERT_EQ(gf_simRequestAircraftInRange(simConnectHandle, 50000), S_OK);
    }
    ASSERT_TRUE(server_->waitForCalls("RequestDataOnSimObjectType", before + 1));
}

AiCreateRequest SimClientTest::creation(std::string callsign, std::int32_t hexId) {
    const auto user = simstandin::SimOptions::defaultUser();
    AiCreateRequest request{};
    // 0.001 degrees of latitude puts the aircraft about 110 metres north of the default user.
    request.initPos = {user.latitudeDeg + 0.001, user.longitudeDeg, user.altitudeFt, 0, 0, 90, 1, 0};
    request.callsign = std::move(callsign);
    request.liveryTitle = "Stand-in Airbus A320";
    request.hexId = hexId;
    return request;
}

bool SimClientTest::logHas(const std::string &text) const {
    return logFileText().find(text) != std::string::npos;
}

std::size_t SimClientTest::logCount(const std::string &text) const {
    const std::string log = logFileText();
    std::size_t count = 0;
    // Searches on from the next character, so overlapping matches count as well.
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

} // namespace ozk::test

/*
 * Gives each test a known starting state around the traffic client, whose state lives in globals
 * that outlast a test. Setting up installs the test clock, makes the working folder, resets the
 * globals and only then starts a server and points the client's address at it. A test then signs
 * in, which leaves both readers with the same session id, and runs a reader on its own thread
 * until it ends. Tearing down takes the server, folder and clock away in that order.
 */
#include "tests/traffic_service/rt_fixture.h"

#include "run_state/engine_events.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "tests/support/work_folder.h"
#include "traffic_service/credential.h"
#include "traffic_service/rt_client.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <future>
#include <memory>
#include <thread>

namespace rt_test {

namespace {

// State left out here would leak from one test into the next. Fields shared with reader threads
// are changed under their own mutexes.
void lf_resetState() {
    gf_resetWeatherReader();
    weatherReader.receiving = false;
    weatherReader.wrrlMs = 2000;
    gf_resetTrafficReader();
    trafficReader.receiving = false;
    trafficReader.rrlMs = 2000;
    trafficReader.parkedRecords.clear();
    trafficReader.seenHexIds.clear();
    trafficReader.referencePosition = {eham.lat, eham.lon};
    {
        std::lock_guard lock(trafficBufferMutex);
        trafficBuffer.clear();
        trafficIntakeQueue.clear();
        readerFlightRunning = false;
    }
    engineTickCount = 0;
    seenLiveCallsigns.clear();
    seenLiveKeys.clear();
    {
        std::lock_guard lock(engineEventMutex);
        engineEvents.clear();
    }
    {
        std::lock_guard lock(gui.statusMutex);
        gui.message.clear();
        gui.error.clear();
    }
    gui.rtStatusText.set("");
    panelQnh = 0;
    qnhHpa = 1013;
    rtAuthenticated = false;
    trafficLight = 3;
    weatherLight = 3;
    exitInProgress = false;
    exitReason = ExitReason::NOT_YET_SET;
    readerError = false;
    liveThreadCount = 0;
    hasRtCredential = true;
    rtCredential.clear();
    // These limits are variables that a test may shorten, so each goes back to its constant.
    rtStallSeconds = rtStallLimitSeconds;
    rtRequestSeconds = rtRequestLimitSeconds;
    rtParkedRequestSeconds = rtParkedRequestLimitSeconds;
    rtReplyMaxBytes = rtReplyLimitBytes;
    BLOCK_CALLSIGN.set("");
    for (ozk::BoolBoxParam *box : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &RT_PARKTRAFFIC_ONLY})
        box->set(box->defaultValue);
    MAX_FIT.set(MAX_FIT.defaultValue);
    lateralRangeNm = 40;
    userReservedStand.set("");
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirport = eham;
    }
}

} // namespace

void RtTest::SetUp() {
    ozk::setClock(&clock_);
    folder_ = std::make_unique<ozk::test::WorkFolder>();
    lf_resetState();
    setUserPosition(eham.lat, eham.lon);
    restartServer([](ozk::rtstandin::RtOptions &) {});
}

void RtTest::TearDown() {
    server_.reset();
    folder_.reset();
    // The clock is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    ozk::setClock(nullptr);
}

void RtTest::restartServer(const std::function<void(ozk::rtstandin::RtOptions &)> &change) {
    server_.reset();
    ozk::rtstandin::RtOptions options;
    // The changes must come before the server is built, as the options are moved into it.
    change(options);
    server_ = std::make_unique<RtServer>(std::move(options));
    RT_API_URL.set(server_->baseUrl());
}

void RtTest::signIn() {
    rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
    gf_rtAuthenticate();
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_FALSE(weatherReader.guid.empty());
    ASSERT_EQ(trafficReader.guid, weatherReader.guid);
}

// Clears only the flags that would end a run; lists and buffers keep what earlier runs put there.
void RtTest::freshRun() {
    restartServer([](ozk::rtstandin::RtOptions &) {});
    signIn();
    readerError = false;
    exitInProgress = false;
    exitReason = ExitReason::NOT_YET_SET;
    trafficReader.stopRequested = false;
    weatherReader.stopRequested = false;
}

std::future<void> RtTest::startReader(void (*reader)(std::uint32_t run)) {
    // The promise is shared because the thread is detached and may outlive this call.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    gf_startCountedThread<std::thread>(
        [reader, ended](std::uint32_t run) {
            reader(run);
            ended->set_value();
        },
        runGeneration.load())
        .detach();
    return done;
}

void RtTest::runThread(void (*reader)(std::uint32_t run)) {
    std::future<void> done = startReader(reader);
    // These 20 s are real time, not the test clock's.
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Either reader may be running, so both are told to stop. The failure does not return, so
        // the wait below still keeps the thread from outliving the server it uses.
        weatherReader.stopRequested = true;
        trafficReader.stopRequested = true;
        ADD_FAILURE() << "the reader thread did not end";
    }
    done.get();
}

std::string RtTest::log() {
    return ozk::test::logFileText();
}

std::string RtTest::message() {
    std::lock_guard lock(gui.statusMutex);
    return gui.message;
}

void RtTest::setUserPosition(double lat, double lon, double altitudeFt) {
    std::lock_guard lock(userAcMutex);
    // State and snapshot change together under one lock, so code reading either one finds the same
    // position.
    userAcSnapshot.latitude = userAcState.latitude = lat;
    userAcSnapshot.longitude = userAcState.longitude = lon;
    userAcSnapshot.altitude = userAcState.altitude = altitudeFt;
}

} // namespace rt_test

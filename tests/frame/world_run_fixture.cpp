/*
 * Sets up, drives and clears away a complete run inside the test process. SetUp writes the world's
 * files, installs the manual clock with its driver and opens the window; startWorld then creates
 * the servers and stores their addresses, and startRun begins the run. Stored values can be
 * changed between those two calls. endRun raises the stop flags and joins the threads, and
 * TearDown calls it before it destroys the servers and the clock, which the run's threads still
 * use.
 */
#include "tests/frame/world_run_fixture.h"

#include "frame/exit.h"
#include "frame/main_loop.h"
#include "frame/startup.h"
#include "platform/paths.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/p3d_detection.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "traffic_service/credential.h"
#include "traffic_service/reader_thread.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <chrono>
#include <thread>

namespace frame_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The run state a fresh process starts with.
void lf_resetRun() {
    // These globals outlive a test, so the reset runs in both SetUp and TearDown; a userClosed
    // left true would end the next run at once.
    exitInProgress = false;
    exitReason = ExitReason::NOT_YET_SET;
    userClosed = false;
    readerError = false;
    flightRunning = false;
    userOnGround = userOnGroundKnown = userDataTick = false;
    {
        std::lock_guard lock(userAcMutex);
        userAcState = {};
        userAcSnapshot = {};
    }
    gf_resetSimQueues();
    gf_resetTrafficReader();
    gf_resetWeatherReader();
    panelQnh = 0;
    hasRtCredential = true;
    gf_clearStatusLine();
    for (ozk::BoolBoxParam *box : {&SCAN_LIVERIES, &SCAN_AIRPORTS, &LIG_AUTOMATIC, &AUTO_RANGE, &ALWAYS_ON_TOP})
        box->set(box->defaultValue);
    for (ozk::StrParam *text : std::initializer_list<ozk::StrParam *>{
             &SIM_INSTALL_PATH, &DATA_CHECKED_AT_DATE, &PROGRAM_VERSION, &RT_API_URL, &downloadBaseUrl, &lfolder0})
        text->set(text->defaultValue);
    // Zero stands for no earlier run, so the start neither logs the time since the last one nor
    // holds for it.
    LAST_EPOCH_TIME.set(0);
}

} // namespace

void WorldRunTest::SetUp() {
    FrameTest::SetUp();
    lf_resetRun();
    world_.prefix = paths::winePrefix();
    world_.work = folder_.path();
    // The world's times are taken from the manual clock, so they agree with the time the run will
    // see.
    ozk::test::writeWorld(world_, std::chrono::duration<double>(clock_.systemNow().time_since_epoch()).count());
    gf_findInstalledP3d(); // as the process does before its window exists
    ozk::setClock(&clock_);
    driver_ = std::make_unique<ozk::test::ClockDriver>(clock_, std::chrono::microseconds(100));
    openWindow();
}

void WorldRunTest::startWorld() {
    sim_ = std::make_unique<ozk::simstandin::SimServer>(simOptions_);
    // The scenario is built here and replaces one set earlier by a test; other options changed
    // before this call are kept.
    rtOptions_.scenario =
        ozk::test::worldScenario(std::chrono::duration<double>(clock_.systemNow().time_since_epoch()).count());
    rt_ = std::make_unique<ozk::rtstandin::RtServer>(rtOptions_);
    downloads_ = std::make_unique<ozk::dlstandin::DownloadServer>(world_.downloadFolder());
    // Comes last because the port and base URLs are known only once the servers exist.
    ozk::test::writeWorldEndpoints(world_, sim_->port(), rt_->baseUrl(), downloads_->baseUrl());
}

void WorldRunTest::startRun() {
    gf_startRun();
}

bool WorldRunTest::workerEnded() const {
    // A joinable connection thread accounts for one live thread, so the expected count is 1 with
    // it and 0 without.
    return liveThreadCount == (simConnectThread.joinable() ? 1 : 0);
}

void WorldRunTest::endRun() {
    // The flags are raised before the joins, which would otherwise wait for threads that nobody
    // has told to stop.
    userClosed = true;
    weatherReader.stopRequested = true;
    trafficReader.stopRequested = true;
    {
        // Joined outside the lock, the main loop first.
        std::jthread sim;
        // Locals are destroyed in reverse order, so declaring loop after sim makes it join first.
        std::jthread loop;
        {
            std::lock_guard lock(runThreadsMutex);
            // Moving leaves the globals empty, so a second endRun, as when TearDown follows a test
            // that called it, has nothing left to join.
            loop = std::move(mainLoopThread);
            sim = std::move(simConnectThread);
        }
    }
    // Threads not held in those two variables, such as the worker, are awaited through the count.
    EXPECT_TRUE(waitFor([] { return liveThreadCount == 0; })) << "every thread of the run ended";
}

void WorldRunTest::TearDown() {
    endRun();
    // The stand-in simulator keeps its time on the program's clock: it stops before the clock does.
    downloads_.reset();
    rt_.reset();
    sim_.reset();
    driver_.reset();
    ozk::setClock(nullptr);
    // What the run left in the window's state and the run's flags, as the restart reset clears it.
    lf_resetRunState();
    lf_resetRun();
    userReservedStand.set("");
    gui.reservedStandFound = false;
    // The prefix is the test program's own: what the world wrote there goes again.
    std::error_code error;
    fs::remove(world_.prefix / "system.reg", error);
    fs::remove_all(world_.prefix / "drive_c" / "Program Files", error);
    fs::remove_all(world_.appData() / "InsideSystems", error);
    fs::remove_all(userDataFolder, error);
    // Detection runs again once the files are gone, so the demo installation is not remembered by
    // the next test.
    gf_findInstalledP3d();
    FrameTest::TearDown();
}

bool WorldRunTest::waitFor(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ui::headless::pump();
        std::this_thread::sleep_for(1ms);
    }
    // A last pump delivers messages queued just before the condition became true, so the caller's
    // checks see their effect.
    ui::headless::pump();
    return true;
}

bool WorldRunTest::passSignInWait() {
    return waitFor([this] {
        if (gf_liveThreadNames().find("Weather Reader") != std::string::npos) return true;
        // Each poll moves the clock one step, but only once a session exists; until then the clock
        // is left to the driver.
        if (!weatherReader.sessionId().empty()) clock_.advance(rateWaitStep);
        return false;
    });
}

void WorldRunTest::storeValue(const std::string &key, const std::string &value) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(parametersXmlPath.c_str()));
    pugi::xml_node parameters = doc.child("parameters");
    pugi::xml_node entry = parameters.find_child_by_attribute("parameter", "name", key.c_str());
    if (!entry) {
        entry = parameters.append_child("parameter");
        entry.append_attribute("name") = key.c_str();
        // The attribute must exist before the shared assignment below, since pugixml ignores a
        // write to a missing one.
        entry.append_attribute("value");
    }
    entry.attribute("value") = value.c_str();
    ASSERT_TRUE(doc.save_file(parametersXmlPath.c_str()));
}

std::string WorldRunTest::shownError() const {
    // The run's threads can change the text, so the copy is made while the lock is held.
    std::lock_guard lock(gui.statusMutex);
    return gui.error;
}

} // namespace frame_test

// A run that ends at an awkward moment: a close after a failed sign-in, during a held sign-in, at slow
// request rates, during a slow rescan and during a restart whose main loop is held, and restarts asked while
// the start-up rescan is held or the readers wait out slow rates.
#include "tests/frame/world_run_fixture.h"

#include "core/folders.h"
#include "core/settings.h"
#include "core/task_limit.h"
#include "frame/main_loop.h"
#include "frame/main_loop_work.h"
#include "frame/scans.h"
#include "frame/window.h"
#include "liveries/scan_reports.h"
#include "run_state/exit_request.h"
#include "tests/support/aircraft_builder.h"
#include "tests/support/gate.h"
#include "tests/support/temp_folder.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <pugixml.hpp>

#include <algorithm>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace frame_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ozk::rtstandin::Endpoint;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char *waitForEarlierScans = "A start-up waits until the scans of an earlier run have ended";

class RunEndTest : public WorldRunTest {
protected:
    // While the test holds it, no file task of a rescan can give its titles out: the rescan is held.
    static std::unique_lock<std::mutex> holdRescan() { return std::unique_lock(scannedTitlesMutex); }
    // Every task slot is taken by a held file task: the walk waits for a slot.
    static bool rescanHeld() { return runningTasks > 0 && runningTasks == maxRunningTasks; }
    // Four aircraft files per task slot, walked before the world's own (name order), so that a held rescan
    // fills its slots with files still ahead; returns how many.
    int writeManyAircraft() {
        const int count = 4 * std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        for (int k = 0; k < count; ++k)
            ozk::test::writeAircraft(world_.simFolder() / "SimObjects" / "Airplanes" / fmt::format("0 Extra {:03}", k),
                                     {"B738", {{fmt::format("Extra KLM Boeing 737-800 {}", k), "KLM"}}});
        return count;
    }
    // The window is closed; returns once the message loop has its quit, as main's loop would end.
    void closeWindow() {
        ui::headless::pressClose();
        ASSERT_TRUE(waitFor([] { return ui::headless::takeQuit().has_value(); }));
    }
};

// The livery list of the last rescan, without its meta block.
std::string savedLiveries() {
    pugi::xml_document doc;
    if (!doc.load_file(liveriesScannedPath.c_str())) return {};
    std::ostringstream text;
    doc.child("liveries").print(text);
    return text.str();
}

// The category lines of the last processing of the livery list in the log text.
std::vector<std::string> lastCategoryLines(const std::string &log) {
    std::vector<std::string> lines;
    std::istringstream rest(log.substr(log.rfind("Processing scanned liveries")));
    for (std::string line; std::getline(rest, line);)
        if (line.rfind("Category ", 0) == 0) lines.push_back(line);
    return lines;
}

// Without the service the sign-in fails and both readers poll on; the close stops them all the same.
TEST_F(RunEndTest, ACloseAfterAFailedSignInEndsBothReaders) {
    startWorld();
    rt_->stop();
    startRun();
    ASSERT_TRUE(waitFor([] {
        const std::string names = gf_liveThreadNames();
        return names.find("Weather Reader") != std::string::npos && names.find("Traffic Reader") != std::string::npos;
    }));

    closeWindow();

    EXPECT_TRUE(lf_programThreadsEnded());
    EXPECT_THAT(log(), HasSubstr(" Authentication code: "));
    EXPECT_THAT(log(), Not(HasSubstr("Threads still running")));
}

// The sign-in's request is under way when the window is closed: the exit waits it out and signs out the
// session it brings, which a service that allows one session would otherwise refuse the next start for.
// (Held in real time, about 3 s of the run's clock.)
TEST_F(RunEndTest, ACloseDuringAHeldSignInSignsOutTheSessionItBrings) {
    startWorld();
    rt_->queueFault(Endpoint::Auth, ozk::rtstandin::Fault::slow(300ms));
    startRun();
    ASSERT_TRUE(waitFor([this] { return rt_->requestCount(Endpoint::Auth) >= 1; }));

    closeWindow();

    EXPECT_EQ(rt_->requestCount(Endpoint::Deauth), 1u);
    EXPECT_EQ(rt_->sessionCount(), 0u) << "signed out";
    EXPECT_NE(storedValue("LAST_EPOCH_TIME").value_or("0"), "0") << "the time of the sign-out is kept";
    EXPECT_EQ(rt_->requestCount(Endpoint::NearestMetar), 0u) << "no reader started after the close";
    EXPECT_TRUE(lf_programThreadsEnded());
    EXPECT_THAT(log(), Not(HasSubstr("Threads still running")));
}

// The service asks for half a minute between requests. A close while the sign-in waits out its rate, or
// while both readers wait out theirs, ends every wait at once: the exit's wait for the threads does not
// run out, and the session is signed out with its id.
struct SlowRateCase {
    const char *name;
    bool pastTheSignIn; // the test moves the clock past the sign-in's wait
    bool (*closeWhen)();
    friend void PrintTo(const SlowRateCase &c, std::ostream *out) { *out << c.name; }
};

class SlowRateClose : public RunEndTest, public ::testing::WithParamInterface<SlowRateCase> {};

TEST_P(SlowRateClose, EndsEveryWaitAndSignsOutTheSession) {
    rtOptions_.wrrlMs = 30000;
    rtOptions_.rrlMs = 30000;
    startWorld();
    startRun();
    if (GetParam().pastTheSignIn) {
        ASSERT_TRUE(passSignInWait());
    }
    ASSERT_TRUE(waitFor(GetParam().closeWhen));

    closeWindow();

    EXPECT_TRUE(lf_programThreadsEnded());
    EXPECT_THAT(log(), Not(HasSubstr("Threads still running")));
    ASSERT_EQ(rt_->requestCount(Endpoint::Deauth), 1u);
    for (const ozk::rtstandin::RequestRecord &request : rt_->requests()) {
        if (request.endpoint == Endpoint::Deauth) {
            EXPECT_NE(request.body, "GUID=") << "the sign-out carries the session";
        }
    }
    EXPECT_EQ(rt_->sessionCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, SlowRateClose,
    ::testing::Values(SlowRateCase{"DuringTheSignInsWait", false, [] { return !weatherReader.sessionId().empty(); }},
                      SlowRateCase{"WhileTheReadersWait", true,
                                   [] { return gf_liveThreadNames().find("mainLoop") != std::string::npos; }}),
    [](const ::testing::TestParamInfo<SlowRateCase> &info) { return std::string(info.param.name); });

// A restart at rates of half a minute: the readers of the run that ended are gone before the next run signs
// in, so none of them touches the next run's clients (the thread sanitizer sees no race).
TEST_F(RunEndTest, ARestartAtSlowRatesLeavesNoReaderOfTheRunBefore) {
    rtOptions_.wrrlMs = 30000;
    rtOptions_.rrlMs = 30000;
    startWorld();
    startRun();
    ASSERT_TRUE(passSignInWait());
    ASSERT_TRUE(waitFor([] { return gf_liveThreadNames().find("mainLoop") != std::string::npos; }));

    gf_requestExit(ExitReason::RESTART, 1);

    // The clock is moved only once the exit is over and the next run signs in.
    ASSERT_TRUE(waitFor([this] { return rt_->requestCount(Endpoint::Auth) == 2; }));
    ASSERT_TRUE(passSignInWait());
    ASSERT_TRUE(waitFor([this] { return rt_->requestCount(Endpoint::BufferedTraffic) == 2; }));
    EXPECT_EQ(rt_->requestCount(Endpoint::Auth), 2u);
    EXPECT_EQ(rt_->sessionCount(), 1u) << "the first session was signed out";
    EXPECT_THAT(log(), Not(HasSubstr("Threads still running")));
}

// The main loop is held in a slow step past the exit's wait of a restart. The restart waits for it and
// resets nothing meanwhile, and a close still ends the program: the held thread is named and left.
TEST_F(RunEndTest, ACloseDuringARestartWhoseMainLoopIsHeldEndsTheProgram) {
    startWorld();
    startRun();
    ASSERT_TRUE(waitFor([] { return gf_liveThreadNames().find("mainLoop") != std::string::npos; }));
    ozk::test::Gate release;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    gf_postMainLoopWork([&] {
        held = true;
        release.wait();
        released = true;
    });
    ASSERT_TRUE(waitFor([&held] { return held.load(); }));
    const std::uint32_t generation = runGeneration;
    gf_requestExit(ExitReason::RESTART, 1);
    // The held thread is released whatever happens, so that the test can end.
    EXPECT_TRUE(waitFor([this] {
        return log().find("The restart waits until the main loop and the simulator thread have ended") !=
               std::string::npos;
    }));

    ui::headless::pressClose();
    const bool quit = waitFor([] { return ui::headless::takeQuit().has_value(); });
    release.open();
    ASSERT_TRUE(waitFor([&released] { return released.load(); })) << "the held step is over";

    EXPECT_TRUE(quit) << "the close ended the program";
    EXPECT_EQ(runGeneration, generation) << "nothing was reset";
    const std::string text = log();
    EXPECT_THAT(text, HasSubstr("Exiting: USER CLOSED SIM"));
    EXPECT_EQ(text.rfind("===> Threads still running after the exit wait: "),
              text.rfind("===> Threads still running after the exit wait: mainLoop\r\n"))
        << "only the held main loop is left\n"
        << text;
}

// A rescan held while the window is closed: it stops at the next file, so the exit does not wait it out
// and no thread is left when main returns.
TEST_F(RunEndTest, ACloseDuringASlowRescanStopsItAtTheNextFile) {
    const int extras = writeManyAircraft();
    startWorld();
    std::unique_lock held = holdRescan();
    startRun();
    ASSERT_TRUE(waitFor(rescanHeld));
    ui::headless::pressClose();
    ASSERT_TRUE(waitFor([] { return userClosed.load(); }));
    held.unlock();
    ASSERT_TRUE(waitFor([] { return ui::headless::takeQuit().has_value(); }));

    EXPECT_TRUE(lf_programThreadsEnded());
    const std::string text = log();
    EXPECT_THAT(text, Not(HasSubstr("Threads still running")));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, std::regex(R"((\d+) liveries? found in )"))) << text;
    EXPECT_LT(std::stoi(found[1]), extras) << "the walk ended after the files it had started";
    EXPECT_FALSE(fs::exists(liveriesScannedPath));
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "true") << "the rescan runs again at the next start";
}

// Enter in the install path box during a held rescan: the exit gives up waiting for the worker and
// restarts; the new run's worker waits until the held scan, which sees its run ended, has stopped, and
// then finds what a rescan of its own finds.
TEST_F(RunEndTest, ARestartDuringAHeldRescanScansOnceTheEarlierScanHasStopped) {
    writeManyAircraft();
    startWorld();
    {
        const std::unique_lock held = holdRescan();
        startRun();
        ASSERT_TRUE(waitFor(rescanHeld));
        ui::headless::pressEnter(SIM_INSTALL_PATH.controlId);
        ASSERT_TRUE(waitFor([this] { return log().find(waitForEarlierScans) != std::string::npos; }));
    }
    ASSERT_TRUE(waitFor([] { return mainLoopThread.joinable(); }));
    EXPECT_EQ(runningTasks, 0);
    const std::string text = log();
    const std::size_t firstEnd = text.find("liveries scan ends");
    const std::size_t secondStart = text.find("liveries scan manual starts", text.find(waitForEarlierScans));
    ASSERT_NE(secondStart, std::string::npos) << "the new run rescans: the held one was cut short\n" << text;
    EXPECT_LT(firstEnd, secondStart) << "one scan at a time\n" << text;
    EXPECT_THAT(text, HasSubstr("A start-up of an earlier run ends without starting its machinery"));
    const std::string restartedList = savedLiveries();
    const std::vector<std::string> restartedCategories = lastCategoryLines(text);
    const std::int64_t restartedCount = gui.liveryCount;
    endRun();

    userClosed = false;
    lf_runLiveriesScan(true);
    EXPECT_EQ(restartedCount, gui.liveryCount);
    EXPECT_EQ(restartedList, savedLiveries());
    EXPECT_FALSE(restartedCategories.empty());
    EXPECT_EQ(restartedCategories, lastCategoryLines(log()));
}

} // namespace
} // namespace frame_test

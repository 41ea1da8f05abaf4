// The start-up worker in the demo world: its steps up to the machinery start, and its refusals.
#include "tests/frame/world_run_fixture.h"

#include "core/scrambler.h"
#include "core/settings.h"
#include "frame/main_loop.h"
#include "frame/startup.h"
#include "run_state/exit_request.h"
#include "traffic_service/credential.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace frame_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using StartUpTest = WorldRunTest;

std::int64_t epochSeconds(ozk::ManualClock &clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.systemNow().time_since_epoch()).count();
}

TEST_F(StartUpTest, WithoutDocsFolderShowsError41AndStartsNothing) {
    startWorld();
    fs::remove_all("docs");
    std::ofstream("docs") << "a file, not the folder";
    std::thread(lf_startUpVLMR, runGeneration.load()).join();

    EXPECT_EQ(shownError(), "41: VLMR_P3D must be run from the VLMR_P3D folder!");
    EXPECT_FALSE(fs::exists("output")) << "no step after the check ran";
    EXPECT_EQ(sim_->connectionCount(), 0u);
    EXPECT_EQ(exitReason.load(), ExitReason::NOT_YET_SET) << "a user error leaves the program idle";
    EXPECT_EQ(liveThreadCount.load(), 0);
}

// A first start in a fresh working folder with saved settings of an earlier installation: the livery list
// is gone, LAST_EPOCH_TIME lies in the future. The simulator runs no flight, so the run waits for it
// until the window is closed.
TEST_F(StartUpTest, FirstStartPreparesTheRunAndWaitsForTheFlightUntilTheWindowCloses) {
    simOptions_.flightRunning = false;
    startWorld();
    storeValue("SCAN_LIVERIES", "false");
    storeValue("LIGHT_AIRCRAFT", "false");
    storeValue("MAX_FIT", "8");
    storeValue("LAST_EPOCH_TIME", std::to_string(epochSeconds(clock_) + 100));
    startRun();
    ASSERT_TRUE(waitFor([&] { return sim_->clientCount() == 1; })) << "the machinery started the connection";

    for (const char *folder : {"output/info", "output/errors", "airports/learned/stock", "airports/learned/ORBX",
                               "airports/learned/thirdparty", "input/my_regcodes"})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    const std::string text = log();
    EXPECT_THAT(text, HasSubstr("File output/LiveriesScanned.xml is gone, rescan liveries"));
    EXPECT_TRUE(fs::exists("output/LiveriesScanned.xml")) << "the rescan ran in the same start";
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "false") << "a finished scan switches itself off";
    EXPECT_THAT(text, HasSubstr("Holding for 2 seconds... (RT API cannnot be revisited within 2 seconds)"));
    EXPECT_EQ(storedValue("PROGRAM_INSTALL_PATH"), fs::current_path().string());
    EXPECT_EQ(storedValue("DATA_CHECKED_AT_DATE"), gf_todayCheckToken());
    EXPECT_TRUE(fs::exists(rtCredentialFileName)) << "the service application's key was copied";
    EXPECT_THAT(ui::controlText(SIM_INSTALL_PATH.controlId), HasSubstr("Prepar3D v5")) << "detected and shown";
    const auto requests = downloads_->requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/downloads/dbase/version.json"), requests.end());

    // Saved settings shown, and the run's controls enabled.
    EXPECT_FALSE(ui::isChecked(LIGHT_AIRCRAFT.controlId));
    EXPECT_TRUE(ui::isControlEnabled(AIRPORT_RANGE.controlId));
    EXPECT_EQ(ui::controlText(MAX_FIT_FL.controlId), "4.5");
    EXPECT_FALSE(ui::isControlEnabled(parking_percentage.controlId));

    EXPECT_EQ(rt_->requestCount(ozk::rtstandin::Endpoint::Auth), 0u) << "no sign-in before the flight runs";
    endRun();
    EXPECT_EQ(rt_->requestCount(ozk::rtstandin::Endpoint::Auth), 0u);
    EXPECT_FALSE(mainLoopThread.joinable()) << "no main loop after a close during the flight wait";
}

// A livery list that cannot be saved (its file is a link to a folder) asks the user to act: it is an
// error, which the start's later messages ("Waiting for Prepar3Dv5 ..." of the connection among them) do
// not replace.
TEST_F(StartUpTest, LiveryListNotSavedStaysOnTheStatusLineAsAnError) {
    simOptions_.flightRunning = false;
    startWorld();
    storeValue("SCAN_LIVERIES", "true");
    fs::create_directories("output");
    fs::create_directories("elsewhere");
    fs::create_symlink(fs::absolute("elsewhere"), "output/LiveriesScanned.xml");
    startRun();
    ASSERT_TRUE(waitFor([&] { return sim_->clientCount() == 1; })) << "the start went on to the connection";

    EXPECT_EQ(shownError(),
              "output/LiveriesScanned.xml could not be saved, liveries are scanned again at the next start");
    EXPECT_EQ(message(), "");
    EXPECT_THAT(log(), HasSubstr("Error output/LiveriesScanned.xml could not be saved"));
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "true");
    endRun();
}

// A second start on the same day fetches only what is missing.
TEST_F(StartUpTest, SameDayStartDownloadsOnlyWhatIsMissing) {
    for (const bool regcodesMissing : {false, true}) {
        SCOPED_TRACE(regcodesMissing ? "registration codes missing" : "all data in place");
        startWorld();
        storeValue("DATA_CHECKED_AT_DATE", gf_todayCheckToken());
        fs::remove_all("input/regcodesAIG");
        if (!regcodesMissing) {
            fs::create_directories("input/regcodesAIG");
            fs::copy_file(world_.downloadFolder() / "downloads" / "aig" / "AIG-regcodes.xml",
                          "input/regcodesAIG/AIG-regcodes.xml");
        }
        // Closed before the start: the worker prepares the run and then only asks for the exit.
        userClosed = true;
        std::thread(lf_startUpVLMR, runGeneration.load()).join();

        const auto requests = downloads_->requests();
        if (regcodesMissing) {
            EXPECT_FALSE(requests.empty());
            for (const std::string &path : requests)
                EXPECT_THAT(path, HasSubstr("/downloads/aig/"));
            EXPECT_TRUE(fs::exists("input/regcodesAIG/AIG-regcodes.xml"));
        } else {
            EXPECT_TRUE(requests.empty()) << requests.front();
        }
        EXPECT_EQ(sim_->connectionCount(), 0u) << "no machinery after the close";
        EXPECT_EQ(exitReason.load(), ExitReason::USER_CLOSED_SIM);
        endRun();
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        userClosed = false;
    }
}

TEST(SinceLastRun, LineAndHoldFollowTheSecondsSinceTheLastRun) {
    struct Case {
        std::int64_t since;
        std::string line; // empty: no line
        std::int64_t hold;
    };
    const Case cases[] = {
        {1700000000, "", 0}, // LAST_EPOCH_TIME 0
        {1, "1 second since last run", 1},
        {0, "0 seconds since last run", 2},
        {-5, "-5 second since last run", 2}, // a time stamp in the future holds 2 seconds at most
        {59, "59 seconds since last run", 0},
        {90, "1 minute and 30 seconds since last run", 0},
        {121, "2 minutes and 1 second since last run", 0},
        {524160LL * 60 - 1, "524159 minutes and 59 seconds since last run", 0},
        {524160LL * 60, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.since);
        ozk::test::WorkFolder folder;
        lf_logSinceLastRun(c.since);
        const std::string text = ozk::test::logFileText();
        if (c.line.empty())
            EXPECT_THAT(text, Not(HasSubstr("since last run")));
        else
            EXPECT_THAT(text, HasSubstr("\n" + c.line + "\r\n"));
        EXPECT_EQ(lf_holdSeconds(c.since), c.hold);
    }
}

} // namespace
} // namespace frame_test

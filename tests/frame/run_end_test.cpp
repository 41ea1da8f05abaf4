// A run that ends at an awkward moment: a close after a failed sign-in, a close during a slow rescan,
// and a restart asked while the start-up rescan is held.
#include "tests/frame/world_run_fixture.h"

#include "core/folders.h"
#include "core/settings.h"
#include "core/task_limit.h"
#include "frame/main_loop.h"
#include "frame/scans.h"
#include "frame/window.h"
#include "liveries/scan_reports.h"
#include "run_state/exit_request.h"
#include "tests/support/aircraft_builder.h"
#include "tests/support/temp_folder.h"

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

#include "core/log.h"
#include "core/task_limit.h"
#include "liveries/livery_search.h"
#include "tests/liveries/scan_fixture.h"
#include "tests/support/locked_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ozk;
using namespace ozk::test;
using Lines = std::vector<std::string>;

class LiverySearch : public ScanTest {
protected:
    ~LiverySearch() override {
        waitForNoTasks();
        gf_initTaskLimit();
    }

    // One KLM livery of the title in the file.
    static FixtureAircraft aircraft(const std::string &title, const std::string &fileName = "aircraft.cfg") {
        return FixtureAircraft{"B738", {{title, "KLM"}}, fileName};
    }
    static Lines titles() {
        Lines result;
        for (const LiveryData &livery : scannedLiveries) {
            result.push_back(livery.title);
        }
        return result;
    }
    // Waits (at most a few seconds) until the condition holds.
    template <class Condition> static bool eventually(Condition condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static std::size_t reportSize(ScanReport &report) {
        std::lock_guard lock(report.mutex);
        return report.lines.size();
    }
};

TEST_F(LiverySearch, WhichFilesAreReadAndByWhichTask) {
    writeAircraft(onD("AI\\a"), aircraft("upper", "AIRCRAFT.CFG"));
    writeAircraft(onD("AI\\B"), aircraft("mixed", "Aircraft.cfg"));
    writeAircraft(onD("AI\\c"), aircraft("sim", "sim.cfg"));
    writeAircraft(onD("AI\\d"), aircraft("backup", "aircraft.cfg.bak"));
    writeAircraft(onD("AI\\e"), aircraft("text", "aircraft.txt"));
    writeAircraft(onD("AI\\airports\\f"), aircraft("below airports"));
    writeAircraft(onD("AI\\g\\my_airport_ai\\x"), aircraft("below airport"));
    // The path tests are case-sensitive: Ivao_MTL is read as a normal file, IVAO_MTL by the IVAO variant,
    // which takes the type from the folder and the airline from the title.
    writeAircraft(onD("AI\\h\\Ivao_MTL\\IVAO_A320"), {"A320", {{"normal A320", "DLH"}}});
    writeAircraft(onD("AI\\ivao_x-csl\\IVAO_MTL\\IVAO_A320"), {"", {{"A320 DLH ivao"}}});
    lf_searchLiveriesInFolder(1, "D:\\AI");
    EXPECT_EQ(titles(), (Lines{"upper", "mixed", "sim", "normal A320", "A320 DLH ivao"}));
    EXPECT_TRUE(lines(invalidCfgReport).empty());
    for (const LiveryData &livery : scannedLiveries) {
        EXPECT_EQ(livery.priority, 1);
    }
}

TEST_F(LiverySearch, FolderNamedAirportIsSearchedInItsTopLevelOnly) {
    writeAircraft(onD("airport_ai"), aircraft("top level"));
    writeAircraft(onD("airport_ai\\sub"), aircraft("below"));
    lf_searchLiveriesInFolder(2, "D:\\airport_ai\\");
    EXPECT_EQ(titles(), Lines{"top level"});
}

// Name order (letters case-blind), whatever order the file system keeps; each folder's content right after it.
TEST_F(LiverySearch, WalkInNameOrderDepthFirst) {
    for (const char *folder : {"b", "A", "A\\z", "a_first\\deeper", "b\\sub", "C", "_under"}) {
        writeAircraft(onD(std::string("AI\\") + folder), aircraft(folder));
    }
    lf_searchLiveriesInFolder(1, "D:\\AI");
    EXPECT_EQ(titles(), (Lines{"A", "A\\z", "a_first\\deeper", "b", "b\\sub", "C", "_under"}));
}

// The walk's first file is held inside its task (at its log line) until every later task has ended: its
// liveries still come first.
TEST_F(LiverySearch, WalkOrderKeptWhenAnEarlyFileEndsLast) {
    maxRunningTasks = 8;
    constexpr int files = 9;
    for (int i = 0; i < files; ++i) {
        FixtureAircraft plane = aircraft("file " + std::to_string(i));
        if (i == 0) {
            plane.liveries[0].atcId = "N*"; // logs its wild-card line
        } else {
            plane.liveries[0].parkingCodes = "KLM,AAA"; // one report line per file
        }
        writeAircraft(onD("AI\\F" + std::to_string(i)), plane);
    }
    std::unique_lock logLock(logFile.mutex);
    std::thread search([] { lf_searchLiveriesInFolder(1, "D:\\AI"); });
    const bool othersDone =
        eventually([&] { return reportSize(invalidAirlineReport) == files - 1 && runningTasks.load() == 1; });
    logLock.unlock();
    search.join();
    ASSERT_TRUE(othersDone);
    Lines expected;
    for (int i = 0; i < files; ++i) {
        expected.push_back("file " + std::to_string(i));
    }
    EXPECT_EQ(titles(), expected);
    EXPECT_TRUE(waitForNoTasks());
}

// Files that return early and files whose task fails give their slot back: with two slots, six such files
// would otherwise stop the walk for ever.
TEST_F(LiverySearch, EverySlotComesBack) {
    maxRunningTasks = 2;
    writeAircraft(onD("AI\\a_fails"), aircraft("fails first"));
    fs::create_directory_symlink("model.loop", onD("AI\\a_fails\\model.loop"));
    writeCfgLines(onD("AI\\a_fails\\aircraft.cfg"),
                  {"[General]", "atc_model=B738", "[fltsim.0]", "title=loop", "atc_parking_codes=KLM", "model=loop"});
    writeCfgLines(onD("AI\\b_numbering\\aircraft.cfg"), {"[fltsim.1]", "title=x"});
    writeCfgLines(onD("AI\\c_no_model\\aircraft.cfg"), {"[fltsim.0]", "title=y"});
    writeCfgLines(onD("AI\\d_unknown\\aircraft.cfg"), {"atc_model=ZZ99", "[fltsim.0]", "title=z"});
    writeCfgLines(onD("AI\\e_ivao_x-csl\\aircraft.cfg"), {"[fltsim.0]", "title=w"});
    writeAircraft(onD("AI\\f_good"), aircraft("good"));
    fs::copy(onD("AI\\a_fails"), onD("AI\\g_fails_last"),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    lf_searchLiveriesInFolder(1, "D:\\AI");
    EXPECT_TRUE(waitForNoTasks());
    EXPECT_EQ(titles(), Lines{"good"});
    EXPECT_EQ(logCount("===> exception in lf_searchLiveriesinFile D:\\AI\\a_fails\\aircraft.cfg: filesystem error"),
              1u);
    EXPECT_EQ(logCount("===> liveries search aborted, futs inner, filesystem error: status: "), 1u);
    EXPECT_EQ(logCount("===> liveries search aborted, futs outer, filesystem error: status: "), 1u);
}

// Of two files with one title the first in walk order keeps it, whichever task ends first: the list is
// the same on every run. The file to end last logs a wild-card line and is held at it.
TEST_F(LiverySearch, FirstFileInWalkOrderKeepsATitle) {
    maxRunningTasks = 8;
    for (const bool firstEndsLast : {false, true}) {
        FixtureAircraft first{"B738", {{"Same title", "KLM"}}};
        FixtureAircraft second{"B738", {{"Same title", "DLH"}}};
        (firstEndsLast ? first : second).liveries[0].atcId = "N*";
        writeAircraft(onD("AI\\a"), first);
        writeAircraft(onD("AI\\b"), second);
        std::unique_lock logLock(logFile.mutex);
        std::thread search([] { lf_searchLiveriesInFolder(1, "D:\\AI"); });
        const bool otherEnded = eventually([] {
            std::lock_guard lock(scannedTitlesMutex);
            return scannedTitles.contains("Same title") && runningTasks.load() == 1;
        });
        logLock.unlock();
        search.join();
        ASSERT_TRUE(otherEnded) << firstEndsLast;
        ASSERT_EQ(scannedLiveries.size(), 1u) << firstEndsLast;
        EXPECT_EQ(scannedLiveries[0].airline, "KLM") << firstEndsLast;
        EXPECT_EQ(lines(incompleteSectionReport), Lines{"D:\\AI\\b [fltsim.0] title \"Same title\" already exists"})
            << firstEndsLast;
        EXPECT_TRUE(waitForNoTasks());
        lf_clearScanReports();
        scannedLiveries.clear();
    }
}

TEST_F(LiverySearch, FailuresOfTheWalkAreLogged) {
    writeAircraft(onD("AI\\a"), aircraft("kept"));
    writeAircraft(onD("AI\\b_locked\\inside"), aircraft("locked in"));
    fs::create_directories(onD("AI\\b_loop"));
    fs::create_symlink("aircraft.cfg", onD("AI\\b_loop\\aircraft.cfg")); // its status cannot be had
    writeAircraft(onD("AI\\c"), aircraft("after"));
    {
        const LockedFolder locked(onD("AI\\b_locked"));
        lf_searchLiveriesInFolder(1, "D:\\AI");
    }
    EXPECT_EQ(titles(), (Lines{"kept", "after"})) << "a folder that cannot be listed costs only itself";
    EXPECT_EQ(logCount("===> liveries search in folder D:\\AI\\b_locked aborted because of iterator problem: "), 1u);
    EXPECT_EQ(logCount("===> liveries search in D:\\AI\\b_loop\\aircraft.cfg aborted, cause: filesystem error: status"),
              1u);

    writeFileText(onD("file.cfg"), "");
    lf_searchLiveriesInFolder(1, "D:\\file.cfg");
    EXPECT_EQ(logCount("===> liveries search in folder D:\\file.cfg aborted because of iterator problem: "), 1u);
}

} // namespace

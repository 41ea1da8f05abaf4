/*
 * Checks the sort order of LiveryData and the saving and reading back of the scanned list.
 * lf_writeLiveriesScanned turns scannedLiveries into an XML file and lf_readLiveriesScanned
 * replaces the list with what that file holds, so the two must agree on each field they store.
 * Both work on the global list and a path below the work folder, and saving needs the output
 * folder to exist. The file tests run on a fixed clock, since the file carries a date.
 */
#include "core/folders.h"
#include "liveries/livery_data.h"
#include "platform/clock.h"
#include "run_state/gui_state.h"
#include "tests/liveries/work_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using ozk::test::readFileText;
using ozk::test::writeFileText;

using namespace ozk;

// Registration comes before title in the arguments but after it in the record, so the two change
// places here. The priority is always 3, which lets a test see when it gets lost.
LiveryData lf_livery(std::string airline, std::string type, std::string atcid, std::string title, bool cargo = false) {
    return {std::move(airline), std::move(type), std::move(title), std::move(atcid), 3, cargo};
}

TEST(LiveryOrder, AirlineTypeRegistrationTitle) {
    const LiveryData noRegB = lf_livery("AAL", "B738", "", "b");
    const LiveryData regA = lf_livery("AAL", "B738", "N1", "a");
    // An empty registration sorts first, and it decides before the title does: "b" comes before
    // "a" here.
    EXPECT_TRUE(noRegB < regA);
    EXPECT_FALSE(regA < noRegB);
    // The type decides before registration and title, although both would say the opposite.
    EXPECT_TRUE(lf_livery("AAL", "A320", "Z", "z") < lf_livery("AAL", "B738", "", ""));
    // An empty airline comes before any named one, whatever its type.
    EXPECT_TRUE(lf_livery("", "ZZZZ", "Z", "z") < lf_livery("AAL", "A320", "", ""));
    EXPECT_TRUE(lf_livery("AAL", "B738", "N1", "a") < lf_livery("AAL", "B738", "N1", "b"));
    // Bytes compare unsigned: a byte above 127 comes after every ASCII character.
    EXPECT_TRUE(lf_livery("AAL", "B738", "", "z") < lf_livery("AAL", "B738", "", "\xC3\xA9"));
    // Priority and cargo take no part.
    LiveryData other = noRegB;
    other.priority = 9;
    other.cargo = true;
    // Neither is less than the other, so for sorting the two records are equivalent.
    EXPECT_FALSE(other < noRegB);
    EXPECT_FALSE(noRegB < other);
}

TEST(LiveryOrder, SortingDoesNotDependOnTheStartingOrder) {
    std::vector<LiveryData> list{lf_livery("KLM", "B738", "", "KLM b"),       lf_livery("AAL", "B738", "", "AAL x"),
                                 lf_livery("KLM", "B738", "PH-BXA", "KLM a"), lf_livery("KLM", "A320", "", "KLM c"),
                                 lf_livery("AAL", "B738", "", "AAL a"),       lf_livery("", "C172", "", "generic")};
    std::vector<LiveryData> reference = list;
    std::sort(reference.begin(), reference.end());
    const auto titles = [](const std::vector<LiveryData> &l) {
        std::vector<std::string> t;
        for (const auto &r : l) {
            t.push_back(r.title);
        }
        return t;
    };
    // The empty airline leads. Within KLM, A320 comes before B738, and of the two B738 the one
    // without a registration comes first, so "KLM b" stands before "KLM a".
    EXPECT_EQ(titles(reference), (std::vector<std::string>{"generic", "AAL a", "AAL x", "KLM c", "KLM b", "KLM a"}));
    // next_permutation visits every order only when it starts from the lowest one, so the list is
    // first sorted by the same comparison the loop uses. The six titles differ, which gives 720
    // orders. Comparing titles alone keeps the loop independent of the operator under test.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.title < b.title; });
    do {
        std::vector<LiveryData> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(titles(sorted), titles(reference));
    } while (std::next_permutation(list.begin(), list.end(),
                                   [](const auto &a, const auto &b) { return a.title < b.title; }));
}

class LiveryList : public test::WorkFolderTest {
protected:
    // A fixed day, so that two writes stamp the same date.
    LiveryList() { setClock(&clock_); }
    // The global clock pointer is reset before clock_ is destroyed, so it cannot point to a dead
    // object afterwards.
    ~LiveryList() override { setClock(nullptr); }

private:
    ManualClock clock_{SystemTime{std::chrono::seconds(1741176000)}};
};

TEST_F(LiveryList, WriteReadWriteGivesTheSameBytes) {
    // Saving does not create the folder itself; without it the write fails, as a later test shows.
    std::filesystem::create_directories(outputFolder);
    scannedLiveries = {lf_livery("AAL", "B738", "", "X"), lf_livery("FDX", "B77L", "N123FE", "Y", true),
                       lf_livery("KLM", "B738", "PH-BXA", "KLM \"Orange\" & <Pride>")};
    lf_writeLiveriesScanned();
    const std::string first = readFileText(liveriesScannedPath);
    // An empty atcid is still written, whereas cargo appears only when it is true.
    EXPECT_NE(first.find("<liv airl=\"AAL\" type=\"B738\" title=\"X\" atcid=\"\" />"), std::string::npos) << first;
    EXPECT_NE(first.find("<liv airl=\"FDX\" type=\"B77L\" cargo=\"true\" title=\"Y\" atcid=\"N123FE\" />"),
              std::string::npos);
    EXPECT_LT(first.find("<meta>"), first.find("<liveries>"));
    EXPECT_EQ(logCount("3 liveries in output/LiveriesScanned.xml\r\n"), 1u);

    lf_readLiveriesScanned();
    // The list still held three liveries before the read, so three now means it was replaced and
    // not added to.
    ASSERT_EQ(scannedLiveries.size(), 3u);
    EXPECT_EQ(scannedLiveries[1].atcid, "N123FE");
    EXPECT_TRUE(scannedLiveries[1].cargo);
    EXPECT_FALSE(scannedLiveries[0].cargo);
    // Quotes, the ampersand and angle brackets must survive the escaping in both directions.
    EXPECT_EQ(scannedLiveries[2].title, "KLM \"Orange\" & <Pride>");
    // Priority is not stored: the 3 given by lf_livery comes back as 0.
    for (const auto &livery : scannedLiveries) {
        EXPECT_EQ(livery.priority, 0);
    }
    EXPECT_EQ(logCount("No scan done, 3 liveries read from output/LiveriesScanned.xml\r\n"), 1u);

    lf_writeLiveriesScanned();
    // Equal bytes also require the same date in both files, which the fixed clock provides.
    EXPECT_EQ(readFileText(liveriesScannedPath), first);
}

TEST_F(LiveryList, ReadsWhatItFinds) {
    writeFileText(liveriesScannedPath, "<liveries>"
                                       "<liv airl=\"A1\" cargo=\"yes\" title=\"t1\"/>"
                                       "<liv airl=\"A2\" cargo=\"1\"/>"
                                       "<liv airl=\"A3\" cargo=\"True\"/>"
                                       "<liv airl=\"A4\" cargo=\"false\"/>"
                                       "<liv airl=\"A5\" cargo=\"\"/>"
                                       "<other airl=\"skipped\"/>"
                                       "<liv/>"
                                       "</liveries>");
    lf_readLiveriesScanned();
    // Six of the seven elements count: the one named other is skipped, but the empty liv is kept
    // with its fields blank. For cargo, "yes", "1" and "True" mean true; "false", an empty value
    // and no attribute mean false.
    ASSERT_EQ(scannedLiveries.size(), 6u);
    const bool cargo[] = {true, true, true, false, false, false};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(scannedLiveries[i].cargo, cargo[i]) << i;
    }
    EXPECT_EQ(scannedLiveries[0].atcid, "");
    EXPECT_EQ(scannedLiveries[0].type, "");
    EXPECT_EQ(scannedLiveries[5].airline, "");
    // The file has no meta element; that is logged but does not stop the reading.
    EXPECT_EQ(logCount("===> meta data incorrect?\r\n"), 1u);
}

// A list that was not saved is not reported as saved: an error (the user must act on it) and the log say
// what happened and what follows.
TEST_F(LiveryList, AFailedSaveSaysSoAndLogsNoCount) {
    scannedLiveries = {lf_livery("AAL", "B738", "", "X")};
    EXPECT_FALSE(lf_writeLiveriesScanned()); // no output folder: the save fails
    EXPECT_FALSE(std::filesystem::exists(liveriesScannedPath));
    EXPECT_EQ(logCount("could not save to \"output/LiveriesScanned.xml\"\r\n"), 1u);
    EXPECT_EQ(logCount("Error output/LiveriesScanned.xml could not be saved, liveries are scanned again at the next "
                       "start\r\n"),
              1u);
    {
        // gui.error is read under the status mutex, and the inner block releases it before the
        // checks go on.
        std::lock_guard lock(gui.statusMutex);
        EXPECT_EQ(gui.error,
                  "output/LiveriesScanned.xml could not be saved, liveries are scanned again at the next start");
    }
    EXPECT_EQ(logCount("liveries in"), 0u);
    // A failed save leaves the list in memory as it was, so the program can go on with it.
    EXPECT_EQ(scannedLiveries.size(), 1u);
}

TEST_F(LiveryList, EmptyListWritesNothing) {
    scannedLiveries.clear();
    lf_writeLiveriesScanned();
    EXPECT_FALSE(std::filesystem::exists(liveriesScannedPath));
    EXPECT_EQ(logCount("liveries in"), 0u);
}

TEST(LiveryText, AirlineTypeColumns) {
    // Three columns for the airline, a blank and four for the type make 8 characters: C2 gets two
    // blanks behind it, and an empty airline becomes three blanks.
    EXPECT_EQ(lf_livery("PVT", "C2", "", "").airlineTypeText(), "PVT C2  ");
    EXPECT_EQ(lf_livery("", "B738", "", "").airlineTypeText(), "    B738");
}

} // namespace

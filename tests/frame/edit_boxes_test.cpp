// Enter in the edit boxes of the main window: integer and decimal values, the time shift, the callsign
// block and the install path.
#include "controls_fixture.h"

#include "core/program_clock.h"
#include "frame/edit_boxes.h"
#include "platform/paths.h"
#include "platform/utf.h"
#include "tests/support/temp_folder.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <clocale>
#include <cstdlib>

namespace frame_test {
namespace {

namespace fs = std::filesystem;

using EditBoxTest = ControlsTest;

// An entry takes one of four ways: empty text gives the box's default, a number is cut to the
// box's limits, the present value changes nothing, and text that cannot be read leaves the value
// and puts it back in the box. LATERAL_RANGE shows the limits: 500 becomes 100 and 1 becomes 2.
TEST_F(EditBoxTest, IntegerBoxesReadCheckClampAndSaveTheirValue) {
    const struct {
        ozk::IntEditParam &box;
        std::int32_t before;
        std::string_view typed;
        std::int32_t after;
        // What the box shows can differ from the value. MAX_LIVE at its default 300 shows an empty
        // box, while AIRPORT_HEIGHT at its default shows 18000.
        std::string_view shown;
        std::string_view message;
        std::optional<std::string> stored; // parameters.xml afterwards; none: not written
        std::string_view logLine;          // a line the log holds afterwards; empty: nothing asked
    } cases[] = {
        {MAX_LIVE, 120, "", 300, "", "The new MAX_LIVE is 300", "300", ""},
        {MAX_LIVE, 300, "100", 100, "100", "The new MAX_LIVE is 100", "100", ""},
        {LATERAL_RANGE, 40, "500", 100, "100", "The new LATERAL_RANGE is 100", "100", ""},
        {LATERAL_RANGE, 40, "1", 2, "2", "The new LATERAL_RANGE is 2", "2", ""},
        {LATERAL_RANGE, 40, "40", 40, "40", "Same LATERAL_RANGE value 40, no changes made", std::nullopt,
         "Same LATERAL_RANGE value 40, no changes made\r\n"},
        {LATERAL_RANGE, 40, "abc", 40, "40", "invalid input: abc", std::nullopt, "invalid input: abc\r\n"},
        {MATCHING_DEPTH, 4, "  3km", 3, "3", "The new MATCHING_DEPTH is 3", "3", ""},
        {AIRPORT_RANGE, 20, "99999999999", 20, "20", "", std::nullopt,
         "===> procesTbInt exception stoi argument out of range, h=99999999999 \r\n"},
        {AIRPORT_HEIGHT, 2000, "", 18000, "18000", "The new AIRPORT_HEIGHT is 18000", "18000", ""},
        {AIRPORT_HEIGHT, 18000, "-5", 2000, "2000", "The new AIRPORT_HEIGHT is 2000", "2000", ""},
        {parking_percentage, 30, "", 0, "0", "The new parking_percentage is 0", std::nullopt, ""},
        {parking_percentage, 30, "55", 55, "55", "The new parking_percentage is 55", std::nullopt, ""},
        {MATCHING_DEPTH, 4, "\xff", 4, "4", "", std::nullopt, win32::noUnicodeTranslationText},
    };
    for (const auto &c : cases) {
        const std::string label = fmt::format("{} {} typed \"{}\"", c.box.key, c.before, c.typed);
        // With the file gone, a stored value can only come from this row's entry, and std::nullopt
        // means that the entry wrote nothing.
        std::filesystem::remove(parametersFilePath);
        c.box.set(c.before);
        enter(c.box, c.typed);
        EXPECT_EQ(c.box.get(), c.after) << label;
        EXPECT_EQ(boxText(c.box), c.shown) << label;
        EXPECT_EQ(message(), c.message) << label;
        EXPECT_EQ(storedValue(c.box.key), c.stored) << label;
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logged(c.logLine)) << label;
        }
        // This picks out the parking_percentage rows, whose value changes without being written to
        // the parameters file. The rows for an unchanged or invalid value also store nothing, but
        // their message does go to the log, so the prefix keeps them out.
        if (c.stored == std::nullopt && c.message.starts_with("The new")) {
            EXPECT_FALSE(logged(c.message)) << label << ": the confirmation is not logged";
        }
    }
}

TEST_F(EditBoxTest, IntegerBoxStepsFollowTheNewValue) {
    enter(LATERAL_RANGE, "500");
    // The values derived from the box follow the cut number, not the typed 500. The 195200 is
    // 10000 more than the 185200 metres in 100 nautical miles.
    EXPECT_EQ(lateralRangeNm.load(), 100.0);
    EXPECT_EQ(lateralRangeM.load(), 195200);
    EXPECT_TRUE(parkingParamsChanged.load());

    enter(MAX_LIVE, "100");
    EXPECT_EQ(userMaxLive.load(), 100) << "static parking does not run";
    // From here on an entry still changes MAX_LIVE, but userMaxLive keeps the 100 entered before
    // static parking ran. The flag is lowered so that the check below sees what this entry raises.
    staticParkingActive = true;
    parkingParamsChanged = false;
    enter(MAX_LIVE, "80");
    EXPECT_EQ(userMaxLive.load(), 100) << "a park airport's value is not the user's";
    EXPECT_TRUE(parkingParamsChanged.load());

    // The cut to the new limit waits for the main loop, which drops the farthest aircraft.
    liveAircraft.clear();
    // The latitudes run from 0.1 to 0.7, so with a limit of 6 the seventh aircraft is the one to
    // go. Index 5 holds key 6, the last that may stay.
    for (std::int32_t key = 1; key <= 7; ++key) {
        ozk::LiveAircraft aircraft(ozk::TrackPoint{}, ozk::AiAircraft{}, 0);
        aircraft.key = key;
        aircraft.state = ozk::LifecycleState::InSim;
        aircraft.lat = 0.1 * key;
        liveAircraft.push_back(aircraft);
    }
    enter(MAX_LIVE, "6");
    EXPECT_EQ(liveAircraft.back().state, ozk::LifecycleState::InSim) << "not on the window's thread";
    // The entry leaves the list alone and this call does the cut. The aircraft is not erased but
    // marked Removing, so back() is still the same one.
    gf_runMainLoopWork();
    EXPECT_EQ(liveAircraft.back().state, ozk::LifecycleState::Removing);
    EXPECT_EQ(liveAircraft[5].state, ozk::LifecycleState::InSim);

    // Two entries are needed to tell the directions apart: going down to 2 leaves matchingChanged
    // low, and going up from 2 to 3 raises it.
    enter(MATCHING_DEPTH, "2");
    EXPECT_FALSE(matchingChanged.load()) << "a lower depth finds nothing new";
    enter(MATCHING_DEPTH, "3");
    EXPECT_TRUE(matchingChanged.load());

    // The announced wait depends on roundCount. With 7 it is 8 seconds, and the decimal box test,
    // which does not set roundCount, sees 15; both fit 15 - roundCount.
    roundCount = 7;
    enter(parking_percentage, "40");
    EXPECT_EQ(message(), "VLMR_P3D will respond in 8 seconds ...");
    EXPECT_TRUE(adjustmentRequested.load());
}

TEST_F(EditBoxTest, DecimalBoxKeepsWholeAndHalfHoursThroughMaxFit) {
    const struct {
        float before;
        std::string_view typed;
        float after;
        // -1 has a second use: procesTbFloat() has to return true exactly for the rows where this
        // is 0 or more, so a refused or unchanged value returns false.
        std::int32_t maxFit; // stored; -1: not written
        std::string_view shown;
        std::string_view message;
    } cases[] = {
        {24.0f, "3.2", 3.0f, 5, "3", "The new MAX_FIT_FL is 3.0"},
        {24.0f, "3.3", 3.5f, 6, "3.5", "The new MAX_FIT_FL is 3.5"},
        {24.0f, " 3.75h", 4.0f, 7, "4", "The new MAX_FIT_FL is 4.0"},
        {24.0f, "0.1", 0.5f, 0, "0.5", "The new MAX_FIT_FL is 0.5"},
        {3.0f, "30", 24.0f, 47, "24", "The new MAX_FIT_FL is 24.0"},
        {3.0f, "", 24.0f, 47, "24", "The new MAX_FIT_FL is 24.0"},
        {3.5f, "3.5", 3.5f, -1, "3.5", "Same MAX_FIT_FL value 3.5, no changes made"},
        {3.5f, "abc", 3.5f, -1, "3.5", ""},
        {3.5f, "1e50", 3.5f, -1, "3.5", ""},
        {3.5f, "nan", 3.5f, -1, "3.5", ""},
    };
    for (const auto &c : cases) {
        const std::string label = fmt::format("{} typed \"{}\"", c.before, c.typed);
        std::filesystem::remove(parametersFilePath);
        MAX_FIT_FL.set(c.before);
        gf_clearMessage();
        // The text is set and the handler called directly, because Enter in this box is ignored
        // while static parking does not run, and this test does not start it.
        ui::setControlText(MAX_FIT_FL.controlId, c.typed);
        EXPECT_EQ(procesTbFloat(MAX_FIT_FL), c.maxFit >= 0) << label;
        ui::headless::pump();
        EXPECT_EQ(MAX_FIT_FL.get(), c.after) << label;
        EXPECT_EQ(storedValue("MAX_FIT"), c.maxFit < 0 ? std::nullopt : std::optional(std::to_string(c.maxFit)))
            << label;
        EXPECT_EQ(boxText(MAX_FIT_FL), c.shown) << label;
        EXPECT_EQ(message(), c.message) << label;
        // The hours themselves are not written under their own key. A saved value comes back
        // through MAX_FIT alone, so the two have to stay convertible into each other.
        EXPECT_FALSE(storedValue("MAX_FIT_FL")) << label;
    }
    // The refused texts fail in different ways: "abc" has no number to read, and 1e50 is beyond a
    // float's largest value of about 3.4e38. "nan" is a text that stof accepts, so it takes a
    // check of the value to refuse it.
    EXPECT_TRUE(logged("procesTbFloat exception invalid stof argument, h=abc \r\n"));
    EXPECT_TRUE(logged("procesTbFloat exception stof argument out of range, h=1e50 \r\n"));
}

// The same entry is made twice and only staticParkingActive differs. The first time nothing is
// read or corrected, so the box keeps 3.2; the second time it is rounded to 3.0 and an adjustment
// is requested.
TEST_F(EditBoxTest, DecimalBoxAnswersEnterOnlyWhileStaticParkingRuns) {
    enter(MAX_FIT_FL, "3.2");
    EXPECT_EQ(MAX_FIT_FL.get(), 24.0f);
    EXPECT_EQ(boxText(MAX_FIT_FL), "3.2") << "left unread";
    EXPECT_FALSE(storedValue("MAX_FIT"));

    staticParkingActive = true;
    enter(MAX_FIT_FL, "3.2");
    EXPECT_EQ(MAX_FIT_FL.get(), 3.0f);
    EXPECT_EQ(message(), "VLMR_P3D will respond in 15 seconds ...");
    EXPECT_TRUE(adjustmentRequested.load());
}

TEST_F(EditBoxTest, DecimalBoxReadsAPointInALocaleWithADecimalComma) {
    // The locale is built into a folder of the test's own, so the machine needs the localedef tool
    // and its sources but no installed German locale.
    ozk::test::TempFolder locales;
    const std::string build =
        fmt::format("localedef -i de_DE -f UTF-8 '{}/de_DE.UTF-8' >/dev/null 2>&1", locales.path().string());
    ASSERT_EQ(std::system(build.c_str()), 0) << "localedef and the locales package are needed";
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    // The C library looks in LOCPATH when it loads a locale, so the variable has to be set before
    // this call.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // strtof stops at the point because this locale expects a comma, and returns 3. If it returned
    // 3.5 the locale would not be in force, and the test would pass without showing anything.
    ASSERT_EQ(std::strtof("3.5", nullptr), 3.0f) << "the locale reads a comma";

    staticParkingActive = true;
    enter(MAX_FIT_FL, "3.5");
    // The locale counts for the whole process, so the result is kept in a local and the "C" locale
    // is put back before the checks run.
    const float after = MAX_FIT_FL.get();
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(after, 3.5f);
    EXPECT_EQ(storedValue("MAX_FIT"), "6");
}

// The minutes the three time-shift values make.
std::int32_t shownShift() {
    // With 1 day, 2 hours and 5 minutes this is 1440 + 120 + 5 = 1565.
    return TIME_SHIFT_DAYS.get() * 1440 + TIME_SHIFT_HOURS.get() * 60 + TIME_SHIFT_MINS.get();
}

// The rows build on each other: each entry changes one box and the other two keep what the rows
// before left. Setting days to 0 after 1565 minutes therefore leaves 2 hours and 5 minutes, which
// is 125.
TEST_F(EditBoxTest, TimeShiftBoxesShiftTheTrafficAndTellIt) {
    const struct {
        ozk::IntEditParam &box;
        std::string_view typed;
        std::int32_t minutes;
        // A part that is 0 shows as "0" while there is a shift, but once the total is 0 the three
        // boxes are empty. The last row asks for 28 days and 23 hours, 41700 minutes, and is cut
        // to 40320, so the hours box goes back to 0.
        std::array<std::string_view, 3> shown; // days, hours, minutes boxes
        std::string_view message;
    } steps[] = {
        {TIME_SHIFT_DAYS, "1", 1440, {"1", "0", "0"}, "Time shifted 1440 minutes"},
        {TIME_SHIFT_HOURS, "2", 1560, {"1", "2", "0"}, "Time shifted 1560 minutes"},
        {TIME_SHIFT_MINS, "5", 1565, {"1", "2", "5"}, "Time shifted 1565 minutes"},
        {TIME_SHIFT_DAYS, "0", 125, {"0", "2", "5"}, "Time shifted 125 minutes"},
        {TIME_SHIFT_HOURS, "0", 5, {"0", "0", "5"}, "Time shifted 5 minutes"},
        {TIME_SHIFT_MINS, "1", 1, {"0", "0", "1"}, "Time shifted 1 minute"},
        {TIME_SHIFT_MINS, "0", 0, {"", "", ""}, "No time shift"},
        {TIME_SHIFT_DAYS, "28", 40320, {"28", "0", "0"}, "Time shifted 40320 minutes"},
        {TIME_SHIFT_HOURS, "23", 40320, {"28", "0", "0"}, "Time shifted 40320 minutes"}, // cut to 4 weeks
    };
    for (const auto &step : steps) {
        const std::string label = fmt::format("{} typed {}", step.box.key, step.typed);
        enter(step.box, step.typed);
        EXPECT_EQ(shownShift(), step.minutes) << label;
        EXPECT_EQ(timeShiftActive.load(), step.minutes > 0) << label;
        // Traffic and weather take their offset from separate readers. Both have to get the same
        // minutes, or the weather would belong to another time than the aircraft.
        EXPECT_EQ(trafficReader.timeOffsetMin.load(), step.minutes) << label;
        EXPECT_EQ(weatherReader.timeOffsetMin.load(), step.minutes) << label;
        EXPECT_EQ(boxText(TIME_SHIFT_DAYS), step.shown[0]) << label;
        EXPECT_EQ(boxText(TIME_SHIFT_HOURS), step.shown[1]) << label;
        EXPECT_EQ(boxText(TIME_SHIFT_MINS), step.shown[2]) << label;
        EXPECT_EQ(message(), step.message) << label;
        EXPECT_TRUE(logged(fmt::format("{}\r\n", step.message))) << label;
        EXPECT_EQ(storedValue("TIME_SHIFT_DAYS"), std::to_string(TIME_SHIFT_DAYS.get())) << label;
        EXPECT_EQ(storedValue("TIME_SHIFT_MINS"), std::to_string(TIME_SHIFT_MINS.get())) << label;
    }
    EXPECT_TRUE(logged("Time shifting is limited to 4 weeks\r\n"));
    // The reset has to clear the stored values as well as the current ones, or the old shift would
    // come back at the next start.
    lf_resetTimeShiftParameters();
    EXPECT_EQ(shownShift(), 0);
    EXPECT_EQ(storedValue("TIME_SHIFT_DAYS"), "0");
}

TEST_F(EditBoxTest, TimeShiftRebuildsTheTrafficOnTheMainLoop) {
    auto live = [](std::int32_t key, std::uint32_t objectId, ozk::LifecycleState state) {
        ozk::LiveAircraft aircraft(ozk::TrackPoint{}, ozk::AiAircraft{}, 0);
        aircraft.key = key;
        aircraft.objectId = objectId;
        aircraft.state = state;
        aircraft.identity.callsign = fmt::format("KLM{}", key);
        return aircraft;
    };
    // One aircraft for each stage: 20001 is in the simulator, 20002 still waits in the creation
    // queue, and 20003 has the queued state but no entry in the queue, which means that its
    // request was already sent.
    liveAircraft = {live(20001, 501, ozk::LifecycleState::InSim), live(20002, 0, ozk::LifecycleState::CreationQueued),
                    live(20003, 0, ozk::LifecycleState::CreationQueued)};
    AiCreateRequest queued{};
    queued.callsign = "KLM20002";
    // The key of the second aircraft again, which ties the queue entry to it; the rebuild has to
    // take out both together.
    queued.hexId = 20002;
    liveCreationQueue.push_back(queued);
    ozk::AiAircraft parked;
    parked.key = 7;
    parked.objectId = 601;
    parked.state = ozk::LifecycleState::InSim;
    staticAircraft = {parked};

    // Enter runs on the window's thread and may only ask for the rebuild. The lists change in
    // gf_runMainLoopWork(), so the size is checked before and after that call.
    enter(TIME_SHIFT_HOURS, "3");
    EXPECT_EQ(liveAircraft.size(), 3u) << "the window's thread leaves the engine's lists alone";
    gf_runMainLoopWork();

    ASSERT_EQ(liveAircraft.size(), 2u) << "the queued creation was withdrawn with its aircraft";
    EXPECT_TRUE(liveCreationQueue.empty());
    // The aircraft are found by key, not by index, so the test does not depend on the order that
    // the withdrawal leaves.
    for (const ozk::LiveAircraft &a : liveAircraft) {
        if (a.key == 20001) {
            EXPECT_EQ(a.state, ozk::LifecycleState::Removing);
        }
        if (a.key == 20003) {
            EXPECT_TRUE(a.cancelCreation) << "its request has gone out: cancelled on arrival";
        }
    }
    EXPECT_EQ(staticAircraft.front().state, ozk::LifecycleState::Removing);
    EXPECT_TRUE(adjustmentRequested.load());
}

TEST_F(EditBoxTest, SavedTimeShiftComesBackQuietlyWithTheKey) {
    // Setting the parts directly acts like values loaded at start-up: no box has been entered, so
    // nothing is shifted until lf_enableByCredential() applies them.
    TIME_SHIFT_DAYS.set(1);
    TIME_SHIFT_HOURS.set(2);
    TIME_SHIFT_MINS.set(5);
    lf_enableByCredential();
    ui::headless::pump();
    EXPECT_TRUE(timeShiftActive.load());
    EXPECT_EQ(trafficReader.timeOffsetMin.load(), 1565);
    EXPECT_EQ(boxText(TIME_SHIFT_MINS), "5");
    EXPECT_EQ(message(), "") << "quiet";
    EXPECT_TRUE(enabled(TIME_SHIFT_DAYS));
    // A rebuild would be carried out by the main loop, so one pass has to run before the flag can
    // show that none was asked for.
    gf_runMainLoopWork();
    EXPECT_FALSE(adjustmentRequested.load()) << "nothing to rebuild at start-up";
}

TEST_F(EditBoxTest, KeyEnablesTheServiceControls) {
    BLOCK_CALLSIGN.set("KL1234");
    lf_enableByCredential();
    ui::headless::pump();
    // The controls are of different types, so the list names their common base explicitly; the
    // compiler could not deduce one element type from these pointers.
    for (const ozk::ParamControl *control : std::initializer_list<const ozk::ParamControl *>{
             &RT_PARKTRAFFIC_ONLY, &AUTO_RANGE, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND, &GUID_CHANGES,
             &BLOCK_CALLSIGN, &MAX_LIVE, &checkVersionButton, &unblockButton, &KEEP_SIM_TIME_PAR, &SIM_TIME,
             &TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &parking_percentage, &MAX_FIT_FL})
        EXPECT_TRUE(enabled(*control)) << control->controlId;
    // These two stay disabled after the same call, which shows that it enables chosen controls and
    // not the whole window.
    EXPECT_FALSE(enabled(LATERAL_RANGE));
    EXPECT_FALSE(enabled(LEARN_SOFT));
    EXPECT_EQ(boxText(MAX_LIVE), "") << "the default shows as an empty box";
    EXPECT_EQ(boxText(TIME_SHIFT_DAYS), "");

    lf_enableTimeShiftControls(false);
    ui::headless::pump();
    EXPECT_FALSE(enabled(SIM_TIME));
    EXPECT_FALSE(gui.timeShiftAvailable.load());
    // The labels are painted text and not controls with an enabled state, so their colour is read
    // from a fresh paint.
    EXPECT_EQ(textAt(paint(), 672, 259)->color, greyColor) << "the time labels grey";
}

TEST_F(EditBoxTest, SimTimeHandsTheShiftToTheSimulatorsClock) {
    simTimeEpoch = 1700000000;
    // Any value other than 0 and simTimeEpoch will do here: the first click has to set it to 0 and
    // the second to 1700000000, so neither result can be left over from the start.
    simEpochSeen = 1234;
    TIME_SHIFT_MINS.set(30);
    click(SIM_TIME);
    EXPECT_EQ(simEpochSeen.load(), 0) << "the next clock check sees a jump";
    EXPECT_FALSE(enabled(TIME_SHIFT_MINS));

    // The second click goes back to the program's own shift but does not bring back the 30
    // minutes: the shift is cleared and the boxes can be used again. simEpochSeen takes the
    // present clock value, so the next check finds no jump.
    click(SIM_TIME);
    EXPECT_EQ(shownShift(), 0);
    EXPECT_EQ(message(), "No time shift");
    EXPECT_EQ(simEpochSeen.load(), 1700000000);
    EXPECT_TRUE(enabled(TIME_SHIFT_MINS));
}

// The rows follow one another, and a refused entry keeps the callsign that was blocked before and
// shows it again. The text is turned to upper case before it is compared, so "Kl1234" counts as
// the KL1234 already set. Empty text does nothing in the first row, where nothing is blocked, and
// lifts the block in the last.
TEST_F(EditBoxTest, CallsignBlockTakesFourToEightCharactersInUpperCase) {
    const struct {
        std::string_view typed;
        std::string_view blocked;
        std::string_view message;
        bool changed;
    } steps[] = {
        {"", "", "", false},
        {"kl1234", "KL1234", "live aircraft with callsign \"KL1234\" will be blocked", true},
        {"KL1", "KL1234", "callsign \"KL1\" is not valid", false},
        {"KLM123456", "KL1234", "callsign \"KLM123456\" is not valid", false},
        {"Kl1234", "KL1234", "This callsign (KL1234) was already set ...", false},
        {"dlh4ab", "DLH4AB", "live aircraft with callsign \"DLH4AB\" will be blocked", true},
        {"", "", "no more blocking of live aircraft \"DLH4AB\"", true},
    };
    for (const auto &step : steps) {
        // Lowered for each row, so that the check below speaks for this entry and not for an
        // earlier one.
        blockCallsignChanged = false;
        showSentinel();
        enter(BLOCK_CALLSIGN, step.typed);
        EXPECT_EQ(BLOCK_CALLSIGN.get(), step.blocked) << step.typed;
        EXPECT_EQ(boxText(BLOCK_CALLSIGN), step.blocked) << step.typed;
        EXPECT_EQ(message(), step.message) << step.typed;
        if (!step.message.empty()) {
            EXPECT_TRUE(logged(fmt::format("{}\r\n", step.message))) << step.typed;
        }
        EXPECT_EQ(blockCallsignChanged.load(), step.changed) << step.typed;
        EXPECT_EQ(enabled(unblockButton), !step.blocked.empty()) << step.typed;
        // Lifting the block is a change as well: it stores an empty text, so the old callsign does
        // not return at the next start.
        if (step.changed) {
            EXPECT_EQ(storedValue("BLOCK_CALLSIGN"), std::string(step.blocked)) << step.typed;
        }
    }
}

// A Wine prefix of the test's own, so that the folders it makes go with it. The restart is only asked for:
// the exit sequence is tested on its own (exit_test.cpp).
class InstallPathTest : public EditBoxTest {
protected:
    void SetUp() override {
        EditBoxTest::SetUp();
        // A valid path starts the exit sequence through this hook. The empty function leaves just
        // the flag and the reason to check, and TearDown() puts the real starter back.
        exitStarter = [](std::int32_t) {};
        // The text is copied because the pointer from getenv may no longer be valid after the
        // setenv below. An empty previous_ means that the variable was not set at all.
        if (const char *prefix = std::getenv("WINEPREFIX")) previous_ = prefix;
        ::setenv("WINEPREFIX", prefix_.path().c_str(), 1);
    }
    void TearDown() override {
        exitStarter = lf_startExitThread;
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        // A variable that was not set before is removed again, not set to an empty text, which
        // programs can tell apart. prefix_ deletes its folder later, when the test object is
        // destroyed.
        if (previous_)
            ::setenv("WINEPREFIX", previous_->c_str(), 1);
        else
            ::unsetenv("WINEPREFIX");
        EditBoxTest::TearDown();
    }
    ozk::test::TempFolder prefix_;
    std::optional<std::string> previous_;
};

TEST_F(InstallPathTest, ExistingFolderRestartsTheRunAndNothingElseDoes) {
    fs::create_directories(prefix_.path() / "drive_c" / "Prepar3D v5");
    // A plain file by this name shows that existing is not enough: the path has to be a folder,
    // and the file gets the same message as a missing path.
    ozk::test::writeFileText(prefix_.path() / "drive_c" / "a file", "x");
    SIM_INSTALL_PATH.set("C:\\old");
    // The restarting row has to come last, because exitInProgress is not lowered between rows.
    // Refused paths leave "C:\\old" in place, while an empty entry is accepted and stored without
    // a message or a restart.
    const struct {
        std::string_view typed;
        std::string_view stored;
        std::string_view message;
        bool restarts;
    } cases[] = {
        {"C:\\a file", "C:\\old", "This install path does not exist: C:\\a file", false},
        {"C:\\missing", "C:\\old", "This install path does not exist: C:\\missing", false},
        {"", "", "", false},
        {"c:\\prepar3d V5", "c:\\prepar3d V5", "Install path exists, re-start", true}, // found case-blind
    };
    for (const auto &c : cases) {
        // An error is planted before each row, so the empty gui.error below has to come from the
        // entry itself, also when the path is refused.
        gf_showError("an error before");
        enter(SIM_INSTALL_PATH, c.typed);
        EXPECT_EQ(SIM_INSTALL_PATH.get(), c.stored) << c.typed;
        EXPECT_EQ(boxText(SIM_INSTALL_PATH), c.stored) << c.typed;
        EXPECT_EQ(message(), c.message) << c.typed;
        {
            // gui.error is shared between threads and is read under its mutex; the block ends the
            // lock before the test goes on.
            std::lock_guard lock(gui.statusMutex);
            EXPECT_EQ(gui.error, "") << "a new install path clears the error";
        }
        if (!c.message.empty()) {
            EXPECT_TRUE(logged(fmt::format("{}\r\n", c.message))) << c.typed;
        }
        EXPECT_EQ(exitInProgress.load(), c.restarts) << c.typed;
        if (c.stored.empty()) {
            EXPECT_EQ(storedValue("SIM_INSTALL_PATH"), "");
        }
    }
    EXPECT_EQ(exitReason.load(), ExitReason::RESTART_IPP);
    // The path is stored as typed, not in the spelling of the folder on disk, although the search
    // ignores case.
    EXPECT_EQ(storedValue("SIM_INSTALL_PATH"), "c:\\prepar3d V5");
}

} // namespace
} // namespace frame_test

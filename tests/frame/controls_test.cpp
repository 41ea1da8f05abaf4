// The check boxes and push buttons of the main window, the busy state and the automatic range.
#include "controls_fixture.h"

#include "core/geodesy.h"
#include "frame/downloads.h"
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace frame_test {
namespace {

// Drives the main window's boxes and buttons through the headless interface and compares settings,
// stored values, request flags, messages and enabled states. Many tests put up a sentinel message
// first, so a step that leaves the message alone can be told from one that clears or replaces it.
// Clicks are followed by a pump of the window's messages before results are read. Work for the
// engine is only requested by a click, and the test runs the main loop's part itself where it
// wants the outcome. The version check runs on another thread, so its tests poll for the message.
constexpr std::string_view sentinel = "sentinel";
constexpr std::string_view cleared = "";

// Each check box: the message after the first click (away from the default) and after the second
// (back to it); the sentinel means the step leaves the message alone.
TEST_F(ControlsTest, EveryCheckBoxSavesAtOnceAndTellsItsState) {
    const struct {
        ozk::BoolBoxParam &box;
        std::string_view afterFirst, afterSecond;
    } boxes[] = {
        {SCAN_LIVERIES, cleared,
         "Your liveries will be scanned at the next start of VLMR_P3D, recommended after you have add/removed AI "
         "aircraft models/liveries"},
        {LIG_AUTOMATIC, "The liveries defined by your lfolder parameters will be scanned", cleared},
        {LIG_PRIORITIZE, "Liveries in lower lfolders that are already available will be skipped", cleared},
        {SUPPRESS_STUB, cleared, "Exclude FSLTL-liveries titles ending with _STUB from scan"},
        {LOG, sentinel, sentinel},
        {ALWAYS_ON_TOP, "VLMR_P3D's window will remain visible", cleared},
        {SCAN_AIRPORTS, cleared,
         "Your airports will be scanned at the next start of VLMR_P3D, recommended after you have add/removed "
         "airports"},
        {AFG_AUTOMATIC, "The airports defined by your afolder parameters will be scanned", cleared},
        {NAV_LIGHTS_WHILE_PARKED, sentinel, sentinel},
        {LEARN_SOFT, sentinel, sentinel},
        {LIGHT_AIRCRAFT, sentinel, sentinel},
        {HELICOPTERS, sentinel, sentinel},
        {HIGH_PERF_AIRCRAFT, sentinel, sentinel},
        {GUID_CHANGES, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..",
         cleared},
        {AUTO_RANGE, cleared, sentinel},
        {COLLISION_USER_GND, "Be aware, no collision avoidance with user aircraft on the ground", cleared},
        {COLLISION_USER_AIR, "Be aware, no collision avoidance with user aircraft in the air", cleared},
        {COLLISION_LIVE_PARKED_GND, cleared,
         "Be aware, no collision avoidance with live aircraft vs parked static on the ground"},
        {SIM_TIME, sentinel, "No time shift"},
        {KEEP_SIM_TIME_PAR, sentinel, sentinel},
        {PARK_FAKE, sentinel, sentinel}, // static parking does not run: no notice
        {WEEK, sentinel, sentinel},
        {PARK_SOFT, sentinel, sentinel},
        {INITIAL_LOAD_ONLY, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes",
         cleared},
        {RT_PARKTRAFFIC_ONLY, sentinel, sentinel},
    };
    // Guards the table's size: a row lost or added by accident fails here, and a new check box
    // needs this count raised.
    ASSERT_EQ(std::size(boxes), 25u);
    for (const auto &row : boxes) {
        // SetUp has put the boxes at their defaults, so the first click leads away from the
        // default and the second back to it.
        const bool start = row.box.get();
        for (const auto &[state, expected] : {std::pair{!start, row.afterFirst}, std::pair{start, row.afterSecond}}) {
            showSentinel();
            // Clicks without enabling the box first, unlike the fixture's click, so the boxes must
            // be usable as the window opens.
            ui::headless::click(row.box.controlId);
            ui::headless::pump();
            // The setting, the tick in the window and the stored value must agree right after the
            // click, with no separate save.
            EXPECT_EQ(row.box.get(), state) << row.box.key;
            EXPECT_EQ(ui::isChecked(row.box.controlId), state) << row.box.key;
            EXPECT_EQ(storedValue(row.box.key), state ? "true" : "false") << row.box.key;
            EXPECT_EQ(message(), expected) << row.box.key << " to " << state;
        }
    }
    EXPECT_FALSE(logged("Be aware")) << "the box messages are not logged";
}

// RT_PARKTRAFFIC_ONLY and AUTO_RANGE are noted even while static parking is off.
// INITIAL_LOAD_ONLY, LEARN_SOFT and PARK_SOFT are noted only while it runs, and GUID_CHANGES not
// even then.
TEST_F(ControlsTest, ParkingSettingChangesAreNotedForTheLearnedFile) {
    const struct {
        ozk::BoolBoxParam &box;
        bool parkingActive;
        bool noted;
    } rows[] = {
        {RT_PARKTRAFFIC_ONLY, false, true}, {AUTO_RANGE, false, true},  {INITIAL_LOAD_ONLY, false, false},
        {INITIAL_LOAD_ONLY, true, true},    {LEARN_SOFT, false, false}, {LEARN_SOFT, true, true},
        {PARK_SOFT, false, false},          {PARK_SOFT, true, true},    {GUID_CHANGES, true, false},
    };
    for (const auto &row : rows) {
        parkingParamsChanged = false;
        staticParkingActive = row.parkingActive;
        click(row.box);
        EXPECT_EQ(parkingParamsChanged.load(), row.noted) << row.box.key << " parking " << row.parkingActive;
        // Several boxes come twice in the table, so both the setting and the tick go back to the
        // default; otherwise the next click would toggle from the wrong side.
        row.box.set(row.box.defaultValue);
        ui::setCheck(row.box.controlId, row.box.defaultValue);
    }
}

// The parking duty falls on every 15th round, so the wait is 15 - round % 15: round 14 gives 1,
// round 3 gives 12, and rounds 0 and 15 give the full 15. The text uses the singular for 1.
TEST_F(ControlsTest, NoticeTellsTheSecondsToTheNextParkingDuty) {
    staticParkingActive = true;
    const struct {
        std::int32_t round;
        bool initialLoadOnly;
        std::string_view text;
    } rows[] = {
        {14, false, "VLMR_P3D will respond in 1 second ..."},
        {15, false, "VLMR_P3D will respond in 15 seconds ..."},
        {0, false, "VLMR_P3D will respond in 15 seconds ..."},
        {3, false, "VLMR_P3D will respond in 12 seconds ..."},
        {3, true, ""},
    };
    for (const auto &row : rows) {
        roundCount = row.round;
        // With the initial load only there is no renewal to wait for, so the click clears the
        // message and requests no adjustment, though the parameter change is still noted.
        INITIAL_LOAD_ONLY.set(row.initialLoadOnly);
        adjustmentRequested = false;
        showSentinel();
        // WEEK is not put back between the rows. Either direction of the click counts as a change,
        // so its state does not matter here.
        click(WEEK);
        EXPECT_EQ(message(), row.text) << row.round;
        EXPECT_EQ(adjustmentRequested.load(), !row.initialLoadOnly) << row.round;
        EXPECT_TRUE(parkingParamsChanged.load());
    }
}

// The boxes are emptied in the window only. The values behind them survive, which is why the
// second click can show 30 and 3 again.
TEST_F(ControlsTest, ParkedTrafficOnlyEmptiesAndDisablesTheParkingBoxes) {
    parking_percentage.set(30);
    MAX_FIT.set(5);
    // Brings MAX_FIT_FL in line with the MAX_FIT just set; 5 there is shown as 3 once the boxes
    // are filled again.
    gf_updateMaxFitFl();
    gf_enableParkingControls();
    ui::headless::pump();
    const ozk::ParamControl *const parkingControls[] = {&parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY,
                                                        &PARK_SOFT,          &PARK_FAKE,  &WEEK};

    click(RT_PARKTRAFFIC_ONLY);
    EXPECT_TRUE(parkTrafficOnlyChanged.load());
    EXPECT_EQ(boxText(parking_percentage), "");
    EXPECT_EQ(boxText(MAX_FIT_FL), "");
    for (const ozk::ParamControl *control : parkingControls)
        EXPECT_FALSE(enabled(*control)) << control->controlId;
    // The labels are painted text and not controls, so their state is read from the colour at
    // their position.
    EXPECT_EQ(textAt(paint(), 25, 343)->color, greyColor) << "the parking labels grey";

    click(RT_PARKTRAFFIC_ONLY);
    // A second click takes the request back: the flag tells whether there is a change to handle,
    // not that a click happened.
    EXPECT_FALSE(parkTrafficOnlyChanged.load());
    EXPECT_EQ(boxText(parking_percentage), "30");
    EXPECT_EQ(boxText(MAX_FIT_FL), "3");
    for (const ozk::ParamControl *control : parkingControls)
        EXPECT_TRUE(enabled(*control)) << control->controlId;
}

TEST_F(ControlsTest, BusyStateDisablesTheParkingControlsUntilCleared) {
    // The controls must be enabled before gf_setBusy, or finding them disabled afterwards would
    // prove nothing.
    lf_enableByCredential();
    flushStaticButton.enable();
    reReadButton.enable();
    showSentinel();
    gf_setBusy();
    ui::headless::pump();
    const ozk::ParamControl *const busyControls[] = {
        &parking_percentage,  &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_FAKE,   &PARK_SOFT,
        &RT_PARKTRAFFIC_ONLY, &WEEK,       &flushStaticButton, &reReadButton};
    EXPECT_TRUE(guiBusy.load());
    EXPECT_EQ(message(), "");
    for (const ozk::ParamControl *control : busyControls)
        EXPECT_FALSE(enabled(*control)) << control->controlId;
    // The label at this position is checked while busy, when the message line itself has been
    // emptied.
    EXPECT_EQ(textAt(paint(), 5, 315)->text, "Airport static parking active:");

    gf_clearBusy();
    ui::headless::pump();
    EXPECT_FALSE(guiBusy.load());
    for (const ozk::ParamControl *control : busyControls)
        EXPECT_TRUE(enabled(*control)) << control->controlId;
}

// A click only leaves work for the main loop, which then queues one event for each parked aircraft
// that is in the simulator.
TEST_F(ControlsTest, NavLightsOfParkedAircraftSwitchOnTheMainLoop) {
    auto statik = [](std::uint32_t id, ozk::LifecycleState state) {
        ozk::AiAircraft a;
        a.objectId = id;
        a.state = state;
        return a;
    };
    auto live = [](std::uint32_t id, ozk::LifecycleState state, ozk::FlightPhase phase) {
        ozk::LiveAircraft a(ozk::TrackPoint{}, ozk::AiAircraft{}, 0);
        a.objectId = id;
        a.state = state;
        a.phase = phase;
        return a;
    };
    // Aircraft 101 and 201 qualify. 102 is being removed, 202 is taxiing and 203 has only been
    // queued for creation, so none of these may get an event.
    staticAircraft = {statik(101, ozk::LifecycleState::InSim), statik(102, ozk::LifecycleState::Removing)};
    liveAircraft = {live(201, ozk::LifecycleState::InSim, ozk::FlightPhase::Parked),
                    live(202, ozk::LifecycleState::InSim, ozk::FlightPhase::Taxi),
                    live(203, ozk::LifecycleState::CreationQueued, ozk::FlightPhase::Parked)};

    click(NAV_LIGHTS_WHILE_PARKED);
    {
        // The lock lives in its own block because the main loop's work fills this queue next;
        // holding the mutex across that call could block the test on itself.
        std::lock_guard lock(simRequestMutex);
        EXPECT_TRUE(simEventQueue.empty()) << "the window's thread does not walk the engine's lists";
    }
    gf_runMainLoopWork();
    std::lock_guard lock(simRequestMutex);
    ASSERT_EQ(simEventQueue.size(), 2u);
    // Static aircraft are handled before live ones, so the order of the two events is fixed.
    EXPECT_EQ(simEventQueue[0].objectId, 101u);
    EXPECT_EQ(simEventQueue[1].objectId, 201u);
    for (const SimEventRequest &event : simEventQueue)
        EXPECT_EQ(event.data, 0) << "switched off";
}

TEST_F(ControlsTest, StayOnTopFollowsTheBoxAtOnce) {
    click(ALWAYS_ON_TOP);
    EXPECT_TRUE(ui::headless::windowTopmost());
    click(ALWAYS_ON_TOP);
    EXPECT_FALSE(ui::headless::windowTopmost());
}

// A latitude north of the equator at which a point lies the distance from (0, 0), or a hair farther.
double latitudeAt(double nm) {
    // Halves the interval 60 times, which brings 10 degrees down to the limit of a double. One
    // degree is about 60 nm, so the interval reaches well past the 37 nm tested. The upper end is
    // returned because its distance is not below the wanted one, so a case at exactly 37 nm cannot
    // slip under that limit.
    double low = 0, high = 10;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (gf_distanceNm({0, 0}, {mid, 0}) < nm ? low : high) = mid;
    }
    return high;
}

// On the ground the range is 8 nm, and above 18000 ft it is 40. Otherwise the distance to the park
// airport decides: up to 5 nm gives 8, from 37 nm or without an airport 40, and between them the
// rounded distance plus 3. The metres are nm * 1852 + 10000, so 8 gives 24816.
TEST_F(ControlsTest, AutomaticRangeFollowsTheUsersSituation) {
    const struct {
        bool onGround;
        double altitudeFt;
        std::optional<double> parkAirportNm;
        std::int32_t nm;
        std::int32_t metres;
    } cases[] = {
        {true, 30000, 20.4, 8, 24816},          // on the ground, whatever else
        {false, 18001, 3.0, 40, 84080},         // above AIRPORT_HEIGHT (altitude, not height above ground)
        {false, 18000, 20.4, 23, 52596},        // round(20.4) + 3
        {false, 5000, 20.5, 24, 54448},         // halves round away from zero
        {false, 5000, 5.0, 8, 24816},           // exactly 5 nm
        {false, 5000, 5.6, 9, 26668},           // round(5.6) + 3
        {false, 5000, 36.9, 40, 84080},         // round(36.9) + 3
        {false, 5000, 37.0, 40, 84080},         // 37 nm or farther
        {false, 5000, std::nullopt, 40, 84080}, // no park airport
    };
    for (const auto &c : cases) {
        const std::string label =
            fmt::format("ground {} alt {} d {}", c.onGround, c.altitudeFt, c.parkAirportNm ? *c.parkAirportNm : -1);
        userOnGround = c.onGround;
        {
            std::lock_guard lock(userAcMutex);
            userAcSnapshot.latitude = c.parkAirportNm ? latitudeAt(*c.parkAirportNm) : 0;
            userAcSnapshot.altitude = c.altitudeFt;
            // The height above ground is the same low value in all cases, so a range taken from it
            // would miss the row at 18001 ft.
            userAcSnapshot.altitudeAgl = 100;
        }
        {
            std::lock_guard lock(parkAirportsMutex);
            parkAirports.clear();
            if (c.parkAirportNm) parkAirports.push_back({"EHAM", "", {0, 0}, 0});
        }
        // No case expects 2, so a range that gf_autoRange left untouched would fail.
        LATERAL_RANGE.set(2);
        gf_autoRange();
        ui::headless::pump();
        EXPECT_EQ(LATERAL_RANGE.get(), c.nm) << label;
        EXPECT_EQ(lateralRangeNm.load(), c.nm) << label;
        EXPECT_EQ(lateralRangeM.load(), c.metres) << label;
        EXPECT_EQ(boxText(LATERAL_RANGE), std::to_string(c.nm)) << label;
    }
}

// Switching the automatic on saves the user's range and locks its box. Switching it off brings the
// saved value back, held within 2 to 100, and unlocks the box.
TEST_F(ControlsTest, AutoRangeOffRestoresTheSavedRangeWithinItsLimits) {
    AUTO_RANGE.set(false);
    ui::setCheck(AUTO_RANGE.controlId, false);
    userOnGround = true;
    LATERAL_RANGE.set(55);

    click(AUTO_RANGE);
    EXPECT_EQ(savedLateralRange.load(), 55);
    EXPECT_EQ(LATERAL_RANGE.get(), 8);
    EXPECT_FALSE(enabled(LATERAL_RANGE));

    // 55 comes back unchanged, 500 is cut to 100 and 0 is raised to 2.
    const struct { std::int32_t saved, restored; } rows[] = {{55, 55}, {500, 100}, {0, 2}};
    for (const auto &row : rows) {
        // Setting and tick are both switched on by hand, so the click below switches off and
        // savedLateralRange is not overwritten by a click that switches on.
        AUTO_RANGE.set(true);
        ui::setCheck(AUTO_RANGE.controlId, true);
        savedLateralRange = row.saved; // as the start-up or a learned file may leave it
        showSentinel();
        click(AUTO_RANGE);
        EXPECT_EQ(LATERAL_RANGE.get(), row.restored) << row.saved;
        EXPECT_EQ(lateralRangeNm.load(), row.restored) << row.saved;
        EXPECT_EQ(lateralRangeM.load(), row.restored * 1852 + 10000) << row.saved;
        EXPECT_EQ(boxText(LATERAL_RANGE), std::to_string(row.restored)) << row.saved;
        EXPECT_TRUE(enabled(LATERAL_RANGE));
        EXPECT_EQ(message(), "");
    }
}

// Without a block the click must leave the store untouched, so no BLOCK_CALLSIGN entry exists at
// all. After a real block the entry exists and is empty.
TEST_F(ControlsTest, UnblockWithoutABlockSaysSoAndWithOneLiftsIt) {
    click(unblockButton);
    EXPECT_EQ(message(), "Nothing to block or unblock...");
    EXPECT_FALSE(storedValue("BLOCK_CALLSIGN"));
    EXPECT_FALSE(blockCallsignChanged.load());

    BLOCK_CALLSIGN.set("KL1234");
    BLOCK_CALLSIGN.showValue();
    click(unblockButton);
    EXPECT_EQ(BLOCK_CALLSIGN.get(), "");
    EXPECT_EQ(storedValue("BLOCK_CALLSIGN"), "");
    EXPECT_EQ(boxText(BLOCK_CALLSIGN), "");
    EXPECT_FALSE(enabled(unblockButton));
    // The message still names KL1234 although the setting is already empty, so the callsign has to
    // be taken before it is cleared.
    EXPECT_EQ(message(), "no more blocking of live aircraft \"KL1234\"");
    EXPECT_TRUE(logged("no more blocking of live aircraft \"KL1234\"\r\n"));
    EXPECT_TRUE(blockCallsignChanged.load());
}

// The buttons only raise a flag for later work and disable themselves, so a second click cannot
// repeat the request while it is pending.
TEST_F(ControlsTest, ReReadAndFlushStaticRequestTheirDutyAndDisableThemselves) {
    click(reReadButton);
    EXPECT_TRUE(reReadRequested.load());
    EXPECT_FALSE(enabled(reReadButton));

    click(flushStaticButton);
    EXPECT_TRUE(flushStaticRequested.load());
    EXPECT_FALSE(enabled(flushStaticButton));
    EXPECT_EQ(message(), "All static parked aircraft will be removed ...");
}

// The version check ends on its own thread; the test waits for its message.
std::string messageOfVersionCheck() {
    // Returns as soon as a message is there. After 20000 waits of at least 1 ms, some 20 seconds,
    // it gives up and returns the empty text, which fails the caller's comparison.
    for (int i = 0; i < 20000 && message().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return message();
}

// Finding something newer also empties the stored date of the last check. The date is saved
// beforehand, so that the emptying can be seen in the store.
TEST_F(ControlsTest, CheckVersionTellsWhatIsNewerAndAsksForTheDailyCheck) {
    DATA_CHECKED_AT_DATE.setAndSave("scrambled date");
    DBASE_VERSION.set("5.2.0");
    serveVersion(dbaseVersionPath, "5.3.0");
    click(checkVersionButton);
    EXPECT_FALSE(enabled(checkVersionButton));
    EXPECT_EQ(messageOfVersionCheck(), "==> New version for: dbase.xml  ( exit VLMR_P3D and restart )");
    EXPECT_EQ(storedValue("DATA_CHECKED_AT_DATE"), "");
    EXPECT_FALSE(enabled(checkVersionButton)) << "until the next start of a run";
}

TEST_F(ControlsTest, CheckVersionRunsOffTheWindowsThreadAndTellsWhenUpToDate) {
    ozk::ManualClock clock;
    ozk::setClock(&clock);
    DATA_CHECKED_AT_DATE.setAndSave("scrambled date");
    DBASE_VERSION.set("5.3.0");
    serveVersion(programVersionPath, "0.0.1");
    serveVersion(dbaseVersionPath, "5.3.0");
    // Only the reply for the program version is held back; the one for the data base is served as
    // usual.
    server_.stall(std::string(programVersionPath));

    click(checkVersionButton); // returns while the server holds the reply
    EXPECT_FALSE(enabled(checkVersionButton));
    // Waits until the request has reached the server. Checked earlier, the empty message below
    // could just mean that the thread had not started.
    for (int i = 0; i < 20000 && !requested(programVersionPath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ui::headless::pump();
    EXPECT_EQ(message(), "") << "still waiting for the server";

    // The stalled reply ends by the program clock's time-out; libcurl looks at it about once a second.
    for (int k = 0; k < 300 && message().empty(); ++k) {
        // Each step moves the manual clock past the stall limit, and the short real sleep gives
        // the download thread time to notice. 300 steps of 50 ms bound the wait at about 15
        // seconds.
        clock.advance(downloadStallLimit + std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string shown = message();
    server_.clearFaults();
    // The manual clock is a local variable, so the program must be back on its own clock before
    // the test returns. The message is copied first and judged after this clean-up.
    ozk::setClock(nullptr);
    // A version that could not be fetched counts as nothing newer, and the data base is at 5.3.0
    // on both sides. In this case the stored date stays as it was.
    EXPECT_EQ(shown, "VLMR_P3D is up to date");
    EXPECT_EQ(storedValue("DATA_CHECKED_AT_DATE"), "scrambled date");
}

} // namespace
} // namespace frame_test

// The paint of each band against the window's layout: texts, colours and positions.
#include "tests/support/frame_fixture.h"

#include "airports/park_state.h"
#include "core/settings.h"
#include "run_state/busy.h"
#include "run_state/gui_state.h"
#include "run_state/user_stand.h"

#include <fmt/format.h>

namespace frame_test {
namespace {

using PanelsTest = FrameTest;

// Each text is looked up by its exact position, so a label that moves fails just like one with a
// wrong wording. Where nothing is drawn at a point, textAt gives an empty result.
TEST_F(PanelsTest, BandsLinesAndFixedTextsAtStart) {
    openWindow();
    const auto ops = paint();
    EXPECT_TRUE(hasFill(ops, headerRect, blackColor));
    EXPECT_TRUE(hasFill(ops, topPanelRect, blackColor));
    EXPECT_TRUE(hasFill(ops, controlAreaRect, lightBlueColor));
    EXPECT_TRUE(hasFill(ops, bottomPanelRect, blackColor));
    // A rectangle can be filled more than once in a paint. The last fill is the one that stays
    // visible, so state colours are read with lastFill.
    EXPECT_EQ(lastFill(ops, statusLineRect), greenColor);
    for (int y : {28, 113, 421, 364})
        EXPECT_TRUE(hasLine(ops, {0, y}, {880, y}, whiteColor)) << y;
    // rowLines holds the start and end points of the lines in turn, hence the step of two.
    for (std::size_t i = 0; i < gui.rowLines.size(); i += 2)
        EXPECT_TRUE(hasLine(ops, gui.rowLines[i], gui.rowLines[i + 1], blackColor)) << i;
    EXPECT_TRUE(hasLine(ops, {642, 140}, {642, 336}, blackColor));
    EXPECT_TRUE(hasLine(ops, {425, 29}, {425, 112}, blackColor));

    // Nothing connected: red Sim box, black (hidden) traffic-service box, no simulator lines.
    EXPECT_EQ(lastFill(ops, simBoxRect), redColor);
    EXPECT_EQ(lastFill(ops, rtBoxRect), blackColor);
    EXPECT_EQ(textAt(ops, 398, 63)->text, "Sim");
    EXPECT_EQ(textAt(ops, 430, 63)->text, "RT");
    EXPECT_FALSE(textAt(ops, 5, 35));
    EXPECT_FALSE(textAt(ops, 5, 63));
    EXPECT_EQ(textAt(ops, 141, 91)->text, "# ORBX: ...");
    EXPECT_EQ(textAt(ops, 141, 91)->color, yellowColor);
    EXPECT_EQ(textAt(ops, 278, 91)->text, "# thirdp: ...");

    struct Label {
        int x, y;
        const char *text;
        ui::Color colour;
    };
    // The colours are those at the start: both scan labels are red, the other labels black.
    const Label labels[] = {
        {5, 119, "Install path:", blackColor},
        {25, 147, "Scan for liveries:", redColor},
        {450, 147, "STUB", blackColor},
        {768, 147, "Stay on top", blackColor},
        {25, 175, "Scan for addon airports:", redColor},
        {343, 203, "Light aircraft", blackColor},
        {768, 203, "GUID changes", blackColor},
        {260, 231, "nm,  or", blackColor},
        {788, 259, "hours", blackColor},
        {652, 287, "Time shift:", blackColor},
        {5, 315, "Airport parking:", blackColor},
        {788, 315, "minutes", blackColor},
        {25, 343, "Fake", blackColor},
        {556, 343, "PT only", blackColor},
    };
    for (const Label &label : labels) {
        const auto op = textAt(ops, label.x, label.y);
        // Stops at a label that is not drawn, before op is dereferenced below.
        ASSERT_TRUE(op) << label.text;
        EXPECT_EQ(op->text, label.text);
        EXPECT_EQ(op->color, label.colour) << label.text;
        // The text is drawn without a background of its own and so does not cover the colour of
        // its band.
        EXPECT_TRUE(op->transparent);
    }
    // No park airport: the bottom panel stays empty.
    EXPECT_FALSE(textAt(ops, 5, 371));
    EXPECT_FALSE(textAt(ops, 5, 399));
}

TEST_F(PanelsTest, SimulatorBoxFollowsConnectionFlightAndTitle) {
    openWindow();
    struct Case {
        bool connected, running;
        const char *title;
        const char *stand;
        ui::Color box;
        const char *firstLine;
    };
    // Green needs all three: a connection, a running flight and a known title. The first case
    // lacks the flight and the second the title, so both stay yellow. A known stand is added to
    // the simulator's line.
    const Case cases[] = {
        {true, false, "Boeing 737", "", yellowColor, "Prepar3D v5"},
        {true, true, "", "", yellowColor, "Prepar3D v5"},
        {true, true, "Boeing 737", "A12", greenColor, "Prepar3D v5, user stand A12"},
    };
    for (const Case &c : cases) {
        gui.simConnected = c.connected;
        gui.simRunningShown = c.running;
        gui.simText.set("Prepar3D v5");
        gui.userAircraftTitle.set(c.title);
        gui.userStand.set(c.stand);
        const auto ops = paint();
        EXPECT_EQ(lastFill(ops, simBoxRect), c.box) << c.title;
        EXPECT_EQ(textAt(ops, 5, 35)->text, c.firstLine);
        // The simulator's line always takes the colour of its box.
        EXPECT_EQ(textAt(ops, 5, 35)->color, c.box);
        // Once connected, the title line is drawn even if the title is empty, so the second case
        // finds an empty text and not a missing one.
        EXPECT_EQ(textAt(ops, 5, 63)->text, c.title);
    }
    // The last case left everything green, so the yellow title comes from the unknown wingspan
    // alone.
    gui.wingspanKnown = false;
    EXPECT_EQ(textAt(paint(), 5, 63)->color, yellowColor);
}

TEST_F(PanelsTest, LiveryCountAndTrafficService) {
    openWindow();
    // Both -1 and 0 show dots in red; a number in green appears from 1 on.
    for (auto [count, text, colour] : {std::tuple{std::int64_t{-1}, "# liveries: ...", redColor},
                                       {std::int64_t{0}, "# liveries: ...", redColor},
                                       {std::int64_t{1}, "# liveries: 1", greenColor}}) {
        gui.liveryCount = count;
        const auto op = textAt(paint(), 5, 91);
        EXPECT_EQ(op->text, text);
        EXPECT_EQ(op->color, colour);
    }

    // Showing the box is separate from signing in: visible but not signed in it is red, and it
    // turns green with rtAuthenticated.
    gui.rtBoxHidden = false;
    EXPECT_EQ(lastFill(paint(), rtBoxRect), redColor);
    rtAuthenticated = true;
    gui.rtStatusText.set("account ok");
    // The two lights get different values so that a mix-up of their lines would show: 1 is painted
    // green, 2 yellow.
    weatherLight = 1;
    trafficLight = 2;
    panelQnh = 0;
    gui.liveCount = 7;
    auto ops = paint();
    EXPECT_EQ(lastFill(ops, rtBoxRect), greenColor);
    EXPECT_EQ(textAt(ops, 458, 35)->text, "account ok");
    EXPECT_EQ(textAt(ops, 458, 63)->color, greenColor);
    EXPECT_EQ(textAt(ops, 458, 91)->color, yellowColor);
    EXPECT_FALSE(textAt(ops, 642, 63)) << "a QNH of 0 is not shown";
    // The count is padded to three places, which keeps the column steady: 7 becomes two spaces and
    // the digit.
    EXPECT_EQ(textAt(ops, 642, 91)->text, "live:   7");
    panelQnh = 1013;
    EXPECT_EQ(textAt(paint(), 642, 63)->text, "qnh: 1013");

    // The panel state is global and outlives the test, so the box, the lights and the numbers are
    // put back for the tests that follow.
    gui.rtBoxHidden = true;
    weatherLight = 3;
    trafficLight = 3;
    panelQnh = 0;
    gui.liveCount = 0;
}

TEST_F(PanelsTest, LabelColoursFollowSettingsAndControls) {
    openWindow();
    // With parked traffic only, the whole row of parking options at y 343 turns grey.
    RT_PARKTRAFFIC_ONLY.set(true);
    // One hour and two days check both forms of the unit: "hour" for exactly 1, "days" for more.
    TIME_SHIFT_HOURS.set(1);
    TIME_SHIFT_DAYS.set(2);
    // The label follows the state of its control, not the value of the setting.
    ui::enableControl(LIGHT_AIRCRAFT.controlId, false);
    auto ops = paint();
    for (auto [x, text] :
         {std::pair{25, "Fake"}, {91, "Week"}, {171, "Soft"}, {262, "%"}, {343, "ILO"}, {400, "Max fit:"}})
        EXPECT_EQ(textAt(ops, x, 343)->color, greyColor) << text;
    EXPECT_EQ(textAt(ops, 788, 259)->text, "hour");
    EXPECT_EQ(textAt(ops, 788, 287)->text, "days");
    EXPECT_EQ(textAt(ops, 343, 203)->color, greyColor);

    // Three flags at once, each with its own effect: no time shift greys its label, guiBusy
    // changes the parking label's text, and bad park airports make that label red. With good
    // airports and still busy it is yellow.
    gui.timeShiftAvailable = false;
    guiBusy = true;
    gui.parkAirportsOk = false;
    ops = paint();
    EXPECT_EQ(textAt(ops, 672, 259)->color, greyColor);
    EXPECT_EQ(textAt(ops, 5, 315)->text, "Airport static parking active:");
    EXPECT_EQ(textAt(ops, 5, 315)->color, redColor);
    gui.parkAirportsOk = true;
    EXPECT_EQ(textAt(paint(), 5, 315)->color, yellowColor);
    gui.timeShiftAvailable = true;
    guiBusy = false;
}

TEST_F(PanelsTest, OfflineLearningCountAndRenewalCountdown) {
    openWindow();
    // Covers none, one and several files: no text at 0, the singular at 1 and the plural from 2
    // on.
    for (auto [files, text] : {std::pair{0, ""}, {1, "1 airport in TBLO folder"}, {2, "2 airports in TBLO folder"}}) {
        filesToLearnOffline = files;
        const auto op = textAt(paint(), 323, 175);
        // With no files there is nothing drawn at this point, so a missing text is read as an
        // empty one and its colour as the expected yellow.
        EXPECT_EQ(op ? op->text : "", text);
        EXPECT_EQ(op ? op->color : yellowColor, yellowColor);
    }
    filesToLearnOffline = 0;

    struct Case {
        bool active, busy, initialLoadOnly, parkedTrafficOnly;
        int minutes;
        bool shown;
    };
    // The countdown shows for 1 to 19 minutes, with static parking active and the controls not
    // busy; 0 and 20 lie just outside. Initial load only hides it, unless parked traffic only is
    // on as well, as the last case shows.
    const Case cases[] = {
        {true, false, false, false, 1, true},   {true, false, false, false, 19, true},
        {true, false, false, false, 0, false},  {true, false, false, false, 20, false},
        {false, false, false, false, 5, false}, {true, true, false, false, 5, false},
        {true, false, true, false, 5, false},   {true, false, true, true, 5, true},
    };
    for (const Case &c : cases) {
        staticParkingActive = c.active;
        guiBusy = c.busy;
        INITIAL_LOAD_ONLY.set(c.initialLoadOnly);
        RT_PARKTRAFFIC_ONLY.set(c.parkedTrafficOnly);
        gui.minutesToRenewal = c.minutes;
        const auto op = textAt(paint(), 111, 315);
        // The streamed values name the failing case, as the table has no names.
        EXPECT_EQ(op.has_value(), c.shown) << c.minutes << c.active << c.busy << c.initialLoadOnly;
        if (op) {
            EXPECT_EQ(op->text, fmt::format("(in {} min)", c.minutes));
            EXPECT_EQ(op->color, blackColor);
        }
    }
    staticParkingActive = false;
    guiBusy = false;
    INITIAL_LOAD_ONLY.set(INITIAL_LOAD_ONLY.defaultValue);
    gui.minutesToRenewal = 0;
}

TEST_F(PanelsTest, BottomPanelOfTheParkAirport) {
    openWindow();
    {
        // parkAirport is shared and guarded by this mutex. The block ends the lock before paint()
        // is called.
        std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{"EGLL", "LHR", 51.47, -0.46, 83};
    }
    auto ops = paint();
    EXPECT_EQ(textAt(ops, 5, 371)->text, "EGLL (LHR)");
    // Yellow while the parking file is not readable, green once parkFileOk is set below.
    EXPECT_EQ(textAt(ops, 5, 371)->color, yellowColor);
    EXPECT_FALSE(textAt(ops, 5, 399)) << "an unreadable parking file shows only the label";
    EXPECT_FALSE(textAt(ops, 571, 371)) << "no reserved stand";

    gui.parkFileOk = true;
    gui.parkAirportName.set("Heathrow");
    gui.parkPublisher.set("stock");
    // Adds the "(h)" after the publisher.
    gui.parkHandmade = true;
    gui.qualityText.set("0.9");
    gui.standCount = 12;
    gui.parkedLiveCount = 3;
    // Averages are written without needless zeros: 2.5 stays "2.5" and 4.0 becomes "4".
    gui.avgParkHoursLive = 2.5f;
    gui.maxPark = 40;
    gui.parkedStaticCount = 5;
    gui.avgParkHoursStatic = 4.0f;
    ops = paint();
    EXPECT_EQ(textAt(ops, 5, 371)->color, greenColor);
    EXPECT_EQ(textAt(ops, 85, 371)->text, " Heathrow,  stock (h)");
    EXPECT_EQ(textAt(ops, 430, 371)->text, "qf: 0.9");
    EXPECT_EQ(textAt(ops, 748, 371)->text, "# updates:    0");
    EXPECT_EQ(textAt(ops, 5, 399)->text, "# stands:  12");
    EXPECT_EQ(textAt(ops, 111, 399)->text, "parked live:   3");
    EXPECT_EQ(textAt(ops, 249, 399)->text, "average fit: 2.5");
    EXPECT_EQ(textAt(ops, 430, 399)->text, "parked static:   5");
    EXPECT_EQ(textAt(ops, 571, 399)->text, "average fit: 4");
    // The percentage comes from the setting, so the test holds for any value of it.
    EXPECT_EQ(textAt(ops, 708, 399)->text, fmt::format("max park:  40 (={}% )", parking_percentage.get()));
    EXPECT_FALSE(textAt(ops, 571, 371));

    // A reserved stand is shown as soon as it has a name: red while the airport has no such stand,
    // green when reservedStandFound is set.
    userReservedStand.set("B 32");
    EXPECT_EQ(textAt(paint(), 571, 371)->text, "reserved stand: B 32");
    EXPECT_EQ(textAt(paint(), 571, 371)->color, redColor);
    gui.reservedStandFound = true;
    EXPECT_EQ(textAt(paint(), 571, 371)->color, greenColor);
    gui.reservedStandFound = false;
    userReservedStand.set("");

    // With both settings on, the quality factor, the maximum of parked aircraft and the average
    // fit of the static ones are no longer drawn, although their values are still set.
    RT_PARKTRAFFIC_ONLY.set(true);
    WEEK.set(true);
    ops = paint();
    EXPECT_FALSE(textAt(ops, 430, 371));
    EXPECT_FALSE(textAt(ops, 708, 399));
    EXPECT_FALSE(textAt(ops, 571, 399));
    gui.parkHandmade = false;
    gui.avgParkHoursLive = -1;
    gui.avgParkHoursStatic = -1;
    gui.standCount = 0;
    gui.parkedLiveCount = 0;
    gui.parkedStaticCount = 0;
}

} // namespace
} // namespace frame_test

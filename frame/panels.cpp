/*
 * Draws the main window for one paint, back to front: lf_paintWindow fills the bands, draws the
 * separator lines and then has one helper per band write its texts over them. The texts go through
 * lf_textOut, which draws on gui.paintDc; that pointer is set at the start of the paint and
 * cleared at its end. The helpers take their values from gui, the run state and the settings
 * records and change none of them. A change of those values becomes visible at the next paint, so
 * whoever makes it has to invalidate the band.
 */
#include "frame/panels.h"

#include "airports/airports_list.h"
#include "airports/park_state.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/utf.h"
#include "run_state/busy.h"
#include "run_state/gui_state.h"
#include "run_state/user_stand.h"

#include <fmt/format.h>

namespace {

void lf_line(ui::PaintDevice &dc, ui::Point from, ui::Point to) {
    const ui::Point points[] = {from, to};
    dc.polyline(points);
}

// "s" after a unit unless the value is 1 or negative.
const char *lf_plural(std::int32_t value) {
    return value == 1 || value < 0 ? "" : "s";
}

// The "Sim" box has three states: green when connected, shown as running and with an aircraft
// title, yellow when merely connected, red otherwise. The same colour is used for the texts beside
// it.
void lf_paintTopPanel(ui::PaintDevice &dc) {
    const std::string title = gui.userAircraftTitle.get();
    const bool connected = gui.simConnected;
    const bool ready = connected && gui.simRunningShown && !title.empty();
    const ui::Color simColour = ready ? greenColor : connected ? yellowColor : redColor;
    dc.fillRect(simBoxRect, ready ? gui.greenBrush : connected ? gui.yellowBrush : gui.redBrush);
    lf_textOut(398, 63, "Sim", blackColor);

    if (connected) {
        std::string first = gui.simText.get();
        // The stand is appended to the simulator text as one string, so it follows directly
        // whatever the length of that text.
        if (const std::string stand = gui.userStand.get(); !stand.empty()) first += ", user stand " + stand;
        lf_textOut(5, 35, first, simColour);
        // The title turns yellow while the wingspan is not known, even when the box itself is
        // green.
        lf_textOut(5, 63, title, gui.wingspanKnown ? simColour : yellowColor);
    }

    // The count is copied once, so the value tested is also the value drawn; 0 means nothing to
    // show yet and gives the dots in red.
    if (const std::int64_t liveries = gui.liveryCount; liveries > 0)
        lf_textOut(5, 91, fmt::format("# liveries: {}", liveries), greenColor);
    else
        lf_textOut(5, 91, "# liveries: ...", redColor);

    // A known count is green only once allOrbxLearned is set; until then it stays yellow, like the
    // dots.
    if (const std::int32_t orbx = gui.orbxFiles; orbx > 0)
        lf_textOut(141, 91, fmt::format("# {}: {}", "ORBX", orbx), allOrbxLearned ? greenColor : yellowColor);
    else
        lf_textOut(141, 91, std::string("# ") + "ORBX" + ": ...", yellowColor);

    if (const std::int32_t thirdparty = gui.thirdpartyFiles; thirdparty > 0)
        lf_textOut(278, 91, fmt::format("# thirdp: {}", thirdparty), greenColor);
    else
        lf_textOut(278, 91, "# thirdp: ...", yellowColor);

    // The hidden state wins over the login state: the box is then black even when authenticated.
    dc.fillRect(rtBoxRect, gui.rtBoxHidden ? gui.blackBrush : rtAuthenticated ? gui.greenBrush : gui.redBrush);
    lf_textOut(430, 63, "RT", blackColor);
    if (rtAuthenticated) {
        lf_textOut(458, 35, gui.rtStatusText.get(), greenColor);
        // Light value 3 draws no word at all, 1 draws it green and other values yellow; "Traffic"
        // below follows the same rule.
        if (const int weather = weatherLight; weather != 3)
            lf_textOut(458, 63, "Weather", weather == 1 ? greenColor : yellowColor);
        if (const int traffic = trafficLight; traffic != 3)
            lf_textOut(458, 91, "Traffic", traffic == 1 ? greenColor : yellowColor);
    }

    dc.selectPen(gui.blackPen);
    lf_line(dc, {425, 29}, {425, 112});
}

// Writes the captions beside the child controls. Each takes its y from the row of a settings
// record on that line, the same field the controls are placed by, so moving a record moves its
// caption too; the x columns are fixed here.
void lf_paintControlLabels() {
    const auto onOff = [](bool on, ui::Color whenOn, ui::Color whenOff) { return on ? whenOn : whenOff; };
    // The caption greys out together with its box, because the state is asked from the control
    // itself at paint time.
    const auto boxEnabled = [](const ozk::ParamControl &p) {
        return ui::isControlEnabled(p.controlId) ? blackColor : greyColor;
    };
    const ui::Color timeShift = gui.timeShiftAvailable ? blackColor : greyColor;
    // With RT_PARKTRAFFIC_ONLY on, the captions of the parking row turn grey, except "PT only",
    // the switch that turns the others back on.
    const ui::Color parking = onOff(RT_PARKTRAFFIC_ONLY.get(), greyColor, blackColor);

    lf_textOut(5, SIM_INSTALL_PATH.row, "Install path:", blackColor);
    // Red marks a scan that is switched on. The colour depends on the setting, so code that
    // changes the setting must also invalidate the control area, as lf_switchScanOff in
    // frame/scans.cpp does.
    lf_textOut(25, LIG_AUTOMATIC.row, "Scan for liveries:", onOff(SCAN_LIVERIES.get(), redColor, blackColor));
    lf_textOut(237, LIG_AUTOMATIC.row, "Automatic", blackColor);
    lf_textOut(343, LIG_AUTOMATIC.row, "Prioritize", blackColor);
    lf_textOut(450, SUPPRESS_STUB.row, "STUB", onOff(SUPPRESS_STUB.get(), blackColor, greyColor));
    lf_textOut(672, LOG.row, "Log", blackColor);
    lf_textOut(768, ALWAYS_ON_TOP.row, "Stay on top", onOff(ALWAYS_ON_TOP.get(), yellowColor, blackColor));

    lf_textOut(25, AFG_AUTOMATIC.row, "Scan for addon airports:", onOff(SCAN_AIRPORTS.get(), redColor, blackColor));
    lf_textOut(237, AFG_AUTOMATIC.row, "Automatic", blackColor);
    // One file gives "1 airport in TBLO folder", three give "3 airports in TBLO folder"; with 0
    // the line is left out.
    if (const std::int32_t files = filesToLearnOffline; files > 0)
        lf_textOut(323, AFG_AUTOMATIC.row, fmt::format("{} airport{} in TBLO folder", files, files == 1 ? "" : "s"),
                   yellowColor);
    lf_textOut(672, NAV_LIGHTS_WHILE_PARKED.row, "Nav lights", blackColor);
    lf_textOut(768, LEARN_SOFT.row, "Learn Soft", blackColor);

    lf_textOut(5, MATCHING_DEPTH.row, "Max aircraft matching depth:", blackColor);
    lf_textOut(253, LIGHT_AIRCRAFT.row, "Optional:", blackColor);
    lf_textOut(343, LIGHT_AIRCRAFT.row, "Light aircraft", boxEnabled(LIGHT_AIRCRAFT));
    lf_textOut(450, HELICOPTERS.row, "Helicopters", boxEnabled(HELICOPTERS));
    lf_textOut(556, HIGH_PERF_AIRCRAFT.row, "FighterJets", boxEnabled(HIGH_PERF_AIRCRAFT));
    lf_textOut(768, GUID_CHANGES.row, "GUID changes", onOff(GUID_CHANGES.get(), blackColor, yellowColor));

    lf_textOut(5, LATERAL_RANGE.row, "Traffic injection", blackColor);
    lf_textOut(167, LATERAL_RANGE.row, "radius:", blackColor);
    lf_textOut(260, LATERAL_RANGE.row, "nm,  or", blackColor);
    lf_textOut(343, LATERAL_RANGE.row, "auto range", blackColor);
    lf_textOut(500, MAX_LIVE.row, "max live:", blackColor);

    lf_textOut(5, BLOCK_CALLSIGN.row, "Callsigns", blackColor);
    lf_textOut(172, BLOCK_CALLSIGN.row, "block:", blackColor);
    lf_textOut(672, TIME_SHIFT_HOURS.row, "Sim Time", timeShift);
    // The unit follows the value: 0 gives "hours", 1 gives "hour", 2 gives "hours" and -3 gives
    // "hour". The day and minute captions work alike.
    lf_textOut(788, TIME_SHIFT_HOURS.row, fmt::format("hour{}", lf_plural(TIME_SHIFT_HOURS.get())), timeShift);

    lf_textOut(5, COLLISION_USER_GND.row, "Collision avoidance:", blackColor);
    lf_textOut(237, COLLISION_USER_GND.row, "User ground", blackColor);
    lf_textOut(343, COLLISION_USER_AIR.row, "User air", blackColor);
    lf_textOut(450, COLLISION_LIVE_PARKED_GND.row, "Live X parked", blackColor);
    lf_textOut(652, TIME_SHIFT_DAYS.row, "Time shift:", timeShift);
    lf_textOut(788, TIME_SHIFT_DAYS.row, fmt::format("day{}", lf_plural(TIME_SHIFT_DAYS.get())), timeShift);

    // Red for a failed airport check takes precedence over yellow for busy, so a busy loop does
    // not hide it.
    const ui::Color parkingRow = gui.parkAirportsOk ? (guiBusy ? yellowColor : blackColor) : redColor;
    lf_textOut(5, AIRPORT_RANGE.row, guiBusy ? "Airport static parking active:" : "Airport parking:", parkingRow);
    // The countdown needs active static parking, no work in progress and 1 to 19 minutes left: 19
    // is drawn, 20 and 0 are not. INITIAL_LOAD_ONLY suppresses it unless RT_PARKTRAFFIC_ONLY is on
    // as well.
    if (const std::int32_t minutes = gui.minutesToRenewal; staticParkingActive && !guiBusy &&
                                                           (!INITIAL_LOAD_ONLY.get() || RT_PARKTRAFFIC_ONLY.get()) &&
                                                           minutes >= 1 && minutes <= 19)
        lf_textOut(111, AIRPORT_RANGE.row, fmt::format("(in {} min)", minutes), blackColor);
    lf_textOut(217, AIRPORT_RANGE.row, "within range (nm):", blackColor);
    lf_textOut(430, AIRPORT_HEIGHT.row, "< height above gnd (ft):", blackColor);
    lf_textOut(672, KEEP_SIM_TIME_PAR.row, "Save", timeShift);
    lf_textOut(788, TIME_SHIFT_MINS.row, fmt::format("minute{}", lf_plural(TIME_SHIFT_MINS.get())), timeShift);

    lf_textOut(25, PARK_FAKE.row, "Fake", parking);
    lf_textOut(91, WEEK.row, "Week", parking);
    lf_textOut(171, PARK_SOFT.row, "Soft", parking);
    lf_textOut(262, parking_percentage.row, "%", parking);
    lf_textOut(343, INITIAL_LOAD_ONLY.row, "ILO", parking);
    lf_textOut(400, MAX_FIT_FL.row, "Max fit:", parking);
    lf_textOut(556, RT_PARKTRAFFIC_ONLY.row, "PT only", blackColor);
}

void lf_paintBottomPanel() {
    Airport airport;
    {
        // The airport is copied under its mutex and drawn from the copy, so the lock is not held
        // during the slower drawing and the code and label belong to the same airport.
        std::lock_guard lock(parkAirportMutex);
        airport = parkAirport;
    }
    // Without a parking airport the band stays empty; with an airport but no usable file it shows
    // just the label, in yellow.
    if (airport.code.empty()) return;
    const int y = gui.bottomRowY;
    const bool fileOk = gui.parkFileOk;
    lf_textOut(5, y, airport.label(), fileOk ? greenColor : yellowColor);
    if (!fileOk) return;
    lf_textOut(
        85, y,
        fmt::format(" {},  {} {}", gui.parkAirportName.get(), gui.parkPublisher.get(), gui.parkHandmade ? "(h)" : ""),
        greenColor);
    if (gui.staticMark) lf_textOut(370, y, "*S*", greenColor);
    if (!RT_PARKTRAFFIC_ONLY.get()) lf_textOut(430, y, fmt::format("qf: {}", gui.qualityText.get()), greenColor);
    // Red tells the user that the stand reserved in the settings was not found.
    if (const std::string stand = userReservedStand.get(); !stand.empty())
        lf_textOut(571, y, fmt::format("reserved stand: {}", stand), gui.reservedStandFound ? greenColor : redColor);
    lf_textOut(748, y, fmt::format("# updates: {:4}", gui.standUpdates.load()), greenColor);

    // The second text row lies 28 pixels below the first. The width in the formats pads small
    // numbers, so 7 is drawn as two spaces and a 7.
    lf_textOut(5, y + 28, fmt::format("# stands: {:3}", gui.standCount.load()), greenColor);
    lf_textOut(111, y + 28, fmt::format("parked live: {:3}", gui.parkedLiveCount.load()), greenColor);
    // An average of 0 or less is left out instead of being drawn as a number.
    if (const float live = gui.avgParkHoursLive; live > 0)
        lf_textOut(249, y + 28, fmt::format("average fit: {}", gf_numberText(live)), greenColor);
    // The static figures appear only when static parking is allowed at all, that is with a maximum
    // above 0; WEEK additionally suppresses the static average.
    if (gui.maxPark > 0) {
        lf_textOut(430, y + 28, fmt::format("parked static: {:3}", gui.parkedStaticCount.load()), greenColor);
        if (const float statics = gui.avgParkHoursStatic; !WEEK.get() && statics > 0)
            lf_textOut(571, y + 28, fmt::format("average fit: {}", gf_numberText(statics)), greenColor);
    }
    if (!RT_PARKTRAFFIC_ONLY.get())
        lf_textOut(708, y + 28, fmt::format("max park: {:3} (={}% )", gui.maxPark.load(), parking_percentage.get()),
                   greenColor);
}

void lf_paintStatusLine(ui::PaintDevice &dc) {
    // The mutex is held through the drawing because error and message are read in place, not
    // copied. Code called from here must not lock it again.
    std::lock_guard lock(gui.statusMutex);
    // An error hides the message for as long as it is set.
    if (!gui.error.empty()) {
        dc.fillRect(statusLineRect, gui.redBrush);
        lf_textOut(3, 427, gui.error, yellowColor);
    } else {
        dc.fillRect(statusLineRect, gui.greenBrush);
        if (!gui.message.empty()) lf_textOut(3, 427, gui.message, yellowColor);
    }
}

} // namespace

// Does nothing outside a paint, when gui.paintDc is null. The UTF-16 conversion serves purely as a
// validity check: its result is dropped and the UTF-8 text is what gets drawn.
void lf_textOut(int x, int y, std::string_view text, ui::Color colour) {
    if (!gui.paintDc) return;
    if (!win32::utf8ToUtf16(text)) {
        gf_logText(fmt::format("{} conversion exception {}, error code: {}", text, win32::noUnicodeTranslationText,
                               win32::noUnicodeTranslation));
        return;
    }
    gui.paintDc->setTextColor(colour);
    gui.paintDc->textOut(x, y, text);
}

void lf_paintWindow(ui::PaintDevice &dc) {
    // The device belongs to the caller's paint, so the pointer is valid only until this method
    // returns; it is reset at the end to keep later lf_textOut calls off a dead device.
    gui.paintDc = &dc;
    dc.fillRect(headerRect, gui.blackBrush);
    dc.fillRect(topPanelRect, gui.blackBrush);
    dc.fillRect(controlAreaRect, gui.lightBlueBrush);
    dc.fillRect(bottomPanelRect, gui.blackBrush);
    // The status line's band is filled with its own state below; green until then.
    dc.fillRect(statusLineRect, gui.greenBrush);

    dc.selectPen(gui.whitePen);
    for (int y : {28, 113, 421, 364})
        lf_line(dc, {0, y}, {880, y});
    // Transparent text mode keeps the band colours filled above visible behind the letters.
    dc.setTransparent(true);

    dc.selectPen(gui.blackPen);
    for (std::size_t i = 0; i + 1 < gui.rowLines.size(); i += 2)
        lf_line(dc, gui.rowLines[i], gui.rowLines[i + 1]);
    lf_line(dc, {642, 140}, {642, 336});

    lf_paintTopPanel(dc);

    if (rtAuthenticated) {
        const int weather = weatherLight;
        // The pressure needs both a light of 1 or 2 and a value above 0; the live count below
        // needs just its light, so a count of 0 is drawn.
        if ((weather == 1 || weather == 2) && panelQnh > 0)
            lf_textOut(642, 63, fmt::format("qnh: {:4}", panelQnh.load()), greenColor);
        const int traffic = trafficLight;
        if (traffic == 1 || traffic == 2)
            lf_textOut(642, 91, fmt::format("live: {:3}", gui.liveCount.load()), greenColor);
    }

    lf_paintControlLabels();
    lf_paintBottomPanel();
    lf_paintStatusLine(dc);
    gui.paintDc = nullptr;
}

/*
 * Carries a run from its worker thread to the start of the machinery. gf_startRun launches the
 * worker, and lf_runSteps takes it through initialisation, the scans, a short hold and
 * lf_startMachinery, in that order. The run's generation number goes along; it is compared with
 * runGeneration before each long or lasting step, so that a restart makes the older worker stop
 * quietly. Errors are thrown from any depth and end the worker in the handler of lf_startUpVLMR.
 */
#include "frame/startup.h"

#include "airports/airports_list.h"
#include "airports/scan/stock_scenery.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/lateral_range.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/scrambler.h"
#include "core/settings.h"
#include "core/slots.h"
#include "core/task_limit.h"
#include "engine/parking/park_airport.h"
#include "frame/archive_update.h"
#include "frame/controls.h"
#include "frame/downloads.h"
#include "frame/exit.h"
#include "frame/first_start.h"
#include "frame/machinery.h"
#include "frame/program_update.h"
#include "frame/scans.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "platform/clock.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/p3d_detection.h"
#include "run_state/scan_turn.h"
#include "run_state/status_line.h"
#include "traffic_service/credential.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// 364 days: a longer gap gives no since-last-run line.
constexpr std::int64_t sinceLineMaxMinutes = 524160;
// Shortest time, in seconds, between the last run and the start of the machinery.
constexpr std::int64_t holdLimitSeconds = 2;

// The data base and the code fixes are read at the first start of a run in the process only. Worker only.
bool dataBaseRead = false;

// "s", except for 1 and for values below 0.
const char *lf_plural(std::int64_t value) {
    return value == 1 || value < 0 ? "" : "s";
}

// Creates one level only, so the parent must exist. Anything already at that path, even a file,
// counts as present; a missing path is not treated as an error although status may report it as
// one.
void lf_makeFolder(const fs::path &folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", folder, error);
    if (fs::exists(status)) return;
    if (!fs::create_directory(folder, error) && error) throw fs::filesystem_error("create_directory", folder, error);
}

// A new or missing parking archive was fetched: the airports are scanned again at this start.
void lf_switchAirportsScanOn() {
    SCAN_AIRPORTS.set(true);
    SCAN_AIRPORTS.save();
    SCAN_AIRPORTS.setChecked(true);
    gf_invalidateBand(controlAreaRect);
}

void lf_enableRunControls() {
    for (const ozk::ParamControl *control : std::initializer_list<const ozk::ParamControl *>{
             &LIG_PRIORITIZE, &SCAN_LIVERIES, &LIG_AUTOMATIC, &SCAN_AIRPORTS, &AFG_AUTOMATIC, &LIGHT_AIRCRAFT,
             &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &AIRPORT_RANGE, &AIRPORT_HEIGHT, &INITIAL_LOAD_ONLY, &PARK_SOFT,
             &PARK_FAKE, &WEEK, &MAX_FIT_FL, &NAV_LIGHTS_WHILE_PARKED, &MATCHING_DEPTH, &COLLISION_USER_GND,
             &LATERAL_RANGE})
        control->enable();
    parking_percentage.enable(false);
    flushStaticButton.enable(false);
    // Taken here because the settings have been read by now and the user can change the range from
    // this point on.
    savedLateralRange = LATERAL_RANGE.get();
    // The limit is updated before showValue puts the value into its box.
    gf_updateMaxFitFl();
    MAX_FIT_FL.showValue();
}

// The once-a-day checks of the maker's server, and on any day the files and folders that are missing.
void lf_dailyChecks() {
    const std::string dayToken = gf_todayCheckToken();
    // Any difference from the saved token counts as a new day, including an empty token that was
    // never saved.
    const bool newDay = dayToken != DATA_CHECKED_AT_DATE.get();
    // Must precede gf_readDbase, so that a freshly fetched file is the one read.
    if (newDay || !fs::exists(dbaseXmlPath)) gf_updateDbase();
    if (!dataBaseRead) {
        gf_readDbase();
        gf_readFixes();
        dataBaseRead = true;
    }
    if (newDay) {
        // May throw when a new installer is ready. The date below is then not saved, and the next
        // start makes the daily checks again.
        gf_checkProgramUpdate(fs::path(PROGRAM_INSTALL_PATH.get()));
        gf_updateAigRegcodes();
        if (gf_updateArchive()) lf_switchAirportsScanOn();
        DATA_CHECKED_AT_DATE.setAndSave(dayToken);
        checkVersionButton.enable(false);
        return;
    }
    if (!fs::exists(regcodesAigFolder) || !fs::exists(aigRegcodesPath)) gf_updateAigRegcodes();
    // The order of the operands matters: the archive is fetched only when its folders are missing,
    // and the scan is switched on only when that fetch succeeded.
    if (gf_archiveFoldersMissing() && gf_updateArchive()) lf_switchAirportsScanOn();
}

// A worker of a run that has since been restarted leaves the new run alone.
bool lf_runEnded(std::uint32_t generation) {
    if (runGeneration == generation) return false;
    gf_logText("A start-up of an earlier run ends without starting its machinery");
    return true;
}

// The scans, in the scans' turn of this run: the task limit is reset only while no task of another run is
// counted. False when the run ended or an exit came before the airport scan (the exit is asked for then).
bool lf_runScans(std::uint32_t generation) {
    // Holds the turn until this method returns, through both scans. The generation is checked
    // right after it, since the run may have ended while waiting.
    const ozk::ScanTurn turn(generation);
    if (lf_runEnded(generation)) return false;
    lf_checkStockAirports();
    gf_initTaskLimit();

    // The saved livery list is gone, so there is nothing to read back; switching the setting on
    // turns the next step into a full rescan.
    if (!fs::exists(liveriesScannedPath) && !SCAN_LIVERIES.get()) {
        gf_showMessage(fmt::format("File {} is gone, rescan liveries", liveriesScannedPath.string()), true);
        SCAN_LIVERIES.set(true);
        SCAN_LIVERIES.save();
        SCAN_LIVERIES.setChecked(true);
        gf_invalidateBand(controlAreaRect);
    }
    lf_runLiveriesScan(SCAN_LIVERIES.get());

    // The livery scan can take long, so a restart or an exit during it is looked for before the
    // airport scan begins.
    if (lf_runEnded(generation)) return false;
    if (exitInProgress || userClosed) {
        gf_requestExit(ExitReason::USER_CLOSED_SIM, 1);
        return false;
    }
    if (SCAN_AIRPORTS.get()) lf_runAirportsScan();
    return true;
}

void lf_runSteps(std::uint32_t generation) {
    std::error_code error;
    const fs::file_status docs = fs::status(docsFolder, error);
    if (error && docs.type() != fs::file_type::not_found) throw fs::filesystem_error("status", docsFolder, error);
    if (!fs::is_directory(docs))
        throw ozk::UserErrorException(41, fmt::format("{} must be run from the {} folder!", "VLMR_P3D", "VLMR_P3D"));

    lf_initialise();

    // Needs lf_initialise first, which reads the parameters and with them LAST_EPOCH_TIME.
    const std::int64_t since = gf_systemSeconds() - LAST_EPOCH_TIME.get();
    lf_logSinceLastRun(since);
    lf_makeFolder(myRegcodesFolder);
    if (!lf_runScans(generation)) return;

    if (const std::int64_t wait = lf_holdSeconds(since); wait > 0) {
        gf_showMessage(fmt::format("Holding for {} seconds... (RT API cannnot be revisited within 2 seconds)", wait),
                       true);
        gf_sleepFor(std::chrono::seconds(wait));
    }
    // Counted after the scans, which refill these folders; the top panel draws the counts.
    gui.orbxFiles = static_cast<std::int32_t>(gf_countFiles(myOrbxFolder));
    gui.thirdpartyFiles = static_cast<std::int32_t>(gf_countFiles(myThirdpartyFolder));
    gf_invalidateBand(topPanelRect);

    // Last check before the machinery starts, as the hold above may have let a restart or a close
    // come in.
    if (lf_runEnded(generation)) return;
    if (!exitInProgress && !userClosed)
        lf_startMachinery(generation);
    else
        gf_requestExit(ExitReason::USER_CLOSED_SIM, 1);
}

} // namespace

void lf_createDataFolders() {
    // Parents have to stand before their subfolders in this list, because lf_makeFolder creates a
    // single level.
    for (const fs::path *folder : {&outputFolder, &outputInfoFolder, &outputErrorsFolder, &airportsFolder,
                                   &learnedFolder, &learnedStockFolder, &learnedOrbxFolder, &learnedThirdpartyFolder})
        lf_makeFolder(*folder);
}

// The order counts: the folders come first, then the parameters, and everything after that uses
// the parameters. The install path must be saved before lf_dailyChecks, which names it to the user
// when a new version is ready.
void lf_initialise() {
    lf_createDataFolders();
    lf_readParameters();
    userMaxLive = MAX_LIVE.get();
    gf_loadRtCredential();
    lf_enableByCredential();

    std::error_code error;
    const fs::path workingFolder = fs::current_path(error);
    if (error) throw fs::filesystem_error("current_path()", error);
    PROGRAM_INSTALL_PATH.setAndSave(workingFolder.string());

    gf_refreshSlotNow();
    lf_dailyChecks();
    archiveWeek = gf_parseVersion(ARCHIVE_VERSION.get()).major;

    SIM_INSTALL_PATH.enable();
    if (SIM_INSTALL_PATH.get().empty()) lf_detectP3D();
    lf_enableRunControls();
    gf_readAirports();
}

void lf_logSinceLastRun(std::int64_t since) {
    // Splits the gap: 125 seconds give 2 minutes and 5 seconds. A clock set back gives a negative
    // gap, which is logged as seconds.
    const std::int64_t minutes = since / 60;
    const std::int64_t seconds = since - minutes * 60;
    if (minutes < 1)
        gf_logText(fmt::format("{} second{} since last run", seconds, lf_plural(seconds)));
    else if (minutes < sinceLineMaxMinutes)
        gf_logText(fmt::format("{} minute{} and {} second{} since last run", minutes, minutes < 2 ? "" : "s", seconds,
                               lf_plural(seconds)));
}

std::int64_t lf_holdSeconds(std::int64_t since) {
    if (since >= holdLimitSeconds) return 0;
    // A gap of 1 second waits 1 and a gap of 0 waits 2. With a clock set back, a gap of -5 would
    // give 7, which the minimum cuts to 2.
    return std::min(holdLimitSeconds - since, holdLimitSeconds);
}

void lf_startUpVLMR(std::uint32_t generation) {
    ozk::LiveThread live("lf_startUpVLMR");
    try {
        lf_runSteps(generation);
    } catch (...) {
        // Nothing may leave this thread body: an exception escaping a std::thread ends the whole
        // process.
        gf_handleException("lf_startUpVLMR");
    }
}

void gf_startRun() {
    // The generation is read here, on the calling thread, so the worker keeps the number of the
    // run that started it even if a restart comes before its first step. Being detached, it cannot
    // be joined.
    std::thread(lf_startUpVLMR, runGeneration.load()).detach();
}

/*
 * Runs the livery and airport scans of the start-up and keeps their on/off settings in step with
 * the outcome. Each scan collects its folders from the settings unless its automatic mode is on,
 * reports a missing or wrong folder as a user error, and then calls the scanner. A scan that
 * completes switches its own setting off, which is saved; one that is stopped leaves it on, so the
 * next start scans again. The airport scan also empties its two output folders first.
 */
#include "frame/scans.h"

#include "airports/scan/airport_scan.h"
#include "airports/scan/stock_scenery.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/livery_scan.h"
#include "run_state/gui_state.h"
#include "run_state/scan_turn.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// Room for the ten folder settings without reallocation; a reserve, not a limit.
constexpr std::size_t folderListReserved = 10;

// A scan that has done its work is not repeated at the next start.
void lf_switchScanOff(ozk::BoolBoxParam &scan) {
    scan.set(false);
    scan.save();
    scan.setChecked(false);
    // The caption of the scan is red while its setting is on, so the band has to be repainted.
    gf_invalidateBand(controlAreaRect);
}

void lf_prepareAirportsOutput(const fs::path &folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // A missing folder may be reported through the error code too, yet it is the normal first-time
    // case and must get through to the creation below; other errors are raised.
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", folder, error);
    if (fs::is_directory(status)) {
        lf_clearAirportsOutput(folder);
        return;
    }
    if (!fs::create_directory(folder, error) && error) throw fs::filesystem_error("create_directory", folder, error);
}

} // namespace

// Stops at the first setting that lies in the stock scenery, so a list is returned only when the
// filled settings have all passed. An empty result is left to the caller to judge.
std::vector<std::string> lf_collectAfolders() {
    std::vector<std::string> folders;
    folders.reserve(folderListReserved);
    const std::string stockText = gf_stockSceneryText();
    for (const ozk::StrParam *setting : afolderParams) {
        const std::string value = setting->get();
        if (value.empty()) continue;
        if (gf_inStockScenery(value, stockText))
            throw ozk::UserErrorException(
                42, fmt::format("parameter {} points to stock airports instead of add-on airports!", setting->key));
        folders.push_back(value);
    }
    return folders;
}

void lf_clearAirportsOutput(const fs::path &folder) {
    try {
        if (!fs::exists(folder) || !fs::is_directory(folder)) return;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
            // An entry that is gone by now, or a link whose target is missing, is passed over.
            if (!fs::exists(entry.path())) continue;
            // remove deletes a file or an empty folder. A folder with content makes it throw,
            // which the handler below turns into user error 5.
            if (!fs::remove(entry.path())) gf_logText(fmt::format("{} could not be removed", folder.string()));
        }
    } catch (const std::exception &e) {
        throw ozk::UserErrorException(5, e.what());
    }
}

void lf_runLiveriesScan(bool scan) {
    std::vector<std::string> folders;
    if (scan) {
        // The word "prioritized" appears only for a manual scan, although the setting itself is
        // passed on to the scanner in both modes.
        gf_showMessage(std::string("Scanning ") + (LIG_PRIORITIZE.get() && !LIG_AUTOMATIC.get() ? "prioritized " : "") +
                           "for liveries ...",
                       false);
        gf_logText("");
        gf_logText(std::string("++++++++++++++++++++++++ liveries scan ") +
                   (LIG_AUTOMATIC.get() ? "automatic" : "manual") + " starts ++++++++++++++++++++++++++++++++");
        folders.reserve(folderListReserved);
        // In automatic mode the list stays empty on purpose; in manual mode an empty list is a
        // user error, raised before the scanner is called.
        if (!LIG_AUTOMATIC.get()) {
            for (const ozk::StrParam *setting : lfolderParams)
                if (std::string value = setting->get(); !value.empty()) folders.push_back(std::move(value));
            if (folders.empty())
                throw ozk::UserErrorException(48, "Set lfolder parameter(-s) to your liveries first, see Manual 5.1 "
                                                  "(or check Liveries automatic)");
        }
    } else {
        gf_logText("\n++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++");
    }
    // A scan cut short (an exit, the user's close, the end of its run) or whose list could not be saved
    // runs again at the next start.
    if (gf_scanLiveries(scan, LIG_AUTOMATIC.get(), LIG_PRIORITIZE.get(), folders) && scan)
        lf_switchScanOff(SCAN_LIVERIES);
    gf_logText("-------------------------- liveries scan ends   --------------------------------\n");
}

void lf_runAirportsScan() {
    gf_showMessage("Scanning for addon airports ...", false);
    gf_logText(std::string("\n++++++++++++++++++++++++ airports scan ") +
               (AFG_AUTOMATIC.get() ? "automatic" : "manual") + " starts +++++++++++++++++++++++++++++");
    std::vector<std::string> folders;
    folders.reserve(folderListReserved);
    if (!AFG_AUTOMATIC.get()) {
        // A setting pointing into the stock scenery throws out of this call, before the output
        // folders are touched.
        folders = lf_collectAfolders();
        if (folders.empty())
            throw ozk::UserErrorException(49,
                                          "Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
    }
    // Emptied only after the folder settings have passed, so a wrong setting does not cost the
    // user the results of the previous scan. Old results must be gone before the scanner runs.
    lf_prepareAirportsOutput(myOrbxFolder);
    lf_prepareAirportsOutput(myThirdpartyFolder);
    // Finding nothing shows a warning and leaves SCAN_AIRPORTS on, so the scan is repeated at the
    // next start.
    if (!gf_scanAddonAirports(AFG_AUTOMATIC.get(), folders))
        gf_showMessage("Warning: Scan has not found any add-on airports", true);
    else if (!gf_scanStopRequested())
        lf_switchScanOff(SCAN_AIRPORTS);
    gf_logText("-------------------------- airports scan ends    ----------------------------\n");
}

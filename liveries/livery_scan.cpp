/*
 * Fills the scan list either from the saved file or by searching the folders, has the lookup
 * tables built from it and then empties it. A rescan corrects each livery from the registration
 * data, filters by folder priority, sorts, removes duplicates and saves. That order matters: the
 * correction can change the airline and type by which the later steps group, and both duplicate
 * removal and the index need a sorted list.
 */
#include "liveries/livery_scan.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "liveries/addon_packages.h"
#include "liveries/dbase.h"
#include "liveries/fltsim_section.h"
#include "liveries/livery_index.h"
#include "liveries/livery_search.h"
#include "liveries/regcodes.h"
#include "liveries/scan_reports.h"
#include "platform/paths.h"
#include "run_state/gui_state.h"
#include "run_state/scan_turn.h"
#include "run_state/status_line.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t maxFolderPriority = 10;

void lf_showLiveryCount(std::int64_t count) {
    gui.liveryCount = count;
    gf_invalidateBand(topPanelRect);
}

// The don't-use titles of both files, before any folder is searched.
void lf_readDontUseTitles() {
    if (fs::exists(aigRegcodesPath)) {
        lf_readAigDontUseTitles();
    }
    if (gf_countFiles(myRegcodesFolder) > 0) {
        lf_readMyDontUseTitles();
    }
    // Called even when neither source exists, so the index of these titles always matches what was
    // read.
    gf_indexDontUseTitles();
}

void lf_readPath() {
    // An unusable list file makes this throw, so the lookup tables are left as they were. The file
    // holds the list as a rescan finished it, so no correction, sorting or duplicate removal is
    // repeated.
    lf_readLiveriesScanned();
    lf_processScannedLiveries();
    scannedLiveries.clear();
}

// False when the rescan leaves no list of its own for the next start: cut short, or its list not saved.
bool lf_rescanPath(bool automatic, bool prioritize, std::vector<std::string> &folders) {
    lf_removePreviousScanOutput();
    lf_readDontUseTitles();
    // The readers are given the caller's own vector. The order of the folders in it matters, as
    // earlier folders get the smaller priority number.
    if (automatic) {
        lf_readAddOnsCfg(folders);
        lf_readSimObjectsCfg(folders);
    }
    // One context serves all folders, as it carries the priority, the running total and the tasks
    // from one to the next.
    ozk::LiverySearchContext context;
    for (const std::string &folder : folders) {
        lf_searchLiveryFolder(context, folder);
    }
    // A stop is noticed here and not in the loop: lf_searchLiveryFolder returns early for the
    // remaining folders.
    if (gf_scanStopRequested()) {
        // On the way to an exit: nothing of this rescan is kept for the next one.
        scannedLiveries.clear();
        lf_clearScanReports();
        return false;
    }
    if (scannedLiveries.empty()) {
        lf_showLiveryCount(0);
        lf_clearScanReports();
        gf_clearMessage();
        throw ozk::UserErrorException(53, "no liveries found");
    }
    if (folders.size() > 1) {
        gf_logText(fmt::format("{} in total", context.total));
    }
    // Must run before the priority filter, since a corrected livery may belong to another airline
    // and type and be measured against other folders there.
    for (ozk::LiveryData &livery : scannedLiveries) {
        lf_updateLiveryFromDbase(livery);
    }
    if (prioritize) {
        lf_skipLiveriesOnPriority();
    }
    // The correction and priority steps have added their lines by now, and the duplicate removal
    // adds none.
    lf_writeScanReports();
    std::stable_sort(scannedLiveries.begin(), scannedLiveries.end());
    lf_removeDuplicateLiveries();
    lf_showLiveryCount(static_cast<std::int64_t>(scannedLiveries.size()));
    lf_clearScanReports();
    gf_clearMessage();
    // Saved before the processing, which can change registrations in the list. A failed save does
    // not stop the run: the tables are still built, and only the result tells the caller.
    const bool saved = lf_writeLiveriesScanned();
    lf_processScannedLiveries();
    scannedLiveries.clear();
    return saved;
}

} // namespace

bool gf_scanLiveries(bool rescan, bool automatic, bool prioritize, std::vector<std::string> &folders) {
    if (rescan) {
        return lf_rescanPath(automatic, prioritize, folders);
    }
    lf_readPath();
    return true;
}

void lf_searchLiveryFolder(ozk::LiverySearchContext &context, const std::string &folderText) {
    if (folderText.empty()) {
        return;
    }
    // A folder whose status cannot be had (its name too long, a link loop, no access) is skipped as missing.
    std::error_code error;
    // With the error_code overload a failure comes back as a status of type none instead of an
    // exception, and fs::exists is false for it.
    const fs::file_status status = fs::status(paths::localPath(folderText), error);
    if (!fs::exists(status)) {
        gf_logText(folderText + " does not exist, skipped!");
        return;
    }
    if (!fs::is_directory(status)) {
        gf_logText(folderText + " is not a folder name, skipped!");
        return;
    }
    const std::string label = "found in " + folderText;
    // Reached only by folders that exist, so a missing one uses up no number. Once 10 is reached,
    // all further folders share it.
    if (context.priority < maxFolderPriority) {
        ++context.priority;
    }
    if (gf_scanStopRequested()) {
        return;
    }
    lf_searchLiveriesInFolder(context.priority, folderText, context.tasks);
    // The list grows across all folders, so this folder's share is the difference to the size
    // remembered before: 150 now and 120 before make 30.
    const auto size = static_cast<std::int64_t>(scannedLiveries.size());
    if (size == 0) {
        gf_logText(fmt::format("No liveries {}", label));
        return;
    }
    const std::int64_t added = size - context.previousSize;
    gf_logText(fmt::format("{} liverie{} {}", added, added == 1 ? "" : "s", label));
    context.total += added;
    context.previousSize = size;
}

void lf_updateLiveryFromDbase(ozk::LiveryData &livery) {
    if (livery.atcid.empty()) {
        return;
    }
    const auto record = gf_lookupRegistration(livery.atcid);
    if (!record) {
        return;
    }
    // The report line is built before the value is overwritten, here and in the two blocks below,
    // since it shows the old value beside the new one.
    if (livery.cargo != record->cargo) {
        dbaseCorrectionReport.push_back(
            fmt::format("{:80} {} cargo {} => {}", livery.title, livery.atcid, livery.cargo, record->cargo));
        livery.cargo = record->cargo;
    }
    // Only a value the data base knows replaces the livery's own: an empty one would file it under nothing.
    const std::string &airline = record->operatorAirline.empty() ? record->airline : record->operatorAirline;
    // The operator goes before the airline: a record with airline ABC and operator XYZ files the
    // livery under XYZ.
    if (!airline.empty() && livery.airline != airline) {
        dbaseCorrectionReport.push_back(
            fmt::format("{:80} {} airl {} => {}", livery.title, livery.atcid, livery.airline, airline));
        livery.airline = airline;
    }
    if (!record->type.empty() && livery.type != record->type) {
        dbaseCorrectionReport.push_back(
            fmt::format("{:80} {} model {} => {}", livery.title, livery.atcid, livery.type, record->type));
        livery.type = record->type;
    }
}

// The first pass finds the smallest priority number for each airline and type, the second drops
// what lies above it. Priorities 2, 2 and 5 for one pair keep both liveries with 2 and drop the
// one with 5.
std::int64_t lf_skipLiveriesOnPriority() {
    std::map<std::pair<std::string, std::string>, std::int32_t> smallest;
    for (const ozk::LiveryData &livery : scannedLiveries) {
        const auto [entry, inserted] = smallest.try_emplace({livery.airline, livery.type}, livery.priority);
        if (!inserted) {
            entry->second = std::min(entry->second, livery.priority);
        }
    }
    std::vector<ozk::LiveryData> kept;
    kept.reserve(scannedLiveries.size());
    std::int64_t removed = 0;
    for (ozk::LiveryData &livery : scannedLiveries) {
        // at() cannot throw here, as the first pass made an entry for each pair in the list.
        if (livery.priority > smallest.at({livery.airline, livery.type})) {
            priorityReport.push_back(fmt::format("{} \"{}\"", livery.airlineTypeText(), livery.title));
            ++removed;
        } else {
            kept.push_back(std::move(livery));
        }
    }
    scannedLiveries = std::move(kept);
    return removed;
}

// std::unique compares neighbours only, so the list must be sorted before. The first of equal
// records stays. Priority is not compared, so the same livery found in two folders counts as a
// duplicate.
std::int64_t lf_removeDuplicateLiveries() {
    const auto end = std::unique(
        scannedLiveries.begin(), scannedLiveries.end(), [](const ozk::LiveryData &kept, const ozk::LiveryData &next) {
            return kept.title == next.title && kept.airline == next.airline && kept.type == next.type &&
                   kept.atcid == next.atcid && kept.cargo == next.cargo;
        });
    // Counted before the erase, which invalidates the iterator.
    const auto removed = static_cast<std::int64_t>(scannedLiveries.end() - end);
    scannedLiveries.erase(end, scannedLiveries.end());
    return removed;
}

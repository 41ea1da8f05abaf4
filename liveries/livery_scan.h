// The livery scan driver: at every start of a run either a rescan of the installed AI aircraft folders or
// a read of the livery list the last rescan saved, handed on to the livery index. Runs on the start-up
// worker only.
#pragma once

#include "core/task_limit.h"
#include "liveries/livery_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ozk {

// Shared by the folders of one rescan.
struct LiverySearchContext {
    std::int32_t priority = 0;     // of the folder searched last: 1 for the first existing folder, at most 10
    std::int64_t total = 0;        // liveries found so far
    std::int64_t previousSize = 0; // size of scannedLiveries after the folder searched last
    ScanTasks tasks;               // the workers of the rescan's file tasks
};

} // namespace ozk

// rescan: SCAN_LIVERIES, automatic: LIG_AUTOMATIC, prioritize: LIG_PRIORITIZE; folders: the non-empty
// lfolder0..lfolder9 (empty for an automatic scan, which appends the package folders it finds). Either
// reads output\LiveriesScanned.xml (its user errors thrown on), or rescans: removes the previous reports,
// reads the don't-use titles, searches every folder, corrects the liveries from the data base, applies
// the priorities, writes the reports and replaces the livery list. Both paths end with the livery index
// built and scannedLiveries empty. Throws user error 53 when a rescan finds no livery. A stop request
// (gf_scanStopRequested) during the search ends it at the next file or folder and returns at once after
// it, without reports or index and with the previous livery list left as it was. False when a rescan
// leaves no list of its own for the next start (cut short by a stop, or its list could not be saved
// whole, the index built all the same): the scan is to run again then. True otherwise.
bool gf_scanLiveries(bool rescan, bool automatic, bool prioritize, std::vector<std::string> &folders);

// Checks one folder text and searches it, logging what it found.
void lf_searchLiveryFolder(ozk::LiverySearchContext &context, const std::string &folderText);
// Cargo flag, airline (the operator first) and type from the data base record of the livery's atc id.
void lf_updateLiveryFromDbase(ozk::LiveryData &livery);
// Removes every livery for whose airline and type another livery has a smaller priority number.
std::int64_t lf_skipLiveriesOnPriority();
// Removes from the sorted list every livery equal to the last one kept in title, airline, type, atc id
// and cargo flag.
std::int64_t lf_removeDuplicateLiveries();

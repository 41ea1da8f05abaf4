// What a livery rescan rejected, changed or skipped: the report lists the scan fills, the titles it has
// given out, and the report files in output\errors and output\info with their summary lines.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ozk {

// The lines of one report, appended by the parallel file tasks under the list's own mutex.
struct ScanReport {
    std::mutex mutex;
    std::vector<std::string> lines;

    void append(std::string line);
};

} // namespace ozk

// Files without any [fltsim.N] section.
extern ozk::ScanReport emptyCfgReport;
// Files rejected as a whole: bad section numbering, no atc_model.
extern ozk::ScanReport invalidCfgReport;
// Sections rejected or not complete.
extern ozk::ScanReport incompleteSectionReport;
extern ozk::ScanReport invalidAirlineReport;
// Type codes neither known nor fixable.
extern ozk::ScanReport invalidModelReport;
// Every type or airline code a code fix changed.
extern ozk::ScanReport codeFixReport;

namespace ozk {

// A title given out in the running rescan: the place in the walk of the file that holds it, and the
// "already exists" lines of that file's records with the title, reported should a file earlier in the
// walk claim it after all.
struct TitleClaim {
    std::uint64_t walkPosition = 0;
    std::vector<std::string> lostLines;
};

} // namespace ozk

// The titles that produced a livery in the running rescan, so a title is given out once over all files:
// to the file first in walk order, whichever task ends first.
extern std::map<std::string, ozk::TitleClaim, std::less<>> scannedTitles;
extern std::mutex scannedTitlesMutex;

// Filled by the rescan on the start-up worker: corrections from the data base and liveries removed by
// the priority filter.
extern std::vector<std::string> dbaseCorrectionReport;
extern std::vector<std::string> priorityReport;

// Removes the previous scan's report files (and output\errors when it is left empty), not the livery
// list; the first failure ends the removal with a log line.
void lf_removePreviousScanOutput();
// Writes every non-empty list to its file with its summary line; a failure ends the writing silently.
void lf_writeScanReports();
// Empties every list, scannedTitles and the don't-use titles. Only while no scan task runs.
void lf_clearScanReports();

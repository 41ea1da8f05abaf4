/*
 * Gathers what a livery rescan rejected or changed and turns it into report files and log lines.
 * Old report files are removed first, the parallel file tasks then fill the lists through
 * ScanReport::append, and lf_writeScanReports puts them out once the scan is over. It reads and
 * sorts the lists without taking their mutexes, so no task may still be appending by then.
 * Clearing the lists and scannedTitles afterwards keeps one rescan's lines and title claims out of
 * the next.
 */
#include "liveries/scan_reports.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/text_file.h"
#include "liveries/fltsim_section.h"
#include "liveries/regcodes.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

namespace fs = std::filesystem;

ozk::ScanReport emptyCfgReport;
ozk::ScanReport invalidCfgReport;
ozk::ScanReport incompleteSectionReport;
ozk::ScanReport invalidAirlineReport;
ozk::ScanReport invalidModelReport;
ozk::ScanReport codeFixReport;

// The transparent std::less<> lets find take a string_view without first building a std::string.
std::map<std::string, ozk::TitleClaim, std::less<>> scannedTitles;
std::mutex scannedTitlesMutex;

std::vector<std::string> dbaseCorrectionReport;
std::vector<std::string> priorityReport;

namespace ozk {

// The lock spans the push_back because two tasks growing the vector at once would corrupt it. The
// line is taken by value and moved in, so a temporary passed by a task is not copied.
void ScanReport::append(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
}

} // namespace ozk

namespace {

// Gives "1 invalid model code" but "3 invalid model codes"; a count of 0 also takes the "s".
const char *lf_plural(std::size_t count) {
    return count == 1 ? "" : "s";
}

struct ErrorReport {
    // A pointer, since a ScanReport holds a mutex and cannot be copied; sorting through it
    // reorders the global list itself.
    ozk::ScanReport *list;
    const fs::path *path;
    // False keeps the lines in the order they were appended, as for the code fixes.
    bool sorted;
    // The summary line from the count and the path text.
    std::function<std::string(std::size_t, const std::string &)> summary;
};

// Tasks append in whatever order they get to it, so sorting makes the same set of lines give the
// same file on every run.
void lf_sortAndWrite(std::vector<std::string> &lines, const fs::path &path, bool sorted) {
    if (sorted) {
        std::sort(lines.begin(), lines.end());
    }
    gf_writeLines(lines, path);
}

} // namespace

void lf_removePreviousScanOutput() {
    // The livery list stays: the rescan replaces it only once it has a new one, so a rescan cut short
    // leaves the last list to read.
    const fs::path *files[] = {
        &airlineDataReportPath,    &noFltsimSectionReportPath,     &liveriesSkippedReportPath,
        &inlineRegcodesReportPath, &invalidAirlineCodesReportPath, &invalidAircraftCodesReportPath,
        &fixesReportPath,          &invalidAircraftCfgReportPath,  &incompleteFltsimReportPath};
    try {
        // The files go before the folder, since fs::remove deletes a folder only when it is empty.
        // These overloads throw on failure, so the files after a failing one stay and the folder
        // is not tried.
        for (const fs::path *file : files) {
            if (fs::exists(*file)) {
                fs::remove(*file);
            }
        }
        // Removing a folder that still holds files fails, which ends the sequence like any failure.
        if (fs::exists(outputErrorsFolder)) {
            fs::remove(outputErrorsFolder);
        }
    } catch (const std::exception &e) {
        gf_logText(fmt::format("problems with removing previous files: {}", e.what()));
    }
}

void lf_writeScanReports() {
    const ErrorReport errorReports[] = {
        {&invalidAirlineReport, &invalidAirlineCodesReportPath, true,
         [](std::size_t n, const std::string &path) {
             return fmt::format("{} invalid airline code{}, see {}", n, lf_plural(n), path);
         }},
        {&invalidModelReport, &invalidAircraftCodesReportPath, true,
         [](std::size_t n, const std::string &path) {
             return fmt::format("{} invalid model code{}, see {}", n, lf_plural(n), path);
         }},
        {&codeFixReport, &fixesReportPath, false,
         [](std::size_t n, const std::string &path) { return fmt::format("{} code fixes, see {}", n, path); }},
        {&invalidCfgReport, &invalidAircraftCfgReportPath, true,
         [](std::size_t n, const std::string &path) {
             return fmt::format("{} invalid aircraft.cfg files, see {}", n, path);
         }},
        {&incompleteSectionReport, &incompleteFltsimReportPath, true,
         [](std::size_t n, const std::string &path) {
             return fmt::format("{} incomplete [fltsim.x] sections, see {}", n, path);
         }},
    };
    try {
        // Only the lists in errorReports decide this, code fixes among them. Empty aircraft.cfg
        // files, data base corrections and priority skips are logged as information and can follow
        // "No errors".
        const bool noErrors = std::all_of(std::begin(errorReports), std::end(errorReports),
                                          [](const ErrorReport &report) { return report.list->lines.empty(); });
        gf_logText(noErrors ? "\nNo errors" : "\nErrors:");
        for (const ErrorReport &report : errorReports) {
            std::vector<std::string> &lines = report.list->lines;
            if (lines.empty()) {
                continue;
            }
            // Created only when a list has lines, so this loop does not bring back the removed
            // folder after a rescan without errors.
            if (!fs::exists(outputErrorsFolder)) {
                fs::create_directories(outputErrorsFolder);
            }
            // Written before it is logged: if the write throws, no summary line points to a report
            // that was not finished.
            lf_sortAndWrite(lines, *report.path, report.sorted);
            gf_logText(report.summary(lines.size(), report.path->string()));
        }

        gf_logText("\nInformation:");
        std::vector<std::string> &emptyFiles = emptyCfgReport.lines;
        if (!emptyFiles.empty()) {
            lf_sortAndWrite(emptyFiles, noFltsimSectionReportPath, true);
            gf_logText(fmt::format("{} empty aircraft.cfg files, see {}", emptyFiles.size(),
                                   noFltsimSectionReportPath.string()));
        }
        if (!dbaseCorrectionReport.empty()) {
            gf_writeLines(dbaseCorrectionReport, airlineModelConversionsReportPath);
            gf_logText(fmt::format("{} liveries updated with real live data from dbase, see {}",
                                   dbaseCorrectionReport.size(), airlineModelConversionsReportPath.string()));
        }
        if (!priorityReport.empty()) {
            gf_logText(fmt::format("{} liverie{} skipped on priority, see {}", priorityReport.size(),
                                   priorityReport.size() >= 2 ? "s" : "", liveriesSkippedReportPath.string()));
            lf_sortAndWrite(priorityReport, liveriesSkippedReportPath, true);
        }
    } catch (...) {
        // Reports are a courtesy: the rescan goes on without the rest of them.
    }
}

void lf_clearScanReports() {
    for (ozk::ScanReport *report : {&emptyCfgReport, &invalidCfgReport, &incompleteSectionReport, &invalidAirlineReport,
                                    &invalidModelReport, &codeFixReport}) {
        report->lines.clear();
    }
    // Claims left here would make the next rescan take the same titles for already given out.
    scannedTitles.clear();
    dbaseCorrectionReport.clear();
    priorityReport.clear();
    dontUseTitles.clear();
    gf_indexDontUseTitles();
}

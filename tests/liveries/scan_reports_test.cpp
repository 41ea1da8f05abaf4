/*
 * Checks how the problem lists of a livery scan become report files and summary lines in the log,
 * and how the output of an earlier scan is removed. A test fills the lists directly, calls the
 * writer once, and then reads back the log and the files. The lists are shared by all the tests
 * here, so the fixture empties them before and after each one.
 */
#include "core/folders.h"
#include "liveries/scan_reports.h"
#include "tests/liveries/work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ozk::test;
using Lines = std::vector<std::string>;

class ScanReports : public WorkFolderTest {
protected:
    // The info folder is made beforehand but the errors folder is not, so tests can see whether
    // the writer creates it.
    ScanReports() {
        fs::create_directories(outputInfoFolder);
        lf_clearScanReports();
    }
    ~ScanReports() override { lf_clearScanReports(); }

    // Each line stands once in the log, in the given order.
    static void expectLogInOrder(const Lines &expected) {
        // The position moves past each line found, and the next one must start there or later. A
        // missing line leaves the position alone, so the lines after it are still checked against
        // the last one found.
        const std::string log = logFileText();
        std::size_t after = 0;
        for (const std::string &line : expected) {
            EXPECT_EQ(logCount(line), 1u) << line;
            const std::size_t at = log.find(line);
            EXPECT_TRUE(at != std::string::npos && at >= after) << line;
            after = at == std::string::npos ? after : at + line.size();
        }
    }
};

TEST_F(ScanReports, EveryListToItsFileSortedOrAsAdded) {
    // Lists with two entries are filled in reverse alphabetical order, so a sorted file differs
    // from one written as added. Code fixes and dbase corrections must keep their order; airline
    // codes, invalid and empty cfg files and skipped liveries must come out sorted. The lists with
    // one entry show nothing about order.
    invalidAirlineReport.lines = {"XYZ b", "ABC a"};
    invalidModelReport.lines = {"ZZ99"};
    codeFixReport.lines = {"Fix: second", "Fix: first"};
    invalidCfgReport.lines = {"b.cfg", "a.cfg"};
    incompleteSectionReport.lines = {"one section"};
    emptyCfgReport.lines = {"d.cfg", "c.cfg"};
    dbaseCorrectionReport = {"z correction", "y correction"};
    priorityReport = {"KLM B738 \"b\"", "KLM B738 \"a\""};
    lf_writeScanReports();

    // The wording is exact: the model line turns singular for a count of 1, but the sections line
    // keeps its plural.
    expectLogInOrder({"\r\nErrors:\r\n", "2 invalid airline codes, see output/errors/InvalidAirlineCodes.txt",
                      "1 invalid model code, see output/errors/InvalidAircraftCodes.txt",
                      "2 code fixes, see output/errors/Fixes.txt",
                      "2 invalid aircraft.cfg files, see output/errors/InvalidAircraftCfgFiles.txt",
                      "1 incomplete [fltsim.x] sections, see output/errors/IncompleFltsimSections.txt",
                      "\r\nInformation:\r\n",
                      "2 empty aircraft.cfg files, see output/info/AircraftCfgWithNoFltsimSection.txt",
                      "2 liveries updated with real live data from dbase, see output/info/AirlineModelConversions.txt",
                      "2 liveries skipped on priority, see output/info/LiveriesSkippedOnPriority.txt"});
    EXPECT_EQ(fileLines(invalidAirlineCodesReportPath), (Lines{"ABC a", "XYZ b"}));
    EXPECT_EQ(fileLines(invalidAircraftCodesReportPath), Lines{"ZZ99"});
    EXPECT_EQ(fileLines(fixesReportPath), (Lines{"Fix: second", "Fix: first"}));
    EXPECT_EQ(fileLines(invalidAircraftCfgReportPath), (Lines{"a.cfg", "b.cfg"}));
    EXPECT_EQ(fileLines(incompleteFltsimReportPath), Lines{"one section"});
    EXPECT_EQ(fileLines(noFltsimSectionReportPath), (Lines{"c.cfg", "d.cfg"}));
    EXPECT_EQ(fileLines(airlineModelConversionsReportPath), (Lines{"z correction", "y correction"}));
    EXPECT_EQ(fileLines(liveriesSkippedReportPath), (Lines{"KLM B738 \"a\"", "KLM B738 \"b\""}));

    // Six lists are report objects and two are plain lists, so they are checked in two ways. A new
    // list needs a check here, or entries left from one scan could turn up in the next without a
    // test noticing.
    lf_clearScanReports();
    for (ozk::ScanReport *report : {&emptyCfgReport, &invalidCfgReport, &incompleteSectionReport, &invalidAirlineReport,
                                    &invalidModelReport, &codeFixReport}) {
        EXPECT_TRUE(report->lines.empty());
    }
    EXPECT_TRUE(dbaseCorrectionReport.empty());
    EXPECT_TRUE(priorityReport.empty());
}

// Empty lists produce no files and no errors folder. The information heading is logged all the
// same, while the errors heading gives way to "No errors".
TEST_F(ScanReports, NothingToReport) {
    lf_writeScanReports();
    expectLogInOrder({"\r\nNo errors\r\n", "\r\nInformation:\r\n"});
    EXPECT_FALSE(fs::exists(outputErrorsFolder));
    EXPECT_TRUE(fs::is_empty(outputInfoFolder));
}

TEST_F(ScanReports, AFileThatCannotBeOpenedStillHasItsSummaryLine) {
    fs::create_directories(fixesReportPath); // a folder where the file should go
    // The folder in the way makes opening the fixes file fail. That must cost neither its summary
    // line nor the report that follows, so a second list is filled as well.
    codeFixReport.lines = {"Fix: one"};
    invalidCfgReport.lines = {"a.cfg"};
    lf_writeScanReports();
    EXPECT_EQ(logCount("1 code fixes, see output/errors/Fixes.txt"), 1u);
    EXPECT_EQ(fileLines(invalidAircraftCfgReportPath), Lines{"a.cfg"});
}

TEST_F(ScanReports, AFailureEndsTheWritingSilently) {
    fs::create_directories(outputFolder);
    // The relative target is resolved from the link's own folder, so following it never ends and
    // asking whether the folder exists is an error, not a plain no. The errors heading is logged
    // before that point; the airline summary and the whole information part come after it and are
    // lost, but no exception reaches the caller.
    fs::create_directory_symlink("errors", outputErrorsFolder); // a link to itself: it cannot be tested
    invalidAirlineReport.lines = {"XYZ"};
    emptyCfgReport.lines = {"a.cfg"};
    EXPECT_NO_THROW(lf_writeScanReports());
    EXPECT_EQ(logCount("\r\nErrors:\r\n"), 1u);
    EXPECT_EQ(logCount("invalid airline code"), 0u);
    EXPECT_EQ(logCount("Information:"), 0u);
    EXPECT_FALSE(fs::exists(noFltsimSectionReportPath));
}

// The livery list stays too: a rescan replaces it only once it has a new one.
TEST_F(ScanReports, PreviousOutputRemovedButTheThreeThatStay) {
    // Each path is first given a file, since a check for absence would prove nothing about a file
    // that was never there.
    const fs::path removed[] = {airlineDataReportPath,    noFltsimSectionReportPath,     liveriesSkippedReportPath,
                                inlineRegcodesReportPath, invalidAirlineCodesReportPath, invalidAircraftCodesReportPath,
                                fixesReportPath,          invalidAircraftCfgReportPath,  incompleteFltsimReportPath};
    for (const fs::path &path : removed) {
        writeFileText(path, "old");
    }
    // The offline regcode report can stay because the regcode processing removes it itself when
    // there are no regcode files.
    const fs::path kept[] = {airlineModelConversionsReportPath, offlineRegcodesReportPath, liveriesScannedPath};
    for (const fs::path &path : kept) {
        writeFileText(path, "kept");
    }
    lf_removePreviousScanOutput();
    for (const fs::path &path : removed) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    // The errors folder must disappear too, not just the reports in it.
    EXPECT_FALSE(fs::exists(outputErrorsFolder));
    for (const fs::path &path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_EQ(logCount("problems with removing previous files"), 0u);
}

} // namespace

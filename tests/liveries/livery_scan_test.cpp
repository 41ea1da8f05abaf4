/*
 * Runs livery scans over small aircraft folders written under D: and checks what comes out: the
 * index, the report files, the log lines and the lists kept in memory. Most tests write their
 * packages with aircraftIn, pass a folder list to gf_scanLiveries and compare liveryIndex through
 * indexed(); others call one step of the scan directly, such as lf_searchLiveryFolder or
 * lf_updateLiveryFromDbase. The settings, reports, scannedLiveries and liveryIndex are globals, so
 * a test that adds state has to put it back or rely on the fixture to do so. Within a test the
 * order of calls matters, because a later scan starts from the files the earlier one left.
 */
#include "core/errors.h"
#include "core/settings.h"
#include "liveries/livery_index.h"
#include "liveries/livery_scan.h"
#include "liveries/regcodes.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "tests/liveries/scan_fixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ozk;
using namespace ozk::test;
using Lines = std::vector<std::string>;

class LiveryScan : public ScanTest {
protected:
    // Both output folders are there before a test starts, so a test can plant old reports in them,
    // and a parameters file left behind cannot influence the settings.
    LiveryScan() {
        fs::create_directories(outputInfoFolder);
        fs::create_directories(outputErrorsFolder);
        fs::create_directories(userDataFolder);
        fs::remove(parametersFilePath);
    }
    ~LiveryScan() override {
        // These settings are globals that outlive the fixture. Setting them back to true keeps a
        // change made in one test out of the next.
        for (BoolBoxParam *box : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT}) {
            box->set(true);
        }
        // The removal comes after the set calls, so a parameters file written up to this point
        // does not stay behind.
        fs::remove(parametersFilePath);
    }

    // Takes the folder relative to D:. Liveries passed together become consecutive [fltsim.x]
    // sections of one aircraft.cfg, so the second livery of a call is the one a report names as
    // [fltsim.1].
    static void aircraftIn(const std::string &folder, const std::string &type, std::vector<FltsimLivery> liveries) {
        writeAircraft(onD(folder), FixtureAircraft{type, std::move(liveries)});
    }
    // Every indexed livery as "airline type title", ascending.
    static Lines indexed() {
        Lines result;
        for (const auto &[airline, types] : liveryIndex) {
            for (const auto &[type, liveries] : types) {
                for (const IndexedLivery &livery : liveries) {
                    // A cargo livery gets the suffix " cargo", which makes the flag part of every
                    // comparison of these lines: "FDX B77L FedEx 777F cargo" differs from the same
                    // livery indexed as a passenger one.
                    result.push_back(
                        fmt::format("{} {} {}{}", airline, type, livery.title, livery.cargo ? " cargo" : ""));
                }
            }
        }
        // Sorting makes the result independent of the order in which the index holds its airlines,
        // types and liveries.
        std::sort(result.begin(), result.end());
        return result;
    }
    // The working lists of a scan have to be empty again however it ended: normally, with error 53
    // or by a stop request. Lines left here would turn up in the reports of the next scan. The
    // index is not checked, since it is the result that stays.
    static void expectNoListsLeft() {
        for (ScanReport *report : {&emptyCfgReport, &invalidCfgReport, &incompleteSectionReport, &invalidAirlineReport,
                                   &invalidModelReport, &codeFixReport}) {
            EXPECT_TRUE(report->lines.empty());
        }
        EXPECT_TRUE(scannedTitles.empty());
        EXPECT_TRUE(dbaseCorrectionReport.empty());
        EXPECT_TRUE(priorityReport.empty());
        EXPECT_TRUE(dontUseTitles.empty());
        EXPECT_TRUE(scannedLiveries.empty());
    }
};

TEST_F(LiveryScan, RescanThenReadGiveTheSameIndex) {
    // Section 0 is valid. Section 1 is indexed under KLM although its other code, QQQ, is reported
    // as invalid. Section 2 is dropped because its title is listed with an empty reg in the
    // regcodes file written further down.
    aircraftIn("AI\\One\\KLM", "B738",
               {{"KLM B738", "KLM", "GATE", "PH-BXA"}, {"Also KLM", "QQQ,KLM"}, {"Dont use this livery", "KLM"}});
    aircraftIn("AI\\One\\Fixed", "B73G", {{"Lufthansa B738", "DLH"}});
    // Written as a passenger livery on purpose: its registration is in the sample data base as
    // cargo, so the scan has to change the flag and report the change.
    aircraftIn("AI\\One\\FedEx", "B77L", {{"FedEx 777F", "FDX", "GATE", "N123FE"}});
    // A title can be used once, whatever the airline. The KLM section comes first and keeps it;
    // the DLH section is reported.
    aircraftIn("AI\\One\\Dup", "B738", {{"Twice", "KLM"}, {"Twice", "DLH"}});
    aircraftIn("AI\\One\\Unknown", "ZZ99", {{"Unknown type", "KLM"}});
    writeCfgLines(onD("AI\\One\\Empty\\aircraft.cfg"), {"[General]", "atc_model=B738"});
    // The numbering starts at 1 instead of 0, which rejects the file as a whole, not just this
    // section.
    writeCfgLines(onD("AI\\One\\Bad\\aircraft.cfg"), {"[General]", "atc_model=B738", "[fltsim.1]", "title=x"});
    // First the files of a default section, then a configuration that names a texture folder which
    // was not written. The missing texture is therefore the one thing reported for this folder.
    writeSectionFiles(onD("AI\\One\\Broken"), FltsimLivery{});
    writeCfgLines(onD("AI\\One\\Broken\\aircraft.cfg"),
                  {"[General]", "atc_model=B738", "[fltsim.0]", "title=Broken", "sim=sim", "texture=missing"});
    aircraftIn("AI\\Two\\EZY", "A319", {{"EasyJet A319", "EZY"}});
    writeFileText(onD("AI\\file.txt"), "");
    writeFileText(aigRegcodesPath, "<AIG-regcodes><livery title=\"Dont use this livery\" reg=\"\"/></AIG-regcodes>");
    writeFileText(liveriesScannedPath, "an old list");

    // The second entry does not exist and the fourth is a file. Both are logged and skipped, and
    // the folder between them is still searched.
    std::vector<std::string> folders{"D:\\AI\\One", "D:\\AI\\Missing", "D:\\AI\\Two", "D:\\AI\\file.txt"};
    // The first flag asks for a rescan instead of reading the saved list; the third one, off here,
    // applies the priority of folders.
    EXPECT_TRUE(gf_scanLiveries(true, false, false, folders));

    // B73G was replaced by B738 before indexing, so the Lufthansa livery appears under B738.
    const Lines expected{"DLH B738 Lufthansa B738", "EZY A319 EasyJet A319", "FDX B77L FedEx 777F cargo",
                         "KLM B738 Also KLM",       "KLM B738 KLM B738",     "KLM B738 Twice"};
    EXPECT_EQ(indexed(), expected);
    EXPECT_EQ(gui.liveryCount.load(), 6);
    expectNoListsLeft();
    // Folder One counts 5: KLM B738, Also KLM, Lufthansa B738, FedEx 777F and the first Twice.
    // With EasyJet from folder Two that makes 6 in total. The unwanted livery is left out before
    // the counting, otherwise folder One would give 6.
    for (const char *line :
         {"D:\\AI\\Missing does not exist, skipped!", "D:\\AI\\file.txt is not a folder name, skipped!",
          "5 liveries found in D:\\AI\\One", "1 liverie found in D:\\AI\\Two", "6 in total",
          "\r\nErrors:", "1 invalid airline code, see output/errors/InvalidAirlineCodes.txt",
          "1 invalid model code, see output/errors/InvalidAircraftCodes.txt",
          "1 code fixes, see output/errors/Fixes.txt",
          "1 invalid aircraft.cfg files, see output/errors/InvalidAircraftCfgFiles.txt",
          "2 incomplete [fltsim.x] sections, see output/errors/IncompleFltsimSections.txt",
          "\r\nInformation:", "1 empty aircraft.cfg files, see output/info/AircraftCfgWithNoFltsimSection.txt",
          "1 liveries updated with real live data from dbase, see output/info/AirlineModelConversions.txt",
          "6 liveries in output/LiveriesScanned.xml"}) {
        EXPECT_EQ(logCount(line), 1u) << line;
    }
    EXPECT_EQ(fileLines(invalidAirlineCodesReportPath),
              Lines{"QQQ          in D:\\AI\\One\\KLM\\aircraft.cfg [fltsim.1]"});
    EXPECT_EQ(fileLines(invalidAircraftCodesReportPath),
              Lines{"ZZ99             in D:\\AI\\One\\Unknown\\aircraft.cfg"});
    EXPECT_EQ(fileLines(fixesReportPath),
              Lines{"Fix: B73G found in D:\\AI\\One\\Fixed\\aircraft.cfg changed into B738"});
    EXPECT_EQ(fileLines(invalidAircraftCfgReportPath),
              Lines{"D:\\AI\\One\\Bad\\aircraft.cfg contains non-consecutive [fltsim.x] numbers at .x=1"});
    // A missing texture and a repeated title go to the same report, which explains the count of 2
    // in the log.
    EXPECT_EQ(fileLines(incompleteFltsimReportPath),
              (Lines{"D:\\AI\\One\\Broken\\texture.missing [fltsim.0] does not exist",
                     "D:\\AI\\One\\Dup [fltsim.1] title \"Twice\" already exists"}));
    EXPECT_EQ(fileLines(noFltsimSectionReportPath), Lines{"D:\\AI\\One\\Empty\\aircraft.cfg"});
    // The title is padded to 80 columns so that the registrations line up.
    EXPECT_EQ(fileLines(airlineModelConversionsReportPath),
              Lines{fmt::format("{:80} N123FE cargo false => true", "FedEx 777F")});

    // The next start reads the saved list: the same index, and the reports stay as they are.
    EXPECT_TRUE(gf_scanLiveries(false, false, false, folders));
    EXPECT_EQ(indexed(), expected);
    EXPECT_EQ(logCount("No scan done, 6 liveries read from output/LiveriesScanned.xml"), 1u);
    EXPECT_TRUE(fs::exists(fixesReportPath));
    EXPECT_TRUE(scannedLiveries.empty());
}

TEST_F(LiveryScan, PreviousOutputRemoved) {
    aircraftIn("AI\\Two\\EZY", "A319", {{"EasyJet A319", "EZY"}});
    std::vector<std::string> folders{"D:\\AI\\Two"};
    writeFileText(fixesReportPath, "old");
    writeFileText(noFltsimSectionReportPath, "old");
    // This report is not among the files removed at the start of a rescan. It is replaced when
    // there are corrections to write, and this scan has none.
    writeFileText(airlineModelConversionsReportPath, "kept");
    gf_scanLiveries(true, false, false, folders);
    EXPECT_EQ(logCount("in total"), 0u); // one folder
    EXPECT_EQ(logCount("\r\nNo errors\r\n"), 1u);
    EXPECT_FALSE(fs::exists(outputErrorsFolder)); // it held only files of the last scan
    EXPECT_FALSE(fs::exists(noFltsimSectionReportPath));
    EXPECT_EQ(readFileText(airlineModelConversionsReportPath), "kept"); // no corrections this time

    // A file of the user's in output\errors: the folder stays, the removal stops there with its line.
    writeFileText(outputErrorsFolder / "mine.txt", "mine");
    writeFileText(fixesReportPath, "old");
    gf_scanLiveries(true, false, false, folders);
    // The old report is gone although the removal failed: the scan deletes its own files first and
    // then the folder, which cannot be removed while mine.txt is in it.
    EXPECT_EQ(logCount("problems with removing previous files: "), 1u);
    EXPECT_FALSE(fs::exists(fixesReportPath));
    EXPECT_TRUE(fs::exists(outputErrorsFolder / "mine.txt"));
}

// Paths whose status cannot be had (a link loop, a name too long) do not stop a rescan: a folder of the
// list is skipped as missing, an entry of my_regcodes is no file to read.
TEST_F(LiveryScan, PathsThatCannotBeTestedDoNotStopTheRescan) {
    aircraftIn("AI\\Two\\EZY", "A319", {{"EasyJet A319", "EZY"}});
    // The link target is relative to the folder of the link, so Loop points to itself and asking
    // for its status gives an error instead of "not found".
    fs::create_directory_symlink("Loop", onD("AI\\Loop"));
    writeFileText(myRegcodesFolder / "mine.txt", "Not this livery\r\n");
    fs::create_symlink("loop.txt", myRegcodesFolder / "loop.txt");
    // A name of 300 characters is longer than the 255 that common file systems accept, which is a
    // second way to make the status query fail.
    const std::vector<std::string> untestable{"D:\\AI\\Loop", "D:\\AI\\" + std::string(300, 'x')};
    std::vector<std::string> folders = untestable;
    folders.push_back("D:\\AI\\Two");
    EXPECT_TRUE(gf_scanLiveries(true, false, false, folders));
    EXPECT_EQ(indexed(), Lines{"EZY A319 EasyJet A319"});
    for (const std::string &folder : untestable) {
        EXPECT_EQ(logCount(folder + " does not exist, skipped!"), 1u) << folder;
    }
}

TEST_F(LiveryScan, NoLiveriesFoundIsError53) {
    writeFileText(liveriesScannedPath, "an old list");
    std::vector<std::string> none;
    try {
        gf_scanLiveries(true, true, false, none); // an automatic scan that finds no package
        // ADD_FAILURE does not leave the test, unlike FAIL, so the checks below the catch block
        // run even when no error was thrown.
        ADD_FAILURE() << "no error";
    } catch (const UserErrorException &e) {
        EXPECT_STREQ(e.what(), "53: no liveries found");
    }
    EXPECT_EQ(gui.liveryCount.load(), 0);
    EXPECT_EQ(readFileText(liveriesScannedPath), "an old list"); // only a new list replaces it
    // The lists have to be cleared on the way out of the exception too.
    expectNoListsLeft();
}

TEST_F(LiveryScan, FolderPrioritiesAndCountLines) {
    // The context carries the priority and the running total from one folder to the next, so the
    // calls below build on each other.
    LiverySearchContext context;
    // An empty name is ignored and uses up no priority.
    lf_searchLiveryFolder(context, "");
    EXPECT_EQ(context.priority, 0);
    fs::create_directories(onD("AI\\Empty"));
    // A folder that exists takes a priority even when it holds no livery: this one gets 1, which
    // is why P0 below starts at 2.
    lf_searchLiveryFolder(context, "D:\\AI\\Empty");
    EXPECT_EQ(logCount("No liveries found in D:\\AI\\Empty"), 1u);
    std::vector<std::int32_t> priorities;
    for (int i = 0; i < 12; ++i) {
        const std::string folder = "AI\\P" + std::to_string(i);
        // Titles must differ between folders, or they would be rejected as duplicates. Two
        // liveries in each of 12 folders give the total of 24.
        aircraftIn(folder, "B738", {{"Livery " + std::to_string(i), "KLM"}, {"Second " + std::to_string(i), "KLM"}});
        lf_searchLiveryFolder(context, "D:\\" + folder);
        lf_searchLiveryFolder(context, "D:\\AI\\Missing");
        lf_searchLiveryFolder(context, "");
        priorities.push_back(context.priority);
    }
    // P0 gets 2 and P8 gets 10, where the priority stops rising, so P9 to P11 share 10. The
    // missing folder and the empty name searched in between add nothing.
    EXPECT_EQ(priorities, (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10}));
    EXPECT_EQ(scannedLiveries.back().priority, 10);
    EXPECT_EQ(scannedLiveries.front().priority, 2);
    EXPECT_EQ(context.total, 24);
    EXPECT_EQ(logCount("2 liveries found in D:\\AI\\P0"), 1u);
    lf_searchLiveryFolder(context, "D:\\AI\\Empty");
    // The same empty folder now gives a line with "0" instead of "No", as the context already
    // holds 24 liveries.
    EXPECT_EQ(logCount("0 liveries found in D:\\AI\\Empty"), 1u);
}

TEST_F(LiveryScan, EarlierFolderHidesTheSameAirlineAndType) {
    aircraftIn("AI\\First", "B738", {{"KLM first", "KLM"}, {"KLM first b", "KLM"}});
    // Priority works on the pair of airline and type. KLM B738 is hidden by the first folder,
    // while DLH B738 and KLM B77W, which the first folder lacks, stay. Two liveries of one pair
    // inside the same folder do not hide each other.
    aircraftIn("AI\\Second\\B738", "B738", {{"KLM second", "KLM"}, {"DLH second", "DLH"}});
    aircraftIn("AI\\Second\\B77W", "B77W", {{"KLM triple seven", "KLM"}});
    std::vector<std::string> folders{"D:\\AI\\First", "D:\\AI\\Second"};
    gf_scanLiveries(true, false, true, folders);
    EXPECT_EQ(indexed(), (Lines{"DLH B738 DLH second", "KLM B738 KLM first", "KLM B738 KLM first b",
                                "KLM B77W KLM triple seven"}));
    EXPECT_EQ(logCount("1 liverie skipped on priority, see output/info/LiveriesSkippedOnPriority.txt"), 1u);
    EXPECT_EQ(fileLines(liveriesSkippedReportPath), Lines{"KLM B738 \"KLM second\""});
}

TEST_F(LiveryScan, CorrectionsFromTheDataBase) {
    DbaseTables tables = sampleDbase();
    // An entry with an airline but an empty type, needed by the last case. It has to be added
    // before the tables are written and read.
    tables.registrations.push_back({"D-ENOT", "DLH", "", "", false});
    writeDbase(tables, dbaseXmlPath);
    gf_readDbase();
    // Longer than the 80 columns of the title field: the report is expected to keep it whole,
    // followed by a single space.
    const std::string longTitle(100, 'T');
    struct Case {
        LiveryData livery;
        LiveryData corrected;
        Lines lines;
    };
    // Without a registration, or with one the data base does not know, nothing changes. G-KLMA
    // changes both airline and type, which gives two lines, the airline first.
    const Case cases[] = {
        {{"DLH", "A320", "no id", ""}, {"DLH", "A320", "no id", ""}, {}},
        {{"KLM", "B738", "unknown id", "PH-XXX"}, {"KLM", "B738", "unknown id", "PH-XXX"}, {}},
        {{"DLH", "B738", longTitle, "G-KLMA"}, // the operator's code before the airline's
         {"CFE", "E190", longTitle, "G-KLMA"},
         {longTitle + " G-KLMA airl DLH => CFE", longTitle + " G-KLMA model B738 => E190"}},
        {{"FDX", "B77L", "FedEx", "N123FE"},
         {"FDX", "B77L", "FedEx", "N123FE", 0, true},
         {fmt::format("{:80} N123FE cargo false => true", "FedEx")}},
        // The data base knows no airline, or no type: the livery's own stays.
        {{"ZZZ", "C172", "generic", "D-EFGH"}, {"ZZZ", "C172", "generic", "D-EFGH"}, {}},
        {{"DLH", "A320", "no type", "D-ENOT"}, {"DLH", "A320", "no type", "D-ENOT"}, {}},
    };
    for (const Case &c : cases) {
        // The report grows with every call, so it is emptied to hold the lines of this case alone.
        dbaseCorrectionReport.clear();
        // The update changes the livery in place, hence the copy.
        LiveryData livery = c.livery;
        lf_updateLiveryFromDbase(livery);
        EXPECT_EQ(livery.airline, c.corrected.airline) << c.livery.title;
        EXPECT_EQ(livery.type, c.corrected.type) << c.livery.title;
        EXPECT_EQ(livery.cargo, c.corrected.cargo) << c.livery.title;
        EXPECT_EQ(dbaseCorrectionReport, c.lines) << c.livery.title;
    }
}

TEST_F(LiveryScan, DuplicatesRemovedWhateverTheirPriority) {
    // The first two entries differ in priority alone and count as one livery; the first of them is
    // kept. The last two differ in the cargo flag and both stay, so 4 entries become 3.
    scannedLiveries = {{"KLM", "B738", "a", "", 1, false},
                       {"KLM", "B738", "a", "", 3, false},
                       {"KLM", "B738", "b", "", 1, false},
                       {"KLM", "B738", "b", "", 1, true}};
    EXPECT_EQ(lf_removeDuplicateLiveries(), 1);
    ASSERT_EQ(scannedLiveries.size(), 3u);
    EXPECT_EQ(scannedLiveries[0].priority, 1);
    EXPECT_TRUE(scannedLiveries[2].cargo);
}

TEST_F(LiveryScan, StopRequestEndsTheRescanAfterTheSearchAndKeepsTheLastList) {
    aircraftIn("AI\\Two\\EZY", "A319", {{"EasyJet A319", "EZY"}});
    std::vector<std::string> folders{"D:\\AI\\Two", "D:\\AI\\Missing"};
    gf_scanLiveries(true, false, false, folders);
    const std::string lastList = readFileText(liveriesScannedPath);
    // A livery added after the first rescan: if the stopped rescan saved or indexed anything, KLM
    // would show up.
    aircraftIn("AI\\Two\\KLM", "B738", {{"KLM B738", "KLM"}});
    exitInProgress = true;
    const bool result = gf_scanLiveries(true, false, false, folders);
    // Reset before the first check, because the flag is global and would stop the later scans as
    // well.
    exitInProgress = false;
    EXPECT_FALSE(result) << "no list of its own: the next start scans again";
    // One line from each rescan: the stopped one still goes through the folder list, although it
    // does not search the folders.
    EXPECT_EQ(logCount("D:\\AI\\Missing does not exist, skipped!"), 2u);
    EXPECT_EQ(logCount("found in D:\\AI\\Two"), 1u) << "the stopped rescan searched nothing";
    EXPECT_EQ(logCount("No errors"), 1u);
    EXPECT_EQ(readFileText(liveriesScannedPath), lastList);
    expectNoListsLeft();
    // The next start that reads the list gets the last rescan's liveries.
    gf_scanLiveries(false, false, false, folders);
    EXPECT_EQ(indexed(), Lines{"EZY A319 EasyJet A319"});
}

} // namespace

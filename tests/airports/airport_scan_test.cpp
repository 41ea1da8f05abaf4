// The add-on airport scan over a scenery tree in a temporary Wine prefix: the folder and file filters,
// the task limit, a stop by the user, the report file and the off-line learning passes.
#include "airports/scan/airport_scan.h"

#include "airports/park_state.h"
#include "platform/paths.h"
#include "run_state/gui_state.h"
#include "tests/airports/scan_fixture.h"
#include "tests/support/close_during_scan.h"
#include "tests/support/locked_folder.h"
#include "tests/support/parking_builder.h"

#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace ozk::test;

// Builds a file with one airport and one parking list. The stands are numbered from 1 and lie
// 0.0001 degrees of latitude apart, so three stands get 50.0001, 50.0002 and 50.0003 and no two
// share a position.
BglFileTable airportFile(const std::string &icao, int stands = 1) {
    BglParkingList list;
    for (int i = 1; i <= stands; ++i) {
        BglParkingRow row;
        row.number = static_cast<unsigned>(i);
        row.lat = 50.0 + 0.0001 * i;
        list.rows.push_back(row);
    }
    BglAirport a;
    a.ident = icao;
    a.subrecords = {list};
    return {56, {BglSection{3, 0, {a}}}};
}

// The tests name folders as Windows paths, since the scan takes them that way, and local() turns
// them into real paths for writing the files. An airport counts as found when its XML file stands
// in myThirdpartyFolder. install() is a separate call, so that a test can also run without setting
// an install path.
class AirportScan : public ScanFolder {
protected:
    static fs::path local(const std::string &windowsPath) { return paths::localPath(windowsPath); }
    static void bgl(const std::string &windowsPath, const BglFileTable &table) {
        writeBglFile(local(windowsPath), table);
    }
    static bool generated(const std::string &icao) { return fs::exists(myThirdpartyFolder / (icao + ".xml")); }
    static bool logHas(const std::string &text) { return logFileText().find(text) != std::string::npos; }
    static void install() {
        SIM_INSTALL_PATH.set("C:\\P3D v5");
        stockAirportsFolder = "C:\\P3D v5\\Scenery";
    }
};

// The pattern that passes is a four-letter name with the extension in either case; a longer name,
// a shorter one and another extension fall out. LFPG.xml fits by name but is a folder, so it must
// be missing too. The names go into a set because the order of a folder listing is not fixed.
TEST_F(AirportScan, ListXmlFilesGivesTheParkingFilesAsNamed) {
    for (const char *name : {"EGLL.xml", "EHAM.XML", "EGLL_old.xml", "notes.txt", "ABC.xml"})
        writeFileText(myOrbxFolder / name, "x");
    fs::create_directories(myOrbxFolder / "LFPG.xml");
    std::set<fs::path> files;
    for (const fs::path &file : gf_listXmlFiles(myOrbxFolder))
        files.insert(file.filename());
    EXPECT_EQ(files, (std::set<fs::path>{"EGLL.xml", "EHAM.XML"}));
    EXPECT_THROW(gf_listXmlFiles("missing"), fs::filesystem_error);
}

TEST_F(AirportScan, WholeScanOfATree) {
    install();
    // Three rows are written but nine declared, so decoding this file has to fail, and the scan
    // has to go on with the others.
    BglFileTable broken = airportFile("KJFK", 3);
    std::get<BglParkingList>(broken.sections[0].airports[0].subrecords[0]).declaredCount = 9;
    // The files differ in one trait each. EHAM is the plain case. EGLL lies in "statics" and is
    // left out, while LFPG in "Statics" is kept, so that folder filter minds the case. EDDF falls
    // to its heliports folder and LOWW to the spelling ".Bgl". EGKK lies below the stock scenery
    // folder, while EGCC is inside the simulator's folder but outside the stock one and is kept.
    bgl("C:\\Addons\\Pack\\scenery\\AP_EHAM.bgl", airportFile("EHAM"));
    bgl("C:\\Addons\\Pack\\scenery\\statics\\AP_EGLL.bgl", airportFile("EGLL"));
    bgl("C:\\Addons\\Pack\\Statics\\AP_LFPG.bgl", airportFile("LFPG"));
    bgl("C:\\Addons\\Pack_heliports\\AP_EDDF.bgl", airportFile("EDDF"));
    bgl("C:\\Addons\\Pack\\scenery\\AP_LOWW.Bgl", airportFile("LOWW"));
    bgl("C:\\Addons\\Pack\\scenery\\objects.bgl", {56, {BglSection{2, 0, {}, 64}}});
    bgl("C:\\Addons\\Pack\\scenery\\broken.bgl", broken);
    bgl("C:\\P3D v5\\Scenery\\World\\scenery\\AP_EGKK.bgl", airportFile("EGKK"));
    bgl("C:\\P3D v5\\Addon\\AP_EGCC.bgl", airportFile("EGCC"));
    writeFileText(local("C:\\Addons\\readme.txt"), "x");
    // The relative target "Loop" names the link itself, so following it never ends.
    fs::create_directory_symlink("Loop", local("C:\\Loop")); // a folder whose status cannot be had
    // 303 characters, with one folder name of 300, which is longer than the usual file systems
    // allow; asking for its status gives an error rather than a plain "not found".
    const std::string longName = "C:\\" + std::string(300, 'x');

    std::vector<std::string> folders{"C:\\Addons",  "",         "C:\\P3D v5\\", "C:\\P3D v5\\Scenery\\World",
                                     "C:\\Missing", "C:\\Loop", longName,       "C:\\Addons\\readme.txt"};
    EXPECT_TRUE(gf_scanAddonAirports(false, folders));

    for (const char *icao : {"EHAM", "LFPG", "EGCC"})
        EXPECT_TRUE(generated(icao)) << icao;
    for (const char *icao : {"EGLL", "EDDF", "LOWW", "EGKK", "KJFK"})
        EXPECT_FALSE(generated(icao)) << icao;
    // One for each airport generated above: EHAM, LFPG and EGCC.
    EXPECT_EQ(scanLinkedCount, 3);
    // The parking file keeps the Windows path of its BGL file, not the local one that the test
    // wrote to.
    EXPECT_EQ(parameter(parkingFile(myThirdpartyFolder / "EHAM.xml"), "BGLpath"),
              "C:\\Addons\\Pack\\scenery\\AP_EHAM.bgl");
    EXPECT_EQ(parameter(parkingFile(myThirdpartyFolder / "EGCC.xml"), "BGLpath"), "C:\\P3D v5\\Addon\\AP_EGCC.bgl");

    const std::string reportText = readFileText(airportsScanLogPath);
    EXPECT_NE(reportText.find("Scanning for addon airports in C:\\Addons\r\n"), std::string::npos);
    EXPECT_NE(reportText.find("Scanning for addon airports in C:\\P3D v5\\\r\n"), std::string::npos);
    // A stock folder named in the list itself is passed over without even a heading in the report.
    EXPECT_EQ(reportText.find("in C:\\P3D v5\\Scenery\\World"), std::string::npos);
    EXPECT_NE(reportText.find("Generated EHAM.xml: 1 position\r\n"), std::string::npos);
    EXPECT_NE(reportText.find("===> !? Exception in lf_toParkingPositions: C:\\Addons\\Pack\\scenery\\broken.bgl"),
              std::string::npos);
    EXPECT_NE(reportText.find("aborted, futs"), std::string::npos);
    EXPECT_NE(reportText.find("invalid vector subscript"), std::string::npos);
    EXPECT_TRUE(report().empty());

    // A path whose status fails is logged in the same words as one that is absent.
    for (const std::string &missing : {std::string("C:\\Missing"), std::string("C:\\Loop"), longName})
        EXPECT_TRUE(logHas(missing + " does not exist, skipped!")) << missing;
    EXPECT_TRUE(logHas("C:\\Addons\\readme.txt is not a folder name, skipped!"));
    EXPECT_TRUE(logHas(airportsScanLogPath.string() + " written"));
    EXPECT_TRUE(logHas("Airports scan successful"));
    waitForNoTasks();

    // A second scan that finds nothing reports no success, and replaces the report (and what a crash
    // during an earlier write of it left).
    const fs::path leftOver = airportsScanLogPath.string() + ".9.tmp";
    writeFileText(leftOver, "Scanning for");
    std::vector<std::string> none;
    EXPECT_FALSE(gf_scanAddonAirports(false, none));
    EXPECT_FALSE(fs::exists(leftOver));
    const std::string log = logFileText();
    // The first and the last place are the same when the line occurs once. The first scan wrote
    // it, as checked above, so the second has added none.
    EXPECT_EQ(log.find("Airports scan successful"), log.rfind("Airports scan successful"));
    EXPECT_EQ(readFileText(airportsScanLogPath), "");
}

// A subfolder that cannot be listed is left out with its report line, and the walk goes on after it.
TEST_F(AirportScan, SubfolderThatCannotBeListedCostsOnlyItself) {
    // The order in which a folder is listed is not fixed, so four neighbours are checked: wherever
    // Locked comes in the walk, the ones after it must still be found.
    const std::string kept[] = {"EHAM", "EGLL", "LFPG", "LOWW"};
    for (const std::string &icao : kept)
        bgl("C:\\Tree\\" + icao + "\\AP_" + icao + ".bgl", airportFile(icao));
    bgl("C:\\Tree\\Locked\\AP_LOCK.bgl", airportFile("LOCK"));
    {
        // The block ends the life of the lock before the results are checked.
        const LockedFolder locked(local("C:\\Tree\\Locked"));
        std::vector<std::string> folders{"C:\\Tree"};
        EXPECT_TRUE(gf_scanAddonAirports(false, folders));
    }
    for (const std::string &icao : kept)
        EXPECT_TRUE(generated(icao)) << icao;
    EXPECT_FALSE(generated("LOCK"));
    EXPECT_NE(readFileText(airportsScanLogPath)
                  .find("===>  airports search in folder C:\\Tree\\Locked aborted because of iterator problem: "),
              std::string::npos);
}

// The folders take their turns in list order, each found ahead while the one before it decodes its files:
// a folder's status message and report lines come after every line of the folder before it.
TEST_F(AirportScan, FoldersTakeTheirTurnsInListOrder) {
    BglAirport edge;
    edge.ident = "EDGE";
    edge.subrecords = {BglName{"Edge", 50}}; // its name reaches past the end: a log line of its task
    bgl("C:\\First\\AP_EHAM.bgl", airportFile("EHAM"));
    bgl("C:\\First\\AP_EDGE.bgl", {56, {BglSection{3, 0, {edge}}}});
    bgl("C:\\Second\\AP_EGLL.bgl", airportFile("EGLL"));
    bgl("C:\\Second\\Locked\\AP_LOCK.bgl", airportFile("LOCK"));
    {
        const LockedFolder locked(local("C:\\Second\\Locked"));
        // The missing folder stands between the two real ones, so its log line shows whether the
        // scan waited for the tasks of C:\First before moving on.
        std::vector<std::string> folders{"C:\\First", "C:\\Missing", "C:\\Second"};
        EXPECT_TRUE(gf_scanAddonAirports(false, folders));
    }
    // Gives the offset of a part in the text. A part that is not found gives npos, the largest
    // value, which would pass as the right side of EXPECT_LT; the check inside makes the test fail
    // all the same.
    const auto place = [](const std::string &text, const std::string &part) {
        const std::size_t at = text.find(part);
        EXPECT_NE(at, std::string::npos) << part;
        return at;
    };
    const std::string lines = readFileText(airportsScanLogPath);
    const std::size_t second = place(lines, "Scanning for addon airports in C:\\Second\r\n");
    EXPECT_LT(place(lines, "Generated EHAM.xml"), second);
    EXPECT_LT(second, place(lines, "C:\\Second\\Locked aborted because of iterator problem"));
    EXPECT_LT(second, place(lines, "Generated EGLL.xml"));
    const std::string log = logFileText();
    // The left line comes from a decoding task, the right one from the walk over the list, so this
    // compares the two across threads.
    EXPECT_LT(place(log, "lf_decodeAirportNAMEEXCEPTION"), place(log, "C:\\Missing does not exist, skipped!"));
}

// The path "C:\My Scenery" contains the text "Scenery", so matching stockAirportsFolder by itself
// would drop EHAM as stock. With no install path set, the folder must be scanned.
TEST_F(AirportScan, WithoutInstallPathNoFolderIsStock) {
    stockAirportsFolder = "Scenery";
    bgl("C:\\My Scenery\\AP_EHAM.bgl", airportFile("EHAM"));
    std::vector<std::string> folders{"C:\\My Scenery"};
    EXPECT_TRUE(gf_scanAddonAirports(false, folders));
    EXPECT_TRUE(generated("EHAM"));
}

TEST_F(AirportScan, AtMostTheTaskLimitRunsAtOnce) {
    constexpr int files = 24;
    // Each file has its own airport, K100 to K123, so no result overwrites another. The 500 stands
    // make a task long enough to be seen beside others.
    for (int i = 0; i < files; ++i)
        bgl("C:\\Many\\AP" + std::to_string(i) + ".bgl", airportFile("K" + std::to_string(100 + i), 500));
    maxRunningTasks = 4;
    std::atomic<bool> done{false};
    std::atomic<int> peak{0};
    // Polls the task counter without a pause while the scan runs. Only this thread writes peak, so
    // loading it and storing the maximum in two steps loses nothing.
    std::thread sampler([&] {
        while (!done)
            peak = std::max(peak.load(), runningTasks.load());
    });
    std::vector<std::string> folders{"C:\\Many"};
    EXPECT_TRUE(gf_scanAddonAirports(false, folders));
    // Set after the scan has returned, since the sampler loops until then; the join comes before
    // peak is read, so the value is final.
    done = true;
    sampler.join();
    EXPECT_LE(peak, 4);
    EXPECT_GE(peak, 2) << "the tasks run side by side";
    EXPECT_EQ(scanLinkedCount, files);
    waitForNoTasks();
}

// Five files wait, and the close comes at the first wait for a task slot. One task has started by
// then; the scan must let it finish and start no other.
TEST_F(AirportScan, UserCloseEndsTheWalkAndWaitsForItsTasks) {
    for (int i = 0; i < 5; ++i)
        bgl("C:\\Stop\\AP" + std::to_string(i) + ".bgl", airportFile("K" + std::to_string(200 + i)));
    bool result = false;
    closeAtFirstSlotWait([&] {
        std::vector<std::string> folders{"C:\\Stop"};
        result = gf_scanAddonAirports(false, folders);
    });

    // A stopped scan still reports success when it has linked an airport.
    EXPECT_TRUE(result);
    EXPECT_EQ(scanLinkedCount, 1) << "the task started before the stop ran to its end";
    // Agrees with the count: the four files not started have left nothing behind.
    EXPECT_EQ(gf_listXmlFiles(myThirdpartyFolder).size(), 1u);
}

TEST_F(AirportScan, OfflineLearningPasses) {
    // Puts a parking file for the airport into the stock archive. EHAM and EGLL get one, LFPG and
    // KJFK do not, and the cases below rest on that difference: the airports with an archive file
    // are the ones copied for learning.
    const auto learned = [](const char *icao) {
        writeParkingFile(archiveStockFolder / (std::string(icao) + ".xml"),
                         {archiveParameters("Field", "stock", 0, 0, 50, 20), {}});
    };
    learned("EHAM");
    learned("EGLL");
    // One state of the two parking folders and what a scan without folders must make of it. In the
    // first case EHAM and EGLL are both copied, which gives 2 files to learn. EHAM.xml has a .txt
    // file beside it and is removed after the copy; EGLL.XML has none and stays.
    struct Case {
        const char *name;
        std::vector<fs::path> files; // in my_ORBX or my_thirdparty
        // The exact file names expected in the learning folder, spelled as in the source; an empty
        // set means that the folder itself must be gone.
        std::set<std::string> learningFolder;
        // The part of files that the scan deletes; the rest must still be there, the .txt files
        // included.
        std::set<fs::path> removed;
        int filesToLearn;
        bool orbxLearned;
        std::vector<std::string> logLines;
    } cases[] = {
        {"ORBX copies",
         {myOrbxFolder / "EHAM.xml", myOrbxFolder / "EHAM.txt", myOrbxFolder / "EGLL.XML", myOrbxFolder / "LFPG.xml",
          myThirdpartyFolder / "KJFK.xml"},
         {"EHAM.xml", "EGLL.XML"},
         {myOrbxFolder / "EHAM.xml"},
         2,
         true,
         {"EHAM copied to " + (toBeLearnedOfflineFolder / "EHAM.xml").string(),
          "EGLL copied to " + (toBeLearnedOfflineFolder / "EGLL.XML").string(), "===> Please zip the folder",
          "All your third party airports are done, no off line learning needed."}},
        {"nothing needed",
         {myOrbxFolder / "LFPG.xml", myThirdpartyFolder / "KJFK.xml"},
         {},
         {},
         0,
         true,
         {"All your ORBX airports are done, no off line learning needed.",
          "All your third party airports are done, no off line learning needed."}},
        {"third party copies",
         {myThirdpartyFolder / "EGLL.xml", myThirdpartyFolder / "EGLL.txt"},
         {"EGLL.xml"},
         {myThirdpartyFolder / "EGLL.xml"},
         1,
         true,
         {"EGLL copied to " + (toBeLearnedOfflineFolder / "EGLL.xml").string(), "===> Please zip the folder"}},
    };
    for (const Case &c : cases) {
        fs::remove_all(myOrbxFolder);
        fs::remove_all(myThirdpartyFolder);
        fs::create_directories(myOrbxFolder);
        fs::create_directories(myThirdpartyFolder);
        // No case expects this name, so the scan has to clear out what an earlier run left, also
        // when it copies nothing.
        writeFileText(toBeLearnedOfflineFolder / "stale.xml", "x");
        for (const fs::path &file : c.files)
            writeFileText(file, "<parameters/>");
        // Reset for each case, so that a true afterwards comes from this scan and not from the
        // case before.
        allOrbxLearned = false;

        std::vector<std::string> none;
        // An empty list finds no add-on airport, hence false, yet the learning passes run all the
        // same.
        EXPECT_FALSE(gf_scanAddonAirports(false, none)) << c.name;

        std::set<std::string> copied;
        // directory_iterator throws on a folder that does not exist, which is the expected state
        // in the case that needs no learning.
        if (fs::exists(toBeLearnedOfflineFolder))
            for (const fs::directory_entry &entry : fs::directory_iterator(toBeLearnedOfflineFolder))
                copied.insert(entry.path().filename().string());
        EXPECT_EQ(copied, c.learningFolder) << c.name;
        EXPECT_EQ(fs::exists(toBeLearnedOfflineFolder), !c.learningFolder.empty()) << c.name;
        for (const fs::path &file : c.files)
            EXPECT_EQ(fs::exists(file), !c.removed.contains(file)) << c.name << " " << file;
        EXPECT_EQ(filesToLearnOffline, c.filesToLearn) << c.name;
        EXPECT_EQ(allOrbxLearned, c.orbxLearned) << c.name;
        for (const std::string &line : c.logLines)
            EXPECT_TRUE(logHas(line)) << c.name << ": " << line;
    }
    // Copying files for learning does not count as a successful scan.
    EXPECT_FALSE(logHas("Airports scan successful"));
}

} // namespace

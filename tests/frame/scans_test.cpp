// The scans of the start-up: the livery scan and the add-on airport scan on demand, the stock airports
// folder and the add-on folders that must not lie in it.
#include "tests/support/frame_fixture.h"

#include "airports/scan/stock_scenery.h"
#include "core/errors.h"
#include "frame/scans.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "platform/paths.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "tests/support/aircraft_builder.h"
#include "tests/support/bgl_builder.h"
#include "tests/support/close_during_scan.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

namespace frame_test {
namespace {

namespace fs = std::filesystem;

class ScansTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ozk::test::writeDbase(ozk::test::sampleDbase(), dbaseXmlPath);
        gf_readDbase();
        ozk::test::writeFixes(ozk::test::sampleFixes(), fixesXmlPath);
        gf_readFixes();
        fs::create_directories(outputInfoFolder);
        fs::create_directories(outputErrorsFolder);
        fs::remove_all(paths::localPath(aiFolder));
        fs::create_directories(paths::localPath(aiFolder));
        openWindow();
    }
    void TearDown() override {
        for (ozk::StrParam *folder : lfolderParams)
            folder->set("");
        for (ozk::StrParam *folder : afolderParams)
            folder->set("");
        SIM_INSTALL_PATH.set("");
        stockAirportsFolder.clear();
        for (ozk::BoolBoxParam *box : {&SCAN_LIVERIES, &LIG_AUTOMATIC, &SCAN_AIRPORTS, &AFG_AUTOMATIC})
            box->set(box->defaultValue);
        fs::remove_all(paths::localPath(aiFolder));
        FrameTest::TearDown();
    }

    static std::string userError(const std::function<void()> &step) {
        try {
            step();
        } catch (const ozk::UserErrorException &e) {
            return e.what();
        }
        return {};
    }

    const std::string aiFolder = "C:\\AI";
};

TEST_F(ScansTest, LiveryScanSwitchesItselfOffOnlyWhenItFinished) {
    LIG_AUTOMATIC.set(false);
    SCAN_LIVERIES.set(true);
    EXPECT_EQ(userError([] { lf_runLiveriesScan(true); }),
              "48: Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)");
    EXPECT_TRUE(SCAN_LIVERIES.get());

    lfolder4.set(aiFolder);
    EXPECT_NE(userError([] { lf_runLiveriesScan(true); }), "") << "a scan that finds nothing throws";
    EXPECT_TRUE(SCAN_LIVERIES.get()) << "and stays on";

    ozk::test::writeAircraft(paths::localPath(aiFolder) / "B738",
                             {"B738", {{"KLM Boeing 737-800", "KLM", "GATE", "PH-BXA"}}});
    gf_showMessage("", false);
    lf_runLiveriesScan(true);
    ui::headless::pump();
    EXPECT_FALSE(SCAN_LIVERIES.get());
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "false");
    EXPECT_FALSE(ui::isChecked(SCAN_LIVERIES.controlId));
    EXPECT_TRUE(fs::exists(liveriesScannedPath));
    const std::string log = logFileText();
    EXPECT_NE(log.find("\r\n\r\n++++++++++++++++++++++++ liveries scan manual starts "
                       "++++++++++++++++++++++++++++++++\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("-------------------------- liveries scan ends   --------------------------------\r\n\r\n"),
              std::string::npos);

    // The next start reads the saved list.
    lf_runLiveriesScan(false);
    EXPECT_NE(logFileText().find("\r\n++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++"),
              std::string::npos);
    EXPECT_EQ(gui.liveryCount, 1);
}

// A livery list that cannot be written whole (its file is a link to a folder) is not taken for saved: the
// scan stays on, so the next start scans again rather than reading a stale list or none; the run goes on
// with the liveries found.
TEST_F(ScansTest, LiveryScanWhoseListCannotBeSavedStaysOn) {
    LIG_AUTOMATIC.set(false);
    lfolder0.set(aiFolder);
    ozk::test::writeAircraft(paths::localPath(aiFolder) / "B738", {"B738", {{"KLM Boeing 737-800", "KLM"}}});
    fs::create_directories(folder_.path() / "elsewhere");
    fs::create_symlink(folder_.path() / "elsewhere", liveriesScannedPath);
    SCAN_LIVERIES.set(true);
    SCAN_LIVERIES.save();

    lf_runLiveriesScan(true);

    EXPECT_TRUE(SCAN_LIVERIES.get());
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "true");
    {
        std::lock_guard lock(gui.statusMutex);
        EXPECT_EQ(gui.error,
                  "output/LiveriesScanned.xml could not be saved, liveries are scanned again at the next start");
    }
    EXPECT_EQ(logFileText().find("liveries in output/LiveriesScanned.xml"), std::string::npos) << logFileText();
    EXPECT_EQ(gui.liveryCount, 1);
    fs::remove(liveriesScannedPath);
}

// A rescan cut short by a close leaves SCAN_LIVERIES on and the last list in place, which a start that
// reads the list still gets.
TEST_F(ScansTest, LiveryScanCutShortStaysOnAndKeepsTheLastList) {
    LIG_AUTOMATIC.set(false);
    lfolder0.set(aiFolder);
    ozk::test::writeAircraft(paths::localPath(aiFolder) / "B738", {"B738", {{"KLM Boeing 737-800", "KLM"}}});
    lf_runLiveriesScan(true);
    const std::string lastList = ozk::test::readFileText(liveriesScannedPath);

    ozk::test::writeAircraft(paths::localPath(aiFolder) / "A320", {"A320", {{"Lufthansa A320", "DLH"}}});
    SCAN_LIVERIES.set(true); // the user ticks the box again
    SCAN_LIVERIES.save();
    userClosed = true;
    lf_runLiveriesScan(true);
    userClosed = false;
    EXPECT_TRUE(SCAN_LIVERIES.get());
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "true");
    EXPECT_EQ(ozk::test::readFileText(liveriesScannedPath), lastList);
    lf_runLiveriesScan(false);
    EXPECT_EQ(gui.liveryCount, 1);
}

// A close while the airport scan waits for a task slot in its first folder: the task started before it
// writes its airport, the second folder is not scanned, and SCAN_AIRPORTS stays on for the next start.
TEST_F(ScansTest, AirportScanCutShortStaysOn) {
    const auto airport = [](const std::string &icao) {
        ozk::test::BglParkingList list;
        list.rows.push_back({});
        ozk::test::BglAirport record;
        record.ident = icao;
        record.subrecords = {list};
        return ozk::test::BglFileTable{56, {ozk::test::BglSection{3, 0, {record}}}};
    };
    ozk::test::writeBglFile(paths::localPath(aiFolder) / "First" / "AP_EHAM.bgl", airport("EHAM"));
    ozk::test::writeBglFile(paths::localPath(aiFolder) / "Second" / "AP_EGLL.bgl", airport("EGLL"));
    AFG_AUTOMATIC.set(false);
    afolder0.set(aiFolder + "\\First");
    afolder1.set(aiFolder + "\\Second");
    SCAN_AIRPORTS.set(true);
    SCAN_AIRPORTS.save();
    fs::create_directories(myOrbxFolder);

    ozk::test::closeAtFirstSlotWait(lf_runAirportsScan); // in the first folder
    userClosed = false;

    EXPECT_TRUE(fs::exists(myThirdpartyFolder / "EHAM.xml"));
    EXPECT_FALSE(fs::exists(myThirdpartyFolder / "EGLL.xml"));
    EXPECT_TRUE(SCAN_AIRPORTS.get());
    EXPECT_EQ(storedValue("SCAN_AIRPORTS"), "true");
    fs::remove_all(myOrbxFolder);
    fs::remove_all(myThirdpartyFolder);
}

TEST_F(ScansTest, ManualLiveryScanMessageNamesAPrioritizedScan) {
    const struct {
        bool prioritize;
        const char *shown;
    } cases[] = {{true, "Scanning prioritized for liveries ..."}, {false, "Scanning for liveries ..."}};
    LIG_AUTOMATIC.set(false);
    for (const auto &c : cases) {
        LIG_PRIORITIZE.set(c.prioritize);
        lfolder0.set("");
        userError([] { lf_runLiveriesScan(true); }); // no folder: the message stands
        EXPECT_EQ(message(), c.shown);
    }
    LIG_PRIORITIZE.set(false);
}

TEST_F(ScansTest, AddonFoldersInsideTheStockFolderAreRefused) {
    const struct {
        const char *installPath;
        const char *afolder2;
        std::string error;
    } cases[] = {
        {"C:\\P3D v5", "C:\\P3D v5\\Scenery\\0101",
         "42: parameter afolder2 points to stock airports instead of "
         "add-on airports!"},
        {"C:\\P3D v5", "D:\\Addon Scenery\\EHAM", ""},
        // Without an install path the stock folder is the bare "Scenery": no folder is refused for it.
        {"", "D:\\Addon Scenery\\EHAM", ""},
    };
    for (const auto &c : cases) {
        SIM_INSTALL_PATH.set(c.installPath);
        lf_checkStockAirports();
        afolder2.set(c.afolder2);
        std::vector<std::string> folders;
        EXPECT_EQ(userError([&] { folders = lf_collectAfolders(); }), c.error) << c.installPath;
        if (c.error.empty()) {
            EXPECT_EQ(folders, std::vector<std::string>{c.afolder2});
        }
    }
    SIM_INSTALL_PATH.set("C:\\Missing P3D");
    gf_clearStatusLine();
    lf_checkStockAirports();
    EXPECT_EQ(stockAirportsFolder, "C:\\Missing P3D\\Scenery");
    EXPECT_EQ(message(), "Stock airports path does not exist: C:\\Missing P3D\\Scenery");
}

TEST_F(ScansTest, AirportScanEmptiesItsOutputAndStaysOnWhenNothingIsFound) {
    AFG_AUTOMATIC.set(false);
    EXPECT_EQ(userError(lf_runAirportsScan),
              "49: Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");

    ozk::test::writeFileText(myOrbxFolder / "EGLL.xml", "<x/>");
    ozk::test::writeFileText(myOrbxFolder / "EGLL.txt", "link");
    fs::create_directories(myOrbxFolder / "empty");
    afolder0.set(aiFolder);
    SCAN_AIRPORTS.set(true);
    lf_runAirportsScan();
    EXPECT_TRUE(fs::is_empty(myOrbxFolder)) << "earlier output removed";
    EXPECT_TRUE(fs::is_directory(myThirdpartyFolder)) << "made when missing";
    EXPECT_TRUE(SCAN_AIRPORTS.get());
    EXPECT_NE(logFileText().find("Warning: Scan has not found any add-on airports"), std::string::npos);

    // A folder in the output that cannot be removed stops the scan with its error.
    ozk::test::writeFileText(myOrbxFolder / "full" / "EHAM.xml", "<x/>");
    EXPECT_EQ(userError(lf_runAirportsScan).rfind("5: ", 0), 0u);
    fs::remove_all(myOrbxFolder);
    fs::remove_all(myThirdpartyFolder);
}

} // namespace
} // namespace frame_test

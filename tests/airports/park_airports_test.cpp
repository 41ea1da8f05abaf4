/*
 * Checks how the list of park airports is read from the user's text file, completed from a folder
 * of parking files, sorted by distance and written back. The tests prepare files in a work folder,
 * call the read, sort or write function, then compare the global parkAirports, the log text and
 * the file. Airport list, user position, last sort position and the GUI flag are shared globals,
 * so the fixture resets its state before and after each test. A read sorts when forced or when the
 * user's position has changed.
 */
#include "airports/park_airports.h"
#include "core/folders.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"
#include "tests/airports/work_folder.h"
#include "tests/support/parking_builder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using namespace ozk;
using namespace ozk::test;

// Equality compares distances exactly, which works because the expected rows are unsorted and
// their distance is still 0.
struct Row {
    std::string icao;
    std::string stand;
    double distanceNm;
    friend bool operator==(const Row &, const Row &) = default;
};

std::vector<Row> listRows() {
    std::vector<Row> rows;
    for (const ParkAirportEntry &e : parkAirports)
        rows.push_back({e.icao, e.reservedStand, e.distanceNm});
    return rows;
}

std::vector<std::string> icaos() {
    std::vector<std::string> codes;
    for (const ParkAirportEntry &e : parkAirports)
        codes.push_back(e.icao);
    return codes;
}

// Searches the whole log, so a text written by an earlier step of the same test also counts.
bool logged(const std::string &text) {
    return logFileText().find(text) != std::string::npos;
}

class ParkAirports : public AirportsWorkFolder {
protected:
    // Only EGLL gets a parking file, and its one stand is 521, so any other stand or airport
    // serves as the unknown case.
    ParkAirports() {
        airportList = {{"EDDM", "MUC", 48.35, 11.78, 1487},
                       {"EGKK", "LGW", 51.148, -0.19, 202},
                       {"EGLL", "LHR", 51.47, -0.46, 83},
                       {"KJFK", "JFK", 40.64, -73.78, 13}};
        fs::create_directories(myThirdpartyFolder);
        writeParkingFile(archiveStockFolder / "EGLL.xml",
                         {archiveParameters("Heathrow", "stock", 83, 1), {ParkingStand{.id = "521", .opts = {}}}});
        reset();
    }
    ~ParkAirports() override { reset(); }

    // User position and last sort position both return to their default, so the first read of a
    // test sees no movement and keeps the file's order.
    static void reset() {
        parkAirports.clear();
        parkAirportsSortedAt = {};
        userAcSnapshot = {};
        gui.parkAirportsOk = true;
        gf_clearStatusLine();
    }
};

TEST_F(ParkAirports, SixLineFile) {
    // Covers lower case, mixed line ends, a blank stand, a repeat, an unknown code and too many
    // commas. The unknown codes make the result false; the syntax error alone would not, as the
    // EGLL,,1 row of the next test shows.
    writeFileText(parkAirportsPath, "EGLL,521\negll\r\nEGKK,  \nEGLL\nXXXX\nA,B,C\n\n");
    EXPECT_FALSE(gf_readParkAirports(false));
    EXPECT_EQ(listRows(), (std::vector<Row>{{"EGLL", "521", 0}, {"EGKK", "", 0}}));
    EXPECT_TRUE(logged("airport egll is unknown"));
    EXPECT_TRUE(logged("airport XXXX is unknown"));
    EXPECT_TRUE(logged("===> my_park_airports.txt:EGLL double, skipped"));
    EXPECT_TRUE(logged("===> my_park_airports.txt:A,B,C wrong syntax, skipped"));
    EXPECT_TRUE(logged("2 park airports read from \"my_park_airports.txt\""));
    EXPECT_FALSE(gui.parkAirportsOk.load());

    // Forced, the list is sorted by distance to the user.
    userAcSnapshot.latitude = 51.0;
    userAcSnapshot.longitude = 0.0;
    // From 51.0 / 0.0, EGKK is about 11 nm away and EGLL about 33 nm, so sorting has to reverse
    // the file's order.
    EXPECT_FALSE(gf_readParkAirports(true));
    EXPECT_EQ(icaos(), (std::vector<std::string>{"EGKK", "EGLL"}));
    EXPECT_NEAR(parkAirports.front().distanceNm, gf_distanceNm({51.148, -0.19}, {51.0, 0.0}), 1e-9);
}

TEST_F(ParkAirports, UnknownStandsAndAirports) {
    struct Case {
        std::string file;
        bool result;
        std::string message;
        std::vector<Row> rows;
    };
    // An entry with an unknown stand stays in the list although the read returns false, whereas an
    // unknown airport is dropped. A trailing comma simply means no stand.
    const Case cases[] = {
        {"EGLL,999\n", false, "EGLL stand 999 is unknown", {{"EGLL", "999", 0}}},
        {"KJFK,4\n", false, "KJFK stand 4 is unknown", {{"KJFK", "4", 0}}}, // no parking file
        {"   \n", false, "airport  is unknown", {}},
        {"EGLL,\n", true, "1 park airport read from", {{"EGLL", "", 0}}},
        {"EGLL,,1\n", true, "my_park_airports.txt:EGLL,,1 wrong syntax, skipped", {}},
    };
    for (const Case &c : cases) {
        gf_clearStatusLine();
        writeFileText(parkAirportsPath, c.file);
        EXPECT_EQ(gf_readParkAirports(false), c.result) << c.file;
        EXPECT_TRUE(logged(c.message)) << c.file;
        EXPECT_EQ(listRows(), c.rows) << c.file;
        // The GUI flag must mirror the return value, including the change back to true after a
        // failed row.
        EXPECT_EQ(gui.parkAirportsOk.load(), c.result);
    }
}

TEST_F(ParkAirports, FolderAirports) {
    // No file and an empty folder: an empty list, and no fault.
    EXPECT_TRUE(gf_readParkAirports(false));
    EXPECT_TRUE(parkAirports.empty());
    EXPECT_TRUE(logged("airports/my_park_airports.txt not found"));
    // A missing folder counts as empty.
    fs::remove(myThirdpartyFolder);
    EXPECT_TRUE(gf_readParkAirports(false));
    EXPECT_TRUE(parkAirports.empty());
    EXPECT_TRUE(logged("airports/my_thirdparty not found"));

    // Only EDDM.xml should add an airport: the .txt file has the wrong extension, XXXX is not in
    // the airport list, and EGKK is already named by the text file, whose stand is kept.
    for (const char *name : {"EDDM.xml", "EDDM.txt", "XXXX.xml", "EGKK.xml"})
        writeFileText(myThirdpartyFolder / name, "x");
    // A directory named after a known airport must not be taken for a parking file.
    fs::create_directories(myThirdpartyFolder / "KJFK");
    writeFileText(parkAirportsPath, "EGKK,1\n");
    gf_readParkAirports(false);
    EXPECT_EQ(listRows(), (std::vector<Row>{{"EGKK", "1", 0}, {"EDDM", "", 0}}));
    EXPECT_TRUE(logged("1 park airport added from \"airports/my_thirdparty\""));

    // With the text file gone, EGKK now comes from the folder too, so the count rises from one to
    // two.
    fs::remove(parkAirportsPath);
    gf_readParkAirports(false);
    EXPECT_EQ(parkAirports.size(), 2u);
    EXPECT_TRUE(logged("2 park airports added from \"airports/my_thirdparty\""));
}

TEST_F(ParkAirports, SortOnlyWhenTheUserMoved) {
    writeFileText(parkAirportsPath, "KJFK\nEGLL\n");
    gf_readParkAirports(false);
    EXPECT_EQ(listRows(), (std::vector<Row>{{"KJFK", "", 0}, {"EGLL", "", 0}}));
    // Changing the latitude alone is enough to trigger a sort on the next unforced read.
    userAcSnapshot.latitude = 51.4;
    gf_readParkAirports(false);
    EXPECT_EQ(icaos(), (std::vector<std::string>{"EGLL", "KJFK"}));
    // Not moved since: the fresh list keeps the file's order and no distances.
    gf_readParkAirports(false);
    EXPECT_EQ(listRows(), (std::vector<Row>{{"KJFK", "", 0}, {"EGLL", "", 0}}));

    // Entries at the same distance end in the reverse of their order: 3, 1, 3' gives 1, 3', 3.
    parkAirports = {{"A", "", {0.05, 0}, 0}, {"B", "", {0.0166, 0}, 0}, {"C", "", {-0.05, 0}, 0}};
    // One degree of latitude is 60 nm, so 0.05 is 3 nm and 0.0166 about 1 nm; A and C tie on
    // opposite sides of the user.
    gf_sortParkAirports({0, 0});
    EXPECT_EQ(icaos(), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(ParkAirports, ManyAirportsAreWarnedAbout) {
    std::string file;
    airportList.clear();
    for (int i = 0; i < 3001; ++i) {
        // Zero padding keeps the codes in sorted order as they are appended, as the airport list
        // requires.
        const std::string code = fmt::format("Z{:04}", i);
        airportList.push_back({code, "", 0, 0, 0});
        file += code + "\n";
    }
    writeFileText(parkAirportsPath, file);
    EXPECT_TRUE(gf_readParkAirports(false));
    EXPECT_TRUE(logged("Warning: There are a lot of airports (3001) in my_park_airports.txt, that will cost VLMR much "
                       "cpu time, and may give stutters"));
}

TEST_F(ParkAirports, WritesTheFirstEntry) {
    struct Case {
        std::string before; // "-": no file
        ParkAirportEntry first;
        std::string after;
        std::string logLine;
    };
    // The file is rewritten with sorted lines, CRLF ends and repeats merged. In the first row the
    // stand line EGLL,521 is replaced while the plain EGLL line survives. Clearing a stand leaves
    // "EGLL," with its comma, but a new entry without a stand gets none.
    const Case cases[] = {
        {"KJFK\nEGLL,521\nEGLL\n",
         {"EGLL", "23", {}, 0},
         "EGLL\r\nEGLL,23\r\nKJFK\r\n",
         "my_park_airports.txt:EGLL,23 updated stand"},
        {"KJFK\nEGLL,521\nEGLL\n",
         {"LFPG", "", {}, 0},
         "EGLL\r\nEGLL,521\r\nKJFK\r\nLFPG\r\n",
         "my_park_airports.txt:LFPG new entry"},
        {"EGLL,521\nKJFK\nKJFK\n",
         {"EGLL", "", {}, 0},
         "EGLL,\r\nKJFK\r\n",
         "my_park_airports.txt:EGLL, updated stand"},
        {"-", {"LFPG", "B2", {}, 0}, "LFPG,B2\r\n", "my_park_airports.txt created with LFPG,B2"},
        // A stand name that would break the line is never written.
        {"KJFK\n", {"EGLL", "1,2", {}, 0}, "KJFK\n", "===> my_park_airports.txt:EGLL not updated"},
        {"KJFK\n", {"EGLL", "1\n2", {}, 0}, "KJFK\n", "===> my_park_airports.txt:EGLL not updated"},
    };
    for (const Case &c : cases) {
        fs::remove(parkAirportsPath);
        if (c.before != "-") writeFileText(parkAirportsPath, c.before);
        // Left by a crash during an earlier write; the next write removes it.
        const fs::path leftOver = parkAirportsPath.string() + ".2.tmp";
        writeFileText(leftOver, "EG");
        // The second entry must not reach the file: an existing KJFK line stays as it was and
        // never becomes KJFK,9.
        parkAirports = {c.first, {"KJFK", "9", {}, 0}};
        gf_writeParkAirports();
        EXPECT_EQ(readFileText(parkAirportsPath), c.after) << c.before;
        // The leftover survives only in rows where nothing is written, which are those whose file
        // content is unchanged.
        EXPECT_EQ(fs::exists(leftOver), c.after == c.before) << c.before;
        EXPECT_TRUE(logged(c.logLine)) << c.logLine;
    }
    // With no first entry there is nothing to record, so the file still holds the content of the
    // last row.
    parkAirports.clear();
    gf_writeParkAirports();
    EXPECT_EQ(readFileText(parkAirportsPath), "KJFK\n");
}

// A write that fails is logged as failed, never as the entry it would have made.
TEST_F(ParkAirports, AFailedWriteIsLoggedAsSuch) {
    struct Case {
        const char *what;
        // Runs just before the write and makes it impossible.
        std::function<void()> block;
        const char *notLogged;
    };
    // The second row deletes the whole airports folder, including the directory the first row put
    // in the file's place.
    const Case cases[] = {
        {"a folder in the file's place", [] { fs::create_directory(parkAirportsPath); }, "new entry"},
        {"no airports folder", [] { fs::remove_all(parkAirportsPath.parent_path()); }, "created with"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.block();
        const std::size_t before = logFileText().size();
        parkAirports = {{"LFPG", "B2", {}, 0}};
        gf_writeParkAirports();
        const std::string lines = logFileText().substr(before);
        EXPECT_NE(lines.find("===> " + parkAirportsPath.string() + " could not be written, LFPG,B2 not recorded"),
                  std::string::npos)
            << lines;
        // The forbidden text is the success message that fits the situation: a new entry when
        // something exists at the path, a created file when nothing does.
        EXPECT_EQ(lines.find(c.notLogged), std::string::npos) << lines;
    }
}

} // namespace

// Parking files, link files and airports lists as users and download servers may hand them over:
// every bad entry is logged and skipped, and nothing else of the file is lost.
#include "airports/airports_list.h"
#include "airports/parking_file.h"
#include "airports/parking_lookup.h"

#include "core/folders.h"
#include "tests/airports/work_folder.h"
#include "tests/support/parking_builder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using ozk::test::logFileText;
using ozk::test::writeFileText;

class HostileFiles : public ozk::test::AirportsWorkFolder {};

TEST_F(HostileFiles, StandsWithValuesOutOfRangeAreSkipped) {
    // A million repeats of the same half hour, far beyond the 48 the reader accepts in one list.
    std::string hugeList;
    for (int k = 0; k < 1000000; ++k)
        hugeList += "1,";
    // Each row varies only stand B, which sits between the good stands A and C, so the test sees
    // whether reading goes on after a bad entry.
    struct Case {
        const char *name;
        std::string attributes; // of the middle stand B
        std::string logLine;    // "" = B is read
        std::uint64_t halfHours = 0;
    };
    // The edge row uses -90, 180 and -360 to show that the limits themselves are valid, against
    // 90.5, -180.1 and 720 just or well outside. The last row has a good stand with an overlong
    // half-hour list: it logs a line, but B is kept.
    const Case cases[] = {
        {"latitude nan", R"(latitude="nan" longitude="8" heading="90" radius="20")",
         "===> stand B in EGXX.xml skipped: latitude \"nan\" is not valid\r\n"},
        {"latitude beyond the pole", R"(latitude="90.5" longitude="8" heading="90" radius="20")",
         "===> stand B in EGXX.xml skipped: latitude \"90.5\" is not valid\r\n"},
        {"longitude inf", R"(latitude="50" longitude="inf" heading="90" radius="20")",
         "===> stand B in EGXX.xml skipped: longitude \"inf\" is not valid\r\n"},
        {"longitude beyond the date line", R"(latitude="50" longitude="-180.1" heading="90" radius="20")",
         "===> stand B in EGXX.xml skipped: longitude \"-180.1\" is not valid\r\n"},
        {"heading 1e999", R"(latitude="50" longitude="8" heading="1e999" radius="20")",
         "===> stand B in EGXX.xml skipped: heading \"1e999\" is not valid\r\n"},
        {"heading of two turns", R"(latitude="50" longitude="8" heading="720" radius="20")",
         "===> stand B in EGXX.xml skipped: heading \"720\" is not valid\r\n"},
        {"radius negative", R"(latitude="50" longitude="8" heading="90" radius="-20")",
         "===> stand B in EGXX.xml skipped: radius \"-20\" is not valid\r\n"},
        {"radius nan", R"(latitude="50" longitude="8" heading="90" radius="NaN")",
         "===> stand B in EGXX.xml skipped: radius \"NaN\" is not valid\r\n"},
        {"radius missing", R"(latitude="50" longitude="8" heading="90")",
         "===> stand B in EGXX.xml skipped: radius \"\" is not valid\r\n"},
        {"edges of the ranges", R"(latitude="-90" longitude="180" heading="-360" radius="0.1")", ""},
        {"half hours by the million", R"(latitude="50" longitude="8" heading="0" radius="20")",
         "===> exception more than 48 half hours in lf_hours2bitset\r\n", std::uint64_t{1} << 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetAirportData();
        const std::string hh = c.halfHours != 0 ? hugeList : "3";
        writeFileText("EGXX.xml", R"(<parkpositions>
<parkpos id="A" latitude="50.1" longitude="8.1" heading="10" radius="20"><opt reg="R1" day="1" hh="2"/></parkpos>
<parkpos id="B" )" + c.attributes + R"(><opt reg="R2" day="2" hh=")" +
                                      hh + R"("/></parkpos>
<parkpos id="C" latitude="50.2" longitude="8.2" heading="20" radius="30"><opt reg="R3" day="3" hh="4"/></parkpos>
</parkpositions>)");
        // Remembers the log's length so that only text added by this row is compared.
        const std::size_t linesBefore = logFileText().size();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file("EGXX.xml"));
        lf_readParkPositions(doc, "EGXX.xml");
        const std::string logged = logFileText().substr(linesBefore);
        // Derived from the expected text, because a logged line alone does not mean a lost stand:
        // the half-hour row logs an exception and still expects three stands.
        const bool skipped = c.logLine.find("skipped") != std::string::npos;
        // Stops here on a wrong count, since the lines below use front, back and index 1.
        ASSERT_EQ(stands.size(), skipped ? 2u : 3u);
        EXPECT_EQ(stands.front().parkposId, "A");
        // A half hour n becomes bit n of the mask, so hh="2" gives 1 << 2, which is 4.
        EXPECT_EQ(stands.front().options.at(0).halfHours, 1u << 2);
        EXPECT_EQ(stands.back().parkposId, "C");
        // The file gives metres and the stand stores nautical miles: 30 / 1852 is about 0.0162.
        EXPECT_DOUBLE_EQ(stands.back().radius, 30.0 / 1852);
        EXPECT_EQ(stands.back().options.at(0).halfHours, 1u << 4);
        if (!skipped) {
            EXPECT_EQ(stands[1].options.at(0).halfHours, c.halfHours != 0 ? c.halfHours : 1u << 3);
        }
        // Compares the whole added text, so an additional line about A or C would fail as well.
        EXPECT_EQ(logged, c.logLine);
    }
}

TEST_F(HostileFiles, LinksOutsideTheArchiveAreNoLinks) {
    // The stock file is what the search falls back to when a link is refused, so finding it marks
    // a rejected target.
    const fs::path stock = archiveStockFolder / "EGXX.xml";
    ozk::test::writeParkingFile(stock, {ozk::test::archiveParameters("Field", "stock", 10, 0, -1, -1), {}});
    const fs::path orbx = archiveOrbxFolder / "EGXX.xml";
    ozk::test::writeParkingFile(orbx, {ozk::test::archiveParameters("Field", "ORBX", 10, 0, -1, -1), {}});
    // Real files are placed at several forbidden targets. Without them a link could be refused
    // merely because its target does not exist, and the location rule would go untested.
    writeFileText(airportsFolder / "EGXX.xml", "x");
    writeFileText(learnedStockFolder / "EGXX.xml", "x");
    const std::string outside = (fs::current_path().parent_path() / "EGXX.xml").string();
    writeFileText(outside, "x");
    struct Case {
        std::string target; // the link's first line
        fs::path found;
    };
    // In the second row backslashes become slashes and the single dot disappears, while the two
    // dots stay in the returned path. The row with three ".." steps climbs from archive to
    // airports, then to the work folder, then to its parent, and so names the file in outside. The
    // archiveX row would pass a plain text prefix test, so whole folder names have to be compared.
    const Case cases[] = {
        {"airports\\archive\\ORBX\\EGXX.xml", orbx},
        {"airports\\archive\\stock\\..\\ORBX\\.\\EGXX.xml", "airports/archive/stock/../ORBX/EGXX.xml"},
        {"/etc/passwd", stock},
        {"..\\..\\..\\..\\etc\\passwd", stock},
        {"airports\\archive\\..\\..\\..\\EGXX.xml", stock},
        {outside, stock},
        {"airports\\EGXX.xml", stock},
        {"airports\\learned\\stock\\EGXX.xml", stock},
        {"airports\\archive", stock},
        {"airports\\archiveX\\EGXX.xml", stock},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        writeFileText(myOrbxFolder / "EGXX.txt", c.target + "\r\n");
        const std::size_t before = logFileText().size();
        const fs::path found = gf_findApf("EGXX");
        EXPECT_EQ(found, c.found);
        const std::string logged = logFileText().substr(before);
        // Refused rows must log exactly one line quoting the target as written; accepted rows must
        // log nothing.
        if (c.found == stock) {
            EXPECT_EQ(logged, "===> link file \"airports/my_ORBX/EGXX.txt\" names \"" + c.target +
                                  "\", which is not in airports/archive, ignored\r\n");
        } else {
            EXPECT_EQ(logged, "");
        }
        // What the learned save would write lies in the learned tree.
        const std::string learned = lf_learnedApfPath(found).lexically_normal().string();
        // rfind with position 0 tests for a prefix. The path is normalised first, because with
        // ".." left in it the right beginning would prove nothing about where it ends up.
        EXPECT_EQ(learned.rfind("airports/learned/", 0), 0u) << learned;
    }
    // This file lies above the current folder, so the test removes it itself.
    fs::remove(outside);
}

TEST_F(HostileFiles, AirportListedTwiceKeepsItsFirstEntry) {
    std::string list = "<airports>";
    for (int k = 0; k < 40; ++k) // enough entries that an unstable sort would move equal codes
        list += "<airport code=\"K" + std::to_string(100 + k % 7) + "\" lat=\"" + std::to_string(k) +
                "\" lon=\"1\" alt=\"2\"/>";
    // EGLL stands last in the file although it sorts before the K codes, so the reader has to
    // reorder the list.
    list += R"(<airport code="EGLL" lat="51" lon="0" alt="83"/></airports>)";
    writeFileText(airportsListPath, list);
    ASSERT_TRUE(gf_readAirports());
    // Repeats stay in the list, 40 K entries plus EGLL; only the lookup settles on the first.
    EXPECT_EQ(airportList.size(), 41u);
    const std::string log = logFileText();
    for (int code = 100; code < 107; ++code) {
        SCOPED_TRACE(code);
        const auto found = gf_findAirport("K" + std::to_string(code));
        ASSERT_TRUE(found);
        // The latitude is the loop counter k, and codes K100 to K106 first appear at k = 0 to 6,
        // so K103 must be found with latitude 3.
        EXPECT_EQ(found->lat, code - 100) << "the file's first entry";
        // 40 entries over 7 codes are 5 full rounds and 5 left over, so K100 to K104 occur 6 times
        // and K105 and K106 occur 5 times.
        const int times = code - 100 < 40 % 7 ? 6 : 5;
        EXPECT_NE(log.find("===> airport K" + std::to_string(code) + " listed " + std::to_string(times) +
                           " times in \"input/airports_p3d.xml\", the first entry is used\r\n"),
                  std::string::npos);
    }
    EXPECT_EQ(log.find("airport EGLL listed"), std::string::npos);
}

} // namespace

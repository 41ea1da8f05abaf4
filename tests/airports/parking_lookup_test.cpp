/*
 * Checks the way from an airport code to its parking file and on to the answers read from it:
 * publisher, stand names, stand count, quality figures and the path of the learned copy. The
 * lookup tests write small parking and link files into the fixture's working folder and then ask,
 * so a result depends on which files exist at that moment. The quality factor is worked out from
 * the shared list of stands instead, and the fit limit is kept in two shared settings that must
 * stay in step.
 */
#include "airports/parking_lookup.h"

#include "core/folders.h"
#include "core/settings.h"
#include "tests/airports/work_folder.h"
#include "tests/support/parking_builder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ozk::test::ParkingFileTable;
using ozk::test::ParkingStand;

namespace {

using ozk::test::logFileText;
using ozk::test::writeFileText;

ParkingStand named(const char *id) {
    ParkingStand stand;
    stand.id = id;
    return stand;
}

class ParkingLookupTest : public ozk::test::AirportsWorkFolder {
protected:
    // The count is taken before the rows are moved away, so the number in the parameters matches
    // the rows written. With both quality figures left at -1, gf_hasArchivedQuality reports no
    // rating.
    static void writeApf(const fs::path &path, const std::string &publisher, std::vector<ParkingStand> rows = {},
                         int qfReal = -1, int qfSoft = -1) {
        const int count = static_cast<int>(rows.size());
        ozk::test::writeParkingFile(
            path, {ozk::test::archiveParameters("Field", publisher, 10, count, qfReal, qfSoft), std::move(rows)});
    }
};

// The rank from low to high is archived stock, ORBX file, ORBX link, third-party file, third-party
// link. Files are added in that order and removed from the top down, so each removal must bring
// back the winner of the step before. The steps cannot be reordered, as each expectation relies on
// the files left by the earlier ones.
TEST_F(ParkingLookupTest, FindsFilesInTheirOrder) {
    const fs::path stock = archiveStockFolder / "EGXX.xml";
    const fs::path orbxFile = myOrbxFolder / "EGXX.xml";
    const fs::path orbxLinked = archiveOrbxFolder / "EGXX.xml";
    const fs::path thirdFile = myThirdpartyFolder / "EGXX.xml";
    const fs::path thirdLinked = archiveThirdpartyFolder / "P" / "EGXX.xml";
    EXPECT_EQ(gf_findApf("EGXX"), fs::path());
    EXPECT_FALSE(gf_airportFileExists("EGXX"));

    // Each step adds a file of higher rank, which then wins.
    writeApf(stock, "stock");
    EXPECT_EQ(gf_findApf("EGXX"), stock);
    writeApf(orbxFile, "ORBX");
    EXPECT_EQ(gf_findApf("EGXX"), orbxFile);
    writeApf(orbxLinked, "ORBX");
    // The link has the airport's code as its name and sits beside EGXX.xml in the same folder.
    // With both present, the file it points to wins.
    ozk::test::writeLinkFile(myOrbxFolder / "EGXX.txt", orbxLinked);
    EXPECT_EQ(gf_findApf("EGXX"), orbxLinked);
    writeApf(thirdFile, "P");
    EXPECT_EQ(gf_findApf("EGXX"), thirdFile);
    writeApf(thirdLinked, "P");
    ozk::test::writeLinkFile(myThirdpartyFolder / "EGXX.txt", thirdLinked);
    EXPECT_EQ(gf_findApf("EGXX"), thirdLinked);

    // Links whose targets are gone are passed over.
    fs::remove(thirdLinked);
    EXPECT_EQ(gf_findApf("EGXX"), thirdFile);
    fs::remove(thirdFile);
    EXPECT_EQ(gf_findApf("EGXX"), orbxLinked);
    fs::remove(orbxLinked);
    EXPECT_EQ(gf_findApf("EGXX"), orbxFile);
    fs::remove(orbxFile);
    EXPECT_EQ(gf_findApf("EGXX"), stock);
    fs::remove(stock);
    EXPECT_EQ(gf_findApf("EGXX"), fs::path());
    // A dangling link still counts as a file of the airport.
    EXPECT_TRUE(gf_airportFileExists("EGXX"));
    EXPECT_FALSE(gf_airportFileExists("EGYY"));
}

TEST_F(ParkingLookupTest, EachKindOfFileCountsAsExisting) {
    const fs::path files[] = {myThirdpartyFolder / "A1.xml", myThirdpartyFolder / "A2.txt", myOrbxFolder / "A3.xml",
                              myOrbxFolder / "A4.txt", archiveStockFolder / "A5.xml"};
    // The content x is neither a parking file nor the path of an existing one, so the check goes
    // by folder, name and ending alone.
    for (const fs::path &file : files)
        writeFileText(file, "x");
    for (const char *icao : {"A1", "A2", "A3", "A4", "A5"})
        EXPECT_TRUE(gf_airportFileExists(icao)) << icao;
    // The learned and the ORBX archive folders are no places of their own.
    writeFileText(learnedStockFolder / "A6.xml", "x");
    // An archived ORBX file is found through a link in the ORBX folder, as in the test above;
    // without that link it stays unseen.
    writeFileText(archiveOrbxFolder / "A7.xml", "x");
    for (const char *icao : {"A6", "A7"}) {
        EXPECT_FALSE(gf_airportFileExists(icao)) << icao;
        EXPECT_EQ(gf_findApf(icao), fs::path()) << icao;
    }
}

TEST_F(ParkingLookupTest, LinkFileGivesItsFirstLine) {
    writeFileText("link.txt", "airports\\archive\\ORBX\\EGXX.xml\r\nsecond line\n");
    // Backslashes become path separators, the carriage return is dropped and the second line is
    // ignored.
    EXPECT_EQ(lf_readLinkFile("link.txt"), fs::path("airports/archive/ORBX/EGXX.xml"));
    writeFileText("empty.txt", "");
    // An empty link file and a missing one give the same empty path, so a caller cannot tell them
    // apart.
    EXPECT_EQ(lf_readLinkFile("empty.txt"), fs::path());
    EXPECT_EQ(lf_readLinkFile("missing.txt"), fs::path());
    // An empty first line finds nothing and the stock file is used.
    writeFileText(myThirdpartyFolder / "EGXX.txt", "\nairports/archive/stock/EGXX.xml\n");
    writeApf(archiveStockFolder / "EGXX.xml", "stock");
    EXPECT_EQ(gf_findApf("EGXX"), archiveStockFolder / "EGXX.xml");
}

TEST_F(ParkingLookupTest, LearnedPaths) {
    // A file in the third-party folder has no publisher in its path, so the name must be read from
    // its parameters. These files therefore have to exist before the cases run.
    writeApf(myThirdpartyFolder / "EGXX.xml", "Pub");
    writeApf(myThirdpartyFolder / "EGYY.xml", "..\\..\\x");
    writeApf(myThirdpartyFolder / "EGZZ.xml", "../../x");
    struct Case {
        fs::path path;
        fs::path learned;
    };
    // The archive and ORBX rows have no file on disk and are mapped by folder alone. EGQQ has none
    // either, but its publisher would have to be read, so it ends up under unknown. A path outside
    // the known folders comes back unchanged.
    const Case cases[] = {
        {archiveStockFolder / "EGXX.xml", learnedStockFolder / "EGXX.xml"},
        {archiveThirdpartyFolder / "P" / "EGXX.xml", learnedThirdpartyFolder / "P" / "EGXX.xml"},
        {myOrbxFolder / "EGXX.xml", learnedOrbxFolder / "EGXX.xml"},
        {myThirdpartyFolder / "EGXX.xml", learnedThirdpartyFolder / "Pub" / "EGXX.xml"},
        {myThirdpartyFolder / "EGYY.xml", learnedThirdpartyFolder / "unknown" / "EGYY.xml"},
        {myThirdpartyFolder / "EGZZ.xml", learnedThirdpartyFolder / "unknown" / "EGZZ.xml"},
        {myThirdpartyFolder / "EGQQ.xml", learnedThirdpartyFolder / "unknown" / "EGQQ.xml"},
        {"elsewhere/EGXX.xml", "elsewhere/EGXX.xml"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lf_learnedApfPath(c.path), c.learned) << c.path;
}

TEST(PublisherFolderName, OnlyOnePlainComponent) {
    for (const char *plain : {"Pub", "FlyTampa", "Aerosoft GmbH", "a.b", "x-y_z"})
        EXPECT_EQ(gf_publisherFolderName(plain), plain);
    // The name becomes one folder level in the learned path, so anything that could change the
    // level or the drive is replaced: both separators, a colon, the dot names and an empty text.
    // Two dots in a row are refused even inside a name, so a..b fails while a.b passes. Control
    // characters fail as well.
    for (const char *unsafe : {"..\\..\\x", "../x", "..", ".", "", "a/b", "a\\b", "C:x", "a..b", "a\nb", "a\x7f"})
        EXPECT_EQ(gf_publisherFolderName(unsafe), "unknown") << unsafe;
}

TEST_F(ParkingLookupTest, CodesThatAreNoPlainIcaoFindNothing) {
    // These files would be reached by a code that climbs out of its folder.
    writeApf(airportsFolder / "EG.xml", "stock", {named("A1")}, 10, 10);
    writeApf(archiveFolder / "EG.xml", "stock", {named("A1")}, 10, 10);
    writeFileText(airportsFolder / "EG.txt", archiveFolder.string() + "/EG.xml\n");
    for (const char *icao : {"../EG", "..\\EG", "EG/", "", "EG LL", "EG.", "ÄGLL"}) {
        SCOPED_TRACE(icao);
        EXPECT_FALSE(gf_airportFileExists(icao));
        EXPECT_EQ(gf_findApf(icao), fs::path());
        EXPECT_FALSE(gf_readApfForGateCheck(icao, "A1"));
        EXPECT_FALSE(gf_hasArchivedQuality(icao));
    }
    // Digits and lower-case letters are accepted.
    EXPECT_TRUE(gf_isPlainIcao("EGLL"));
    EXPECT_TRUE(gf_isPlainIcao("k2x9"));
}

TEST_F(ParkingLookupTest, QueriesOnOneFile) {
    writeApf(archiveStockFolder / "EGXX.xml", "stock", {named("A1"), named("B 2")}, -1, 3);
    writeApf(archiveStockFolder / "EGYY.xml", "stock", {}, -1, -1);
    // The parameters element is never closed, so the document is malformed and its 7 must not be
    // returned as the stand count.
    writeFileText(archiveStockFolder / "EGZZ.xml", "<parameters><parameter name=\"num_parkpos\" value=\"7\"/>");
    writeFileText(myOrbxFolder / "EGWW.xml", "<meta/><parkpositions/>");

    EXPECT_TRUE(gf_readApfForGateCheck("EGXX", "B 2"));
    // Stand names are compared with case, so b 2 does not match B 2.
    EXPECT_FALSE(gf_readApfForGateCheck("EGXX", "b 2"));
    EXPECT_FALSE(gf_readApfForGateCheck("EGWW", "A1"));
    EXPECT_FALSE(gf_readApfForGateCheck("EGZZ", "A1"));
    EXPECT_FALSE(gf_readApfForGateCheck("EGQQ", "A1"));

    // One rated side is enough: EGXX has -1 for real and 3 for soft, while EGYY has -1 for both.
    EXPECT_TRUE(gf_hasArchivedQuality("EGXX"));
    EXPECT_FALSE(gf_hasArchivedQuality("EGYY"));
    EXPECT_FALSE(gf_hasArchivedQuality("EGZZ"));
    EXPECT_FALSE(gf_hasArchivedQuality("EGWW"));

    EXPECT_EQ(gf_apfNumParkpos(archiveStockFolder / "EGXX.xml"), 2);
    EXPECT_EQ(gf_apfNumParkpos(archiveStockFolder / "EGZZ.xml"), 0);
    EXPECT_EQ(gf_apfNumParkpos(myOrbxFolder / "EGWW.xml"), 0);
    EXPECT_EQ(lf_apfPublisher(archiveStockFolder / "EGXX.xml"), "stock");
    EXPECT_EQ(lf_apfPublisher(myOrbxFolder / "EGWW.xml"), "");
    EXPECT_EQ(lf_apfPublisher("missing.xml"), "");
}

Stand standWith(std::vector<StandOption> options) {
    return Stand("S", std::move(options), {}, 20.0, false, false, false);
}

// The mask hh has one bit for each half-hour, so 0b1111 stands for four of them. The argument
// order differs from the member order, where the mask and the id come before the day.
StandOption entry(std::int32_t day, std::uint64_t hh, bool soft = false, std::int32_t id = 1) {
    return {"BAW", "A320", "G-ABCD", "BAW1", "", hh, id, day, false, soft};
}

TEST_F(ParkingLookupTest, QualityFactor) {
    EXPECT_EQ(gf_qualityFactor(), (QualityFactor{-1, -1}));
    // A stand without entries is still unrated. Once some stand has an entry, a side with none
    // rates 0 instead of -1.
    stands.push_back(standWith({}));
    EXPECT_EQ(gf_qualityFactor(), (QualityFactor{-1, -1}));

    // Two real entries on Monday and Tuesday with 4 and 6 half-hours on one of three stands:
    // (40 + 10000 + 200 + 20) / 3 x 0.00625 = 21.375.
    stands.push_back(standWith({entry(1, 0b1111), entry(2, 0b111111 << 10)}));
    stands.push_back(standWith({}));
    EXPECT_EQ(gf_qualityFactor(), (QualityFactor{21, 0}));

    // Weekdays outside 1..7 add nothing; a soft entry rates the soft side.
    stands[1].options.push_back(entry(3, 0b1, true));
    stands[2].options.push_back(entry(9, 0b1));
    // real: (10260 + 20 + 10000 + 2) / 3 = 6760.67 -> 42.25; soft: (20 + 10000 + 100 + 2) / 3 -> 21.09
    EXPECT_EQ(gf_qualityFactor(), (QualityFactor{42, 21}));

    // The largest score, 15900 on every stand, rates 99.
    stands.clear();
    std::vector<StandOption> full;
    for (int i = 0; i < 300; ++i)
        full.push_back(entry(1 + i % 7, ~std::uint64_t{0}));
    // At 20 points each, 300 entries would give 6000, which with the 10000 already passes 15900,
    // so the score has to be capped. Then 15900 x 0.00625 = 99.375, which keeps the rating at two
    // digits.
    stands.push_back(standWith(full));
    stands.push_back(standWith(full));
    EXPECT_EQ(gf_qualityFactor(), (QualityFactor{99, 0}));
}

// Each number is padded to two places. From 45 on the real side the soft figure is left out, and a
// pair without any rating gives two blanks to keep the width.
TEST(QualityFactorText, Forms) {
    EXPECT_EQ(lf_qualityFactorText({-1, -1}), "  ");
    EXPECT_EQ(lf_qualityFactorText({44, 12}), "44/12");
    EXPECT_EQ(lf_qualityFactorText({45, 12}), "45");
    EXPECT_EQ(lf_qualityFactorText({5, -1}), " 5/-1");
    EXPECT_EQ(lf_qualityFactorText({-1, 7}), "-1/ 7");
}

// The limit is held within 0 to 47, and the hours are always (limit + 1) / 2: 47 gives 24, 0 gives
// 0.5 and 5 gives 3.
TEST_F(ParkingLookupTest, SetMaxFitClampsAndLogs) {
    lf_setMaxFit(60);
    EXPECT_EQ(MAX_FIT.get(), 47);
    EXPECT_EQ(MAX_FIT_FL.get(), 24.0f);
    lf_setMaxFit(-3);
    EXPECT_EQ(MAX_FIT.get(), 0);
    EXPECT_EQ(MAX_FIT_FL.get(), 0.5f);
    lf_setMaxFit(5);
    EXPECT_EQ(MAX_FIT_FL.get(), 3.0f);
    const std::string log = logFileText();
    EXPECT_NE(log.find("          MAX_FIT                 : 47 (max number of half hours, is 24 hrs decimal)"),
              std::string::npos);
    EXPECT_NE(log.find("MAX_FIT                 : 0 (max number of half hours, is 0.5 hrs decimal)"),
              std::string::npos);
    // The settings outlive this test, so the defaults are put back for the tests that follow.
    MAX_FIT.set(MAX_FIT.defaultValue);
    MAX_FIT_FL.set(MAX_FIT_FL.defaultValue);
}

} // namespace

// Archive links and generated parking files: which file an airport found in add-on scenery gets, and
// what the report says about it.
#include "airports/scan/archive_links.h"
#include "airports/scan/bgl_decoder.h"

#include "tests/airports/scan_fixture.h"
#include "tests/support/parking_builder.h"

#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace ozk::test;

// The position is derived from number and nameCode so that the stands of one test lie apart:
// row(12, 10) gets latitude 52.3 + 0.010 + 0.0012 = 52.3112. The longitude stays at the default of
// BglParkingRow.
BglParkingRow row(unsigned nameCode, unsigned number, float heading = 90.0f) {
    BglParkingRow r;
    r.nameCode = nameCode;
    r.number = number;
    r.headingDeg = heading;
    r.lat = 52.3 + 0.001 * number + 0.0001 * nameCode;
    return r;
}

// Builds a file table with one airport whose stands are g1, g2 and so on up to count, as name code
// 10 becomes the letter g. Subrecords passed in more come before the parking list.
BglFileTable withStands(const std::string &icao, int count, std::vector<BglSubrecord> more = {}) {
    std::vector<BglParkingRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(row(10, static_cast<unsigned>(i)));
    BglAirport a;
    a.ident = icao;
    a.subrecords = std::move(more);
    a.subrecords.push_back(BglParkingList{rows, {}, {}});
    return {56, {BglSection{3, 0, {a}}}};
}

// decode writes the bytes to AP.bgl, while pathText is handed on separately as the scenery path.
// The publisher is taken from that text, so paths in the tests such as D:\Orbx\EHAM.bgl need not
// exist.
class ArchiveLinks : public ScanFolder {
protected:
    static void decode(const BglFileTable &table, const std::string &pathText) {
        writeBglFile("AP.bgl", table);
        lf_toParkingPositions("AP.bgl", pathText);
    }
    // The 25 that the report later gives for an archived file comes from the standCount passed
    // here to archiveParameters; the second member stays empty.
    static void archive(const fs::path &path, int standCount) {
        writeParkingFile(path, {archiveParameters("Field", "P", 0, standCount), {}});
    }
};

TEST_F(ArchiveLinks, PublisherFromThePath) {
    loadPublishers({"FlyTampa"});
    // Folders named orbx and ORBX both give ORBX, a loaded publisher name gives itself, and a path
    // with neither gives "unknown".
    const std::pair<const char *, const char *> cases[] = {{"D:\\scenery\\orbx\\EHAM.bgl", "ORBX"},
                                                           {"D:\\ORBX\\EHAM.bgl", "ORBX"},
                                                           {"D:\\FlyTampa\\EHAM.bgl", "FlyTampa"},
                                                           {"D:\\other\\EHAM.bgl", "unknown"}};
    for (const auto &[path, publisher] : cases) {
        resetScan();
        loadPublishers({"FlyTampa"});
        EXPECT_EQ(gf_publisherFromFileName(path), publisher) << path;
        // The report line belongs to ORBX alone, so it must be present in the first two cases and
        // missing in the other two.
        EXPECT_EQ(reportHas("from filename => publisher  ORBX"), std::string(publisher) == "ORBX") << path;
    }
}

TEST_F(ArchiveLinks, LinkAndGeneration) {
    const fs::path orbxArchive = archiveOrbxFolder / "EHAM.xml";
    const fs::path tampaArchive = archiveThirdpartyFolder / "FlyTampa" / "EHAM.xml";
    // Each case runs one airport through linking and generation. A link is made when the
    // publisher's archive holds EHAM.xml, and a file is generated when the scenery has more stands
    // than the archive: 20 against 25 gives a link alone, 30 against 25 gives both. Without a link
    // the archive counts as 0, so 2 stands are enough to generate a file.
    struct Case {
        const char *name;
        std::string scenery;
        std::optional<fs::path> archived; // written with 25 stands
        fs::path archiveFolder;           // made empty when nothing is archived
        int stands;
        std::optional<std::string> linkText; // the link file's text, none: no link file
        std::optional<fs::path> generatedIn; // none: nothing generated
        std::vector<std::string> lines;
        std::vector<std::string> absentPrefixes;
        // Links and generated files add to the same counter, so the case with 30 stands against 25
        // expects 2.
        int linkedCount;
    } cases[] = {
        {"ORBX with fewer stands",
         "D:\\Orbx\\EHAM.bgl",
         orbxArchive,
         {},
         20,
         "airports\\archive\\ORBX\\EHAM.xml\r\n",
         {},
         {"from filename => publisher  ORBX", "ORBX airport EHAM linked to airports\\archive\\ORBX\\EHAM.xml"},
         {"===> EHAM has", "Generated"},
         1},
        {"ORBX with more stands",
         "D:\\Orbx\\EHAM.bgl",
         orbxArchive,
         {},
         30,
         "airports\\archive\\ORBX\\EHAM.xml\r\n",
         myOrbxFolder,
         {"===> EHAM has 30 parkpos while archived one has 25", "Generated EHAM.xml: 30 positions"},
         {},
         2},
        {"ORBX file not archived",
         "D:\\Orbx\\EHAM.bgl",
         {},
         archiveOrbxFolder,
         2,
         {},
         myOrbxFolder,
         {"airports\\archive\\ORBX\\EHAM.xml does not exist", "===> EHAM has 2 parkpos while archived one has 0"},
         {},
         1},
        {"no ORBX archive",
         "D:\\Orbx\\EHAM.bgl",
         {},
         {},
         2,
         {},
         myOrbxFolder,
         {"\nairports\\archive\\ORBX folder does not exist\n"},
         {},
         1},
        {"unknown publisher",
         "D:\\Mystery\\EHAM.bgl",
         orbxArchive,
         {},
         2,
         {},
         myThirdpartyFolder,
         {"===> EHAM has 2 parkpos while archived one has 0", "Generated EHAM.xml: 2 positions"},
         {"airports\\", "\nairports\\", "from filename"},
         1},
        {"third party",
         "D:\\FlyTampa\\EHAM.bgl",
         tampaArchive,
         {},
         20,
         "airports\\archive\\thirdparty\\FlyTampa\\EHAM.xml\r\n",
         {},
         {"thirdparty EHAM linked to airports\\archive\\thirdparty\\FlyTampa\\EHAM.xml"},
         {"Generated"},
         1},
        {"publisher that is no folder name",
         "D:\\Bad/Pub\\EHAM.bgl",
         {},
         {},
         2,
         {},
         myThirdpartyFolder,
         {"===> publisher \"Bad/Pub\" cannot be a folder name, no link for EHAM"},
         {},
         1},
    };
    for (const Case &c : cases) {
        // airportsFolder holds the archives as well as both output folders, so removing it keeps
        // one case's files out of the next.
        fs::remove_all(airportsFolder);
        fs::create_directories(myOrbxFolder);
        fs::create_directories(myThirdpartyFolder);
        resetScan();
        loadPublishers({"FlyTampa", "Bad/Pub"});
        if (c.archived) archive(*c.archived, 25);
        if (!c.archiveFolder.empty()) fs::create_directories(c.archiveFolder);
        // What a crash left of earlier writes goes with the next write of the same file.
        for (const fs::path &folder : {myOrbxFolder, myThirdpartyFolder})
            for (const char *leftOver : {"EHAM.txt.5.tmp", "EHAM.xml.5.tmp"})
                writeFileText(folder / leftOver, "half");

        decode(withStands("EHAM", c.stands), c.scenery);

        for (const fs::path &folder : {myOrbxFolder, myThirdpartyFolder}) {
            // Exactly one of the two may exist: writing EHAM.txt or EHAM.xml removes the leftover
            // of that name, while a file that was not written leaves its leftover in place.
            for (const char *name : {"EHAM.txt", "EHAM.xml"})
                EXPECT_NE(fs::exists(folder / name), fs::exists(folder / (std::string(name) + ".5.tmp")))
                    << c.name << " " << folder << " " << name;
            const fs::path link = folder / "EHAM.txt";
            // The text is checked in whichever folder a link is found; whether there is a link at
            // all is checked after the loop.
            if (c.linkText && fs::exists(link)) {
                EXPECT_EQ(readFileText(link), *c.linkText) << c.name;
            }
            // An empty generatedIn compares unequal to both folders, which demands that neither
            // holds an EHAM.xml.
            EXPECT_EQ(fs::exists(folder / "EHAM.xml"), c.generatedIn == folder) << c.name << " " << folder;
        }
        EXPECT_EQ(fs::exists(myOrbxFolder / "EHAM.txt") || fs::exists(myThirdpartyFolder / "EHAM.txt"),
                  c.linkText.has_value())
            << c.name;
        for (const std::string &line : c.lines)
            EXPECT_TRUE(reportHas(line)) << c.name << ": " << line;
        for (const std::string &prefix : c.absentPrefixes)
            EXPECT_EQ(reportStartingWith(prefix), 0u) << c.name << ": " << prefix;
        EXPECT_EQ(scanLinkedCount, c.linkedCount) << c.name;
    }
}

TEST_F(ArchiveLinks, GeneratedStandsInIdOrderWithTheirCount) {
    BglAirport a;
    a.ident = "EGLL";
    a.subrecords = {BglHelipadRow{51.47, -0.45, 20.0f, 45.0f},
                    BglParkingList{{row(2, 3), row(12, 10), row(10, 1, 0.0f), row(12, 2), row(12, 1)}, {}, {}}};
    decode({56, {BglSection{3, 0, {a}}}}, "D:\\EGLL.bgl");
    const pugi::xml_document doc = parkingFile(myThirdpartyFolder / "EGLL.xml");
    // Ids sort as text and not by number: A10 comes before A2, and capitals come before small
    // letters.
    EXPECT_EQ(standIds(doc), (std::vector<std::string>{"A1", "A10", "A2", "g1", "helipad1", "p3"}));
    // The stand was given heading 0, which is written as 360.0.
    EXPECT_STREQ(doc.child("parkpositions").find_child_by_attribute("id", "g1").attribute("heading").value(), "360.0");
    // The total of 6 is the five parking rows plus the helipad.
    EXPECT_TRUE(reportHas("Generated EGLL.xml: 6 positions, of which 1 helipad"));

    resetScan();
    decode(withStands("EHAM", 1), "D:\\EHAM.bgl");
    // A count of one takes the singular "position".
    EXPECT_TRUE(reportHas("Generated EHAM.xml: 1 position"));
}

TEST_F(ArchiveLinks, FilesThatCannotBeWritten) {
    // A link that cannot be written does not count: the airport gets a generated file instead.
    archive(archiveOrbxFolder / "EHAM.xml", 25);
    // A folder that already has the link's name makes writing the link fail.
    fs::create_directories(myOrbxFolder / "EHAM.txt");
    decode(withStands("EHAM", 20), "D:\\ORBX\\EHAM.bgl");
    EXPECT_TRUE(reportHas("===> Linking airports\\my_ORBX\\EHAM.txt did not succeed"));
    EXPECT_TRUE(reportHas("===> EHAM has 20 parkpos while archived one has 0"));
    EXPECT_TRUE(fs::exists(myOrbxFolder / "EHAM.xml"));
    EXPECT_EQ(scanLinkedCount, 1);

    // A generated file that cannot be saved is reported and not counted.
    resetScan();
    fs::remove_all(myThirdpartyFolder);
    // A plain file in the place of the folder makes it impossible to save anything inside it.
    writeFileText(myThirdpartyFolder, "not a folder");
    decode(withStands("EGLL", 2), "D:\\EGLL.bgl");
    EXPECT_TRUE(reportHas("===> Generating airports\\my_thirdparty\\EGLL.xml did not succeed"));
    EXPECT_EQ(scanLinkedCount, 0);

    // A missing folder is made.
    resetScan();
    fs::remove(myThirdpartyFolder);
    decode(withStands("EGLL", 2), "D:\\EGLL.bgl");
    EXPECT_TRUE(fs::exists(myThirdpartyFolder / "EGLL.xml"));
    EXPECT_EQ(scanLinkedCount, 1);
}

TEST_F(ArchiveLinks, AnIdentThatIsNoFileNameIsSkipped) {
    // The AirportFile is filled by hand and given straight to the two functions, so the ident does
    // not pass through the decoder first.
    AirportFile file;
    file.icao = "../EV";
    file.bglPath = "D:\\ORBX\\EV.bgl";
    // An airport without stands gets no file in the first place, so one stand is needed to show
    // that the ident is what stops the generation.
    file.stands.emplace_back("g1", std::vector<StandOption>{}, StandPosition{52.0, 4.0, 1.0}, 20.0, false, true, false);
    fs::create_directories(archiveOrbxFolder);
    const ArchiveLink link = lf_linkAirport(file);
    EXPECT_FALSE(link.linked);
    lf_generateApf(file, 0);
    // lf_linkAirport and lf_generateApf each check the ident and report it, hence two equal lines.
    EXPECT_EQ(reportCount("===> airport ident \"../EV\" cannot be a file name, skipped, in D:\\ORBX\\EV.bgl"), 2u);
    // Seen from either output folder, ../EV.xml would land here, one level up.
    EXPECT_FALSE(fs::exists(airportsFolder / "EV.xml"));
    EXPECT_EQ(scanLinkedCount, 0);
}

} // namespace

// The BGL airport decoder on synthetic scenery files: the quick test, the record walk, the fields of
// an airport record and its stands, and files that lie about their sizes.
#include "airports/scan/bgl_decoder.h"

#include "tests/airports/scan_fixture.h"

#include <fmt/format.h>

namespace {

namespace fs = std::filesystem;
using namespace ozk::test;

// This text is handed to the decoder as the scenery's path and comes back in report lines and in
// the BGLpath parameter; the bytes themselves are in AP.bgl. It names no known publisher, so
// generated files go to myThirdpartyFolder.
const std::string scenery = "D:\\Scenery\\AP.bgl";

// newForm selects which of the two airport record forms is built. The subrecords keep the order of
// the vector, which matters to the helipad and zero-size tests.
BglAirport airport(const std::string &ident, std::vector<BglSubrecord> subrecords, bool newForm = false) {
    BglAirport a;
    a.ident = ident;
    a.newForm = newForm;
    a.subrecords = std::move(subrecords);
    return a;
}

BglFileTable sections(std::vector<BglSection> list) {
    return {56, std::move(list)};
}

// Section type 3 is the one airports are decoded from; the tests use type 2 for sections that must
// be passed over.
BglFileTable oneAirport(BglAirport a) {
    return sections({BglSection{3, 0, {std::move(a)}}});
}

// The defaults describe a stand that passes the decoder's filters, so a test spells out just the
// value it is about. Latitude follows the number: stand(10, 3) lies at 52.303, and two stands with
// equal numbers share a position unless the test moves one.
BglParkingRow stand(unsigned nameCode, unsigned number, float radius = 20.0f, unsigned kind = 1) {
    BglParkingRow row;
    row.nameCode = nameCode;
    row.number = number;
    row.radiusM = radius;
    row.kind = kind;
    row.lat = 52.3 + 0.001 * number;
    return row;
}

BglParkingList parking(std::vector<BglParkingRow> rows) {
    return BglParkingList{std::move(rows), {}, {}};
}

// decode turns an exception into its message, so comparing the result with an empty string states
// that the run came to a normal end. What a run wrote before a fault stays in the report and the
// folders and can still be checked afterwards.
class BglDecoder : public ScanFolder {
protected:
    // Runs the task body over the bytes; the text of the fault it ends with, else empty.
    static std::string decode(const std::string &bytes) {
        writeBglFile("AP.bgl", bytes);
        try {
            lf_toParkingPositions("AP.bgl", scenery);
        } catch (const std::exception &e) {
            return e.what();
        }
        return {};
    }
    static std::string decode(const BglFileTable &table) { return decode(bglBytes(table)); }
    // Meant for runs that did generate a file; generatedPath serves the tests that expect none.
    static pugi::xml_document generated(const std::string &icao) {
        return parkingFile(myThirdpartyFolder / (icao + ".xml"));
    }
    static fs::path generatedPath(const std::string &icao) { return myThirdpartyFolder / (icao + ".xml"); }
};

TEST(BglFileName, OnlyTheTwoPlainCasesOfTheExtension) {
    // The extension is compared with its dot, and a mixed-case spelling is refused although both
    // uniform ones are accepted.
    EXPECT_TRUE(lf_isBglFile(".BGL"));
    EXPECT_TRUE(lf_isBglFile(".bgl"));
    for (const char *other : {".Bgl", ".bGL", "bgl", ".bgl2", ""})
        EXPECT_FALSE(lf_isBglFile(other)) << other;
}

TEST_F(BglDecoder, QuickTestReadsOnlyTheSectionTable) {
    // The airport has no subrecords, as the quick test does not look into the record. The header
    // takes 56 bytes and the one table entry 20, so the table ends at 76: a prefix of 76 bytes
    // fails and one of 77 passes, although the airport record itself is cut off.
    const std::string airportFile = bglBytes(oneAirport(airport("EHAM", {})));
    BglFileTable header60 = oneAirport(airport("EHAM", {}));
    // The quick test lets a 60-byte header through; the decoder later gives nothing for such a
    // file.
    header60.headerSize = 60;
    const std::string twoSections =
        bglBytes(sections({BglSection{2, 0, {}, 64}, BglSection{3, 0, {airport("EHAM", {})}}}));
    std::string noSections = airportFile;
    // Byte 20 is the low byte of the section count, which is 1 here, so zeroing it makes the count
    // 0.
    noSections[20] = 0;
    struct Case {
        const char *name;
        std::string bytes;
        bool expected;
    } cases[] = {
        {"airport section", airportFile, true},
        {"14 bytes", airportFile.substr(0, 14), false},
        {"table reaches the end", airportFile.substr(0, 76), false},
        {"one byte more", airportFile.substr(0, 77), true},
        {"no section", noSections, false},
        {"other sections only", bglBytes(sections({BglSection{2, 0, {}, 64}})), false},
        {"second section", twoSections, true},
        {"header size not tested here", bglBytes(header60), true},
    };
    for (const Case &c : cases) {
        writeBglFile("Q.bgl", c.bytes);
        EXPECT_EQ(lf_hasAirportSection("Q.bgl"), c.expected) << c.name;
    }
    // A missing file is answered with false, not with an exception.
    EXPECT_FALSE(lf_hasAirportSection("missing.bgl"));
}

// A table longer than the first read: its later entries count, and it must end before the file does too.
TEST_F(BglDecoder, QuickTestOfALongSectionTable) {
    // Nineteen foreign entries push the airport section to place 20. The table then ends at 56 +
    // 20 * 20 = 456, and the cases below cut the file at 456 and 457 bytes.
    std::vector<BglSection> list(19, BglSection{2, 0, {}, 64});
    list.push_back(BglSection{3, 0, {airport("EHAM", {})}});
    const std::string bytes = bglBytes(sections(list));
    std::string hugeCount = bytes;
    // A section count of 0xFFFFFFFF promises a table far larger than the file. The answer is false
    // although a real airport entry stands among the first 20.
    hugeCount.replace(20, 4, std::string(4, '\xFF'));
    const struct {
        const char *name;
        std::string bytes;
        bool expected;
    } cases[] = {
        {"airport section 20th", bytes, true},
        {"table reaches the end", bytes.substr(0, 56 + 20 * 20), false},
        {"one byte more", bytes.substr(0, 56 + 20 * 20 + 1), true},
        {"other sections only", bglBytes(sections(std::vector<BglSection>(20, BglSection{2, 0, {}, 64}))), false},
        {"count beyond the file", hugeCount, false},
    };
    for (const auto &c : cases) {
        writeBglFile("Q.bgl", c.bytes);
        EXPECT_EQ(lf_hasAirportSection("Q.bgl"), c.expected) << c.name;
    }
}

TEST_F(BglDecoder, FilesWithoutDecodableSectionsGiveNothing) {
    BglFileTable header60 = oneAirport(airport("EHAM", {parking({stand(10, 1)})}));
    header60.headerSize = 60;
    BglFileTable flagged = oneAirport(airport("EHAM", {parking({stand(10, 1)})}));
    // With this flag value the section is passed over just like a file with a 60-byte header: no
    // fault, no report line and no output, although its stand would otherwise be generated.
    flagged.sections[0].flags = 0x10000;
    for (const BglFileTable &table : {header60, flagged}) {
        EXPECT_EQ(decode(table), "");
        EXPECT_TRUE(report().empty());
        EXPECT_FALSE(fs::exists(generatedPath("EHAM")));
    }
}

// An ident for each of many airports: K and three letters.
std::string manyIdent(int i) {
    // The last three letters are the digits of i in base 26: 102 = 3 * 26 + 24 gives KADY. Idents
    // repeat after 26 * 26 * 26 = 17576, far beyond the 103 used here.
    return {'K', static_cast<char>('A' + i / 676 % 26), static_cast<char>('A' + i / 26 % 26),
            static_cast<char>('A' + i % 26)};
}

// Each subsection's records are walked within the extent its table entry gives them: every airport is
// decoded once however many airport sections the file has, a section's later subsections are walked too,
// and a record that lies behind the airport sections' extents is no airport.
TEST_F(BglDecoder, EachSubsectionIsWalkedWithinItsExtent) {
    std::vector<BglSection> list;
    std::vector<std::string> idents;
    for (int i = 0; i < 100; ++i) {
        idents.push_back(manyIdent(i));
        list.push_back(BglSection{3, 0, {airport(idents.back(), {parking({stand(10, 1)})})}});
    }
    // The last member spreads the section's airports over more than one subsection, so a walk that
    // stopped after the first would miss some of KADW, KADX and KADY.
    BglSection split{3, 0, {}, 0, true};
    for (int i = 100; i < 103; ++i) {
        idents.push_back(manyIdent(i));
        split.airports.push_back(airport(idents.back(), {parking({stand(10, 1)})}));
    }
    list.push_back(split);
    // A well-formed airport record under section type 2. It lies behind the airport sections, so
    // FAKE would turn up if a walk ran past its extent.
    list.push_back(BglSection{2, 0, {airport("FAKE", {parking({stand(10, 1)})})}});
    EXPECT_EQ(decode(sections(list)), "");
    for (const std::string &ident : idents)
        EXPECT_EQ(reportCount("Generated " + ident + ".xml: 1 position"), 1u) << ident;
    EXPECT_FALSE(fs::exists(generatedPath("FAKE")));
    // 100 airports in sections of their own plus 3 in the split one, each counted once.
    EXPECT_EQ(scanLinkedCount, 103);
}

// A file cut off inside its last airport section: an extent that reaches past the end of the file ends
// with the file, and a record that the end cuts in two is the range fault; the airports before it are
// decoded once each.
TEST_F(BglDecoder, FileCutOffInsideItsLastSection) {
    BglFileTable table = sections(
        {BglSection{3, 0, {airport("EHAM", {parking({stand(10, 1)})})}},
         BglSection{3, 0, {airport("EGLL", {parking({stand(10, 1)})}), airport("LFPG", {parking({stand(10, 1)})})}}});
    const std::string whole = bglBytes(table);
    // Without LFPG the file is shorter by just that record, so the new size is the offset at which
    // the record starts in whole. Cutting there leaves an extent that claims more than the file
    // has but no broken record; 12 bytes further on the record has begun, and reading it fails.
    table.sections.back().airports.pop_back();
    const std::size_t lastRecord = bglBytes(table).size(); // the header does not change
    const struct {
        std::size_t length;
        const char *fault;
    } cases[] = {{lastRecord, ""}, {lastRecord + 12, "invalid vector subscript"}};
    for (const auto &c : cases) {
        resetScan();
        EXPECT_EQ(decode(whole.substr(0, c.length)), c.fault) << c.length;
        EXPECT_EQ(reportCount("Generated EHAM.xml: 1 position"), 1u) << c.length;
        EXPECT_EQ(reportCount("Generated EGLL.xml: 1 position"), 1u) << c.length;
        EXPECT_EQ(reportStartingWith("Generated LFPG"), 0u) << c.length;
        EXPECT_EQ(scanLinkedCount, 2) << c.length;
    }
}

TEST_F(BglDecoder, BothRecordFormsWithTheirOwnListKind) {
    // The two airline codes lengthen this row, so the row behind it is found only when the walk
    // adds their length. Name code 2 with number 7 becomes p7, and kind 5 makes it cargo.
    BglParkingRow withCodes = stand(2, 7, 25.0f, 5);
    withCodes.airlineCodes = 2;
    BglParkingList mismatchedNew = parking({stand(10, 1)});
    // List kind 0x003D belongs to the old record form and 0x00AD to the new one. CCCC and DDDD
    // each carry the other form's kind, so their lists are passed over and no file is generated.
    mismatchedNew.kind = 0x003D;
    BglParkingList mismatchedOld = parking({stand(10, 1)});
    mismatchedOld.kind = 0x00AD;
    const BglFileTable table =
        sections({BglSection{3,
                             0,
                             {airport("AAAA", {parking({withCodes, stand(10, 2)})}),
                              airport("BBBB", {parking({withCodes, stand(10, 2)})}, true),
                              airport("CCCC", {mismatchedNew}, true), airport("DDDD", {mismatchedOld})}}});
    EXPECT_EQ(decode(table), "");
    // The same rows must give the same stands in both forms, including g2, which lies behind the
    // longer row.
    for (const char *icao : {"AAAA", "BBBB"}) {
        const pugi::xml_document doc = generated(icao);
        EXPECT_EQ(standIds(doc), (std::vector<std::string>{"g2", "p7"})) << icao;
        const pugi::xml_node p7 = doc.child("parkpositions").find_child_by_attribute("id", "p7");
        EXPECT_STREQ(p7.attribute("radius").value(), "25.0") << icao;
        EXPECT_STREQ(p7.attribute("cargo").value(), "true") << icao;
    }
    EXPECT_FALSE(fs::exists(generatedPath("CCCC")));
    EXPECT_FALSE(fs::exists(generatedPath("DDDD")));
    EXPECT_EQ(reportStartingWith("Generated CCCC"), 0u);
}

// The text is returned even when the ident is refused: "EHA" comes back with valid set to false.
// Characters are packed in base 38 above the low five bits, which do not change the result: 37
// with low bits 0 or 31 gives an empty text both times. The value 38 is 1 * 38 + 0, which gives a
// 6 and a blank.
TEST(BglIdent, FourCharactersWithoutBlankAreValid) {
    struct Case {
        std::uint32_t packed;
        std::string text;
        bool valid;
    } cases[] = {
        {bglPackedIdent("EHAM"), "EHAM", true},  {bglPackedIdent("K1A9"), "K1A9", true},
        {bglPackedIdent("EHA"), "EHA", false},   {bglPackedIdent("EHAMX"), "EHAMX", false},
        {bglPackedIdent("EH M"), "EH M", false}, {37u << 5, "", false},
        {(37u << 5) | 31u, "", false},           {38u << 5, "6 ", false}, // digit 1 is character code 54
    };
    for (const Case &c : cases) {
        // Starting at true, a false result proves that the call cleared the flag.
        bool valid = true;
        EXPECT_EQ(lf_decodeIdentifierOrRegionCode(c.packed, valid), c.text) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

// The value is rounded to whole feet before the range is tested, and outside the range the answer
// is 0. -6218 mm is -20.40 feet and rounds to -20, which is allowed; -6249 mm is -20.502 and
// rounds to -21, giving 0. At the top, 3048122 mm rounds to 10000 and 3048153 mm to 10001.
TEST(BglAltitude, FeetWithinMinus20To10000) {
    struct Case {
        std::int32_t millimetres;
        std::int32_t feet;
    } cases[] = {{0, 0},           {-6218, -20}, {-6249, 0},     {3048000, 10000},
                 {3048122, 10000}, {3048153, 0}, {304800, 1000}, {-1000, -3}};
    for (const Case &c : cases)
        EXPECT_EQ(lf_altitudeFeet(c.millimetres), c.feet) << c.millimetres;
}

// From 12 on, the letter is the character whose code is 53 above the name code: 12 gives 65, which
// is A, and 37 gives 90, which is Z. The same step goes on past Z, so 38 gives [ and 44 gives a.
// Codes 0 and 11 have no letters.
TEST(BglStandLetters, NameCodes) {
    const std::pair<unsigned, const char *> cases[] = {{0, ""},    {1, "r"},  {3, "np"}, {5, "sep"},
                                                       {9, "nwp"}, {10, "g"}, {11, ""},  {12, "A"},
                                                       {37, "Z"},  {38, "["}, {44, "a"}, {63, "t"}};
    for (const auto &[code, letters] : cases)
        EXPECT_EQ(lf_standIdLetters(code), letters) << code;
}

TEST_F(BglDecoder, NameAltitudeAndFieldsOfTheFile) {
    BglAirport a = airport("EHAM", {BglName{"Z\xFCrich \x80 Schiphol", {}}, parking({stand(10, 1)})});
    // -3000 mm is -9.84 feet, which rounds to the -10 expected below.
    a.altitudeMm = -3000;
    EXPECT_EQ(decode(oneAirport(a)), "");
    const pugi::xml_document doc = generated("EHAM");
    EXPECT_EQ(parameter(doc, "airport_name"), "Z\xC3\xBCrich \xE2\x82\xAC Schiphol") << "Windows-1252 to UTF-8";
    EXPECT_EQ(parameter(doc, "altitude"), "-10");
    EXPECT_EQ(parameter(doc, "publisher"), "unknown");
    EXPECT_EQ(parameter(doc, "BGLpath"), scenery);
    EXPECT_EQ(parameter(doc, "num_parkpos"), "1");
}

// A name that differs from the one held clears it, and the next is then taken as if it were the
// first: Alpha, Beta, Gamma goes from Alpha to empty to Gamma. Repeating the held name changes
// nothing.
TEST_F(BglDecoder, NameSubrecords) {
    const std::string long54(54, 'N');
    struct Case {
        const char *name;
        std::vector<BglSubrecord> names;
        std::string expected;
    } cases[] = {
        {"at most 45 characters", {BglName{long54, {}}}, std::string(45, 'N')},
        {"two different names", {BglName{"Alpha", {}}, BglName{"Beta", {}}}, ""},
        {"a third sets it again", {BglName{"Alpha", {}}, BglName{"Beta", {}}, BglName{"Gamma", {}}}, "Gamma"},
        {"the same name twice", {BglName{"Alpha", {}}, BglName{"Alpha", {}}}, "Alpha"},
    };
    for (Case &c : cases) {
        // Without a stand no file would be generated to read the name from.
        c.names.push_back(parking({stand(10, 1)}));
        EXPECT_EQ(decode(oneAirport(airport("EHAM", c.names))), "") << c.name;
        EXPECT_EQ(parameter(generated("EHAM"), "airport_name"), c.expected) << c.name;
    }
}

TEST_F(BglDecoder, NameReachingPastTheEndKeepsWhatWasRead) {
    // The name subrecord is the last thing in the file and claims 40 bytes more than there are.
    BglAirport a = airport("EHAM", {BglName{"Edge", 50}});
    std::string bytes = bglBytes(oneAirport(a));
    // The overrun inside the name is logged and not passed on as a range fault, unlike a parking
    // list that runs past the end.
    EXPECT_EQ(decode(bytes), "");
    EXPECT_NE(logFileText().find("lf_decodeAirportNAMEEXCEPTION"), std::string::npos);
    // The record has no stands, so nothing is generated.
    EXPECT_FALSE(fs::exists(generatedPath("EHAM")));

    // 20 bytes make 5 words, the count that the log line gives. Offset 0 is refused and the result
    // is empty.
    const ozk::BglWords words(std::string(20, 'x'));
    EXPECT_EQ(lf_decodeAirportNAME(words, 0), "");
    EXPECT_NE(logFileText().find("! o3: 0 of d out of range nrDWORDS: 5"), std::string::npos);
}

// Eight rows go in and three come out. Radii of exactly 1.0 and 200.0 are reported and dropped
// while 1.05 stays; kinds 0 and 12 go without a report line; the stand at 0,0 is reported as an
// incorrect position.
TEST_F(BglDecoder, ParkingFilters) {
    BglParkingRow nullIsland = stand(10, 9);
    nullIsland.lat = 0.0;
    nullIsland.lon = 0.0;
    const BglFileTable table = oneAirport(airport(
        "EHAM", {parking({stand(10, 1, 1.0f), stand(10, 2, 200.0f), stand(10, 3, 1.05f), stand(10, 4, 20.0f, 0),
                          stand(10, 5, 20.0f, 12), stand(10, 6, 20.0f, 5), stand(10, 7, 20.0f, 8), nullIsland})}));
    EXPECT_EQ(decode(table), "");
    EXPECT_TRUE(reportHas("skipped position with radius 1.0 meters, in " + scenery));
    EXPECT_TRUE(reportHas("skipped position with radius 200.0 meters, in " + scenery));
    EXPECT_EQ(reportStartingWith("lat/lon: 0.000000,0.000000, incorrect (skipped) "), 1u);
    const pugi::xml_document doc = generated("EHAM");
    EXPECT_EQ(standIds(doc), (std::vector<std::string>{"g3", "g6", "g7"})) << "kinds 0 and 12 dropped silently";
    const pugi::xml_node parkpositions = doc.child("parkpositions");
    // Joins the two attributes as cargo/ramp: kind 1 reads false/true, kind 5 true/true and kind 8
    // false/false.
    const auto flags = [&](const char *id) {
        const pugi::xml_node p = parkpositions.find_child_by_attribute("id", id);
        return std::string(p.attribute("cargo").value()) + "/" + p.attribute("ramp").value();
    };
    EXPECT_EQ(flags("g3"), "false/true");
    EXPECT_EQ(flags("g6"), "true/true");
    EXPECT_EQ(flags("g7"), "false/false");
    EXPECT_EQ(reportCount("Generated EHAM.xml: 3 positions"), 1u);
}

// Pads are numbered as they are accepted, so the double and the invalid one use up no number and
// third becomes helipad2. A pad behind the parking list is not taken.
TEST_F(BglDecoder, Helipads) {
    BglHelipadRow first{51.5, -0.45, 30.0f, 0.0f};
    BglHelipadRow again = first;
    BglHelipadRow third{51.51, -0.46, 20.0f, 90.0f};
    // A longitude of 0.01 does not save a pad at latitude 0.
    BglHelipadRow invalid{0.0, 0.01, 20.0f, 0.0f};
    BglHelipadRow afterList{51.52, -0.47, 20.0f, 0.0f};
    const BglFileTable table = oneAirport(
        airport("EGLL", {BglName{"Heathrow", {}}, first, again, invalid, third, parking({stand(10, 1)}), afterList}));
    EXPECT_EQ(decode(table), "");
    const pugi::xml_document doc = generated("EGLL");
    EXPECT_EQ(standIds(doc), (std::vector<std::string>{"g1", "helipad1", "helipad2"}));
    const pugi::xml_node parkpositions = doc.child("parkpositions");
    const pugi::xml_node helipad1 = parkpositions.find_child_by_attribute("id", "helipad1");
    // The size of 30 in the record is a diameter, so half of it is written.
    EXPECT_STREQ(helipad1.attribute("radius").value(), "15.0");
    EXPECT_STREQ(helipad1.attribute("heading").value(), "360.0");
    EXPECT_STREQ(helipad1.attribute("heli").value(), "true");
    EXPECT_STREQ(parkpositions.find_child_by_attribute("id", "helipad2").attribute("heading").value(), "90.0");
    // The report line names the airport by its name subrecord, which stands before the pads in
    // this record.
    EXPECT_EQ(reportStartingWith("double helipad Heathrow (skipped) 51.500000,-0.450000"), 1u);
    EXPECT_EQ(reportStartingWith("lat/lon helipad incorrect (skipped): 0.000000,0.010000"), 1u);
    EXPECT_TRUE(reportHas("Generated EGLL.xml: 3 positions, of which 2 helipads"));
}

// Stands that share an id are ordered by falling radius; the first keeps g12 and the next take a,
// b and so on. Radii 20, 40, 30 thus give g12 at 40, g12a at 30 and g12b at 20. Seven stands can
// share an id, g12 and g12a to g12f. With eight, the last in list order is left out before the
// ordering, so radius 17 is missing, 16 takes the plain id and one warning is reported.
TEST_F(BglDecoder, DuplicateIdsTakeLettersAndTheLargestRadiusKeepsThePlainId) {
    struct Case {
        const char *name;
        std::vector<float> radii;
        std::vector<std::pair<std::string, std::string>> idRadius; // in id order
        std::size_t warnings;
    } cases[] = {
        {"three", {20, 40, 30}, {{"g12", "40.0"}, {"g12a", "30.0"}, {"g12b", "20.0"}}, 0},
        {"eight",
         {10, 11, 12, 13, 14, 15, 16, 17},
         {{"g12", "16.0"},
          {"g12a", "15.0"},
          {"g12b", "14.0"},
          {"g12c", "13.0"},
          {"g12d", "12.0"},
          {"g12e", "11.0"},
          {"g12f", "10.0"}},
         1},
    };
    for (const Case &c : cases) {
        std::vector<BglParkingRow> rows;
        for (const float radius : c.radii)
            rows.push_back(stand(10, 12, radius));
        rows.push_back(stand(10, 3)); // an id of its own keeps it
        resetScan();
        EXPECT_EQ(decode(oneAirport(airport("EHAM", {parking(rows)}))), "") << c.name;
        const pugi::xml_document doc = generated("EHAM");
        std::vector<std::pair<std::string, std::string>> found;
        // g3 is left out so that found holds the g12 group alone, in the order of the file.
        for (const pugi::xml_node p : doc.child("parkpositions").children("parkpos"))
            if (std::string_view(p.attribute("id").value()) != "g3")
                found.emplace_back(p.attribute("id").value(), p.attribute("radius").value());
        EXPECT_EQ(found, c.idRadius) << c.name;
        EXPECT_EQ(reportCount("===> ===> Warning more then 6 the same ids g12, in " + scenery), c.warnings) << c.name;
    }
}

// Among equal radii the list order decides: longitudes 4.70, 4.71 and 4.72 go to g12, g12a and
// g12b. An unstable sort could hand the letters out differently.
TEST_F(BglDecoder, EqualRadiiKeepTheListOrder) {
    std::vector<BglParkingRow> rows{stand(10, 12), stand(10, 12), stand(10, 12)};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].lon = 4.7 + 0.01 * static_cast<double>(i);
    EXPECT_EQ(decode(oneAirport(airport("EHAM", {parking(rows)}))), "");
    const pugi::xml_document doc = generated("EHAM");
    const pugi::xml_node parkpositions = doc.child("parkpositions");
    EXPECT_STREQ(parkpositions.find_child_by_attribute("id", "g12").attribute("longitude").value(), "4.700000");
    EXPECT_STREQ(parkpositions.find_child_by_attribute("id", "g12b").attribute("longitude").value(), "4.720000");
}

// A walk moves on by the size it reads, so a size of 0 would keep it on the same record for ever.
TEST_F(BglDecoder, ZeroSizesEndTheirWalk) {
    // A subrecord of size 0 ends the record's walk: the parking list behind it is not reached.
    EXPECT_EQ(decode(oneAirport(airport("EHAM", {BglOtherRecord{0x0055, 0}, parking({stand(10, 1)})}))), "");
    EXPECT_FALSE(fs::exists(generatedPath("EHAM")));
    // A record of size 0 ends the section's walk: the airport behind it is not reached.
    BglAirport empty = airport("EGLL", {});
    empty.size = 0;
    EXPECT_EQ(decode(sections({BglSection{3, 0, {empty, airport("LFPG", {parking({stand(10, 1)})})}}})), "");
    EXPECT_FALSE(fs::exists(generatedPath("LFPG")));
}

TEST_F(BglDecoder, ListRunningPastTheEndStopsTheFileButKeepsItsLink) {
    loadPublishers({"FlyTampa"});
    // The archived file gives the link step something to link to; the path text below names the
    // same publisher.
    ozk::test::writeFileText(archiveThirdpartyFolder / "FlyTampa" / "EHAM.xml", "<parameters/>");
    BglParkingList list = parking({stand(10, 1), stand(10, 2), stand(10, 3)});
    // The list claims 10 stands but holds 3, so reading goes on past the end of the file.
    list.declaredCount = 10;
    writeBglFile("AP.bgl", oneAirport(airport("EHAM", {list})));
    const std::string text = "D:\\FlyTampa\\AP.bgl";
    // decode is not used here because it passes the scenery constant, whose path names no
    // publisher and would give no link.
    try {
        lf_toParkingPositions("AP.bgl", text);
        ADD_FAILURE() << "no range fault";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    // The fault is both reported and passed on to the caller, so the report line is checked as
    // well as the exception.
    EXPECT_TRUE(reportHas("===> !? Exception in lf_toParkingPositions: " + text));
    // The link survives the fault, while the generated file, which needs the whole list, is not
    // written.
    EXPECT_TRUE(fs::exists(myThirdpartyFolder / "EHAM.txt"));
    EXPECT_FALSE(fs::exists(generatedPath("EHAM")));
}

// Every prefix of a valid file, and the file with each word set to 0 or to all ones: the decoder ends
// normally or with the range fault, never reads outside the file and never loops for ever.
TEST_F(BglDecoder, HostileFilesEndCleanly) {
    // Airline codes give this row a variable length, and g1 appears twice in the list below, so
    // the damaged files also reach the code for row lengths and for double ids.
    BglParkingRow coded = stand(10, 2);
    coded.airlineCodes = 3;
    const std::string valid = bglBytes(oneAirport(
        airport("EHAM", {BglName{"Hostile", {}}, BglHelipadRow{}, parking({stand(10, 1), coded, stand(10, 1)})})));
    std::vector<std::string> files;
    // Length 0 and the full length are both included, which makes valid.size() + 1 prefixes.
    for (std::size_t length = 0; length <= valid.size(); ++length)
        files.push_back(valid.substr(0, length));
    // The step of 4 hits whole words; a remainder shorter than a word would not be touched.
    for (std::size_t at = 0; at + 4 <= valid.size(); at += 4)
        for (const char fill : {'\0', '\xFF'}) {
            // Starting from a fresh copy keeps the damage to one word per file.
            std::string broken = valid;
            broken.replace(at, 4, 4, fill);
            files.push_back(broken);
        }
    for (const std::string &bytes : files) {
        // This stands outside the try block, so a prefix that ends inside a word, such as 5 bytes,
        // must not make the constructor throw.
        const ozk::BglWords words(bytes);
        try {
            // An exception of another type is not caught here and fails the test.
            lf_decodeBglWords(words, scenery);
        } catch (const std::out_of_range &e) {
            EXPECT_STREQ(e.what(), "invalid vector subscript");
        }
    }
    try {
        // Here the fault is required, not merely allowed as in the loop above.
        lf_decodeBglWords(ozk::BglWords(std::string(4, '\0')), scenery);
        ADD_FAILURE() << "one word is a range fault";
    } catch (const std::out_of_range &) {
    }
}

} // namespace

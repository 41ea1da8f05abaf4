/*
 * Checks the parking file writer and reader against each other and against fixed text. An
 * AirportFile is built in memory, saved with gf_writeApf, loaded through pugixml and
 * lf_readParkPositions and saved once more, so a value that changes on the way shows as a
 * difference in bytes. Other tests feed prepared XML to the reader and look at the stands and
 * options it makes. The reader leaves its result in the global stands, which has to be emptied
 * before a second read. The writer's form depends on its learned argument and on apfHandmade, and
 * part of its parameters comes from the live settings.
 */
#include "airports/parking_file.h"

#include "core/settings.h"
#include "core/xml.h"
#include "liveries/dbase.h"
#include "tests/airports/work_folder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/parking_builder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <numbers>

namespace fs = std::filesystem;
using ozk::test::ParkingOpt;
using ozk::test::ParkingStand;

namespace {

using ozk::test::readFileText;

class ParkingFileTest : public ozk::test::AirportsWorkFolder {
protected:
    // The settings are global and outlive the test object, so the ones changed by the learned
    // form's test go back to their defaults here, even when an assertion ends the test early.
    ~ParkingFileTest() override {
        MAX_LIVE.set(MAX_LIVE.defaultValue);
        LATERAL_RANGE.set(LATERAL_RANGE.defaultValue);
        WEEK.set(WEEK.defaultValue);
    }

    // Reads a file the way the park airport's load does: the parameters, the stands, and the marks that
    // only learned files carry.
    static AirportFile readBack(const fs::path &path, const std::string &icao) {
        pugi::xml_document doc;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(doc.load_file(path.c_str()));
        AirportFile file;
        file.icao = icao;
        file.airportName = lf_apfStringParameter(doc, "airport_name").value_or("");
        file.publisher = lf_apfStringParameter(doc, "publisher").value_or("");
        file.bglPath = lf_apfStringParameter(doc, "BGLpath").value_or("");
        file.altitude = lf_apfIntParameter(doc, "altitude").value_or(0);
        // The Qf values stand only in the handmade form and the altitude is missing from the plain
        // learned form. The fallbacks do no harm to the byte comparison, since a form that leaves
        // a value out on the first write leaves it out on the second too.
        file.qfReal = lf_apfIntParameter(doc, "Qf_real").value_or(-1);
        file.qfSoft = lf_apfIntParameter(doc, "Qf_soft").value_or(-1);
        // A stand in the change or id form of a learned file has no radius of its own; the reader skips
        // stands without one, so the read back gives it a stand-in that such forms never write.
        for (pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos"))
            if (!parkpos.attribute("radius")) parkpos.append_attribute("radius").set_value("1");
        // Emptied first, so that index 0 in the loop below is the first stand of this file and not
        // one left by an earlier read.
        stands.clear();
        lf_readParkPositions(doc, path);
        // Marks are matched to stands by position alone. This holds as long as the reader takes
        // each parkpos; a skipped one would shift the later marks to the wrong stand and let the
        // index run past the end.
        std::size_t i = 0;
        for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos")) {
            stands[i].manual = gf_getAttrBool(parkpos, "manual");
            stands[i].radiusChange = gf_getAttrBool(parkpos, "radius_change");
            stands[i].cargoChange = gf_getAttrBool(parkpos, "cargo_change");
            ++i;
        }
        file.stands = std::move(stands);
        // A vector that was moved from has no promised content, so it is cleared to give the next
        // reader an empty list.
        stands.clear();
        return file;
    }

    // Writes the file, reads it back and writes it again: both writes must give the same bytes.
    std::string roundTrip(const AirportFile &file, bool learned) {
        // Both copies carry the same file name and differ only in the folder. The paths are
        // relative to the working folder of the test.
        const fs::path first = "first/" + file.icao + ".xml";
        const fs::path second = "second/" + file.icao + ".xml";
        // gf_writeApf fails when the folder is missing, so both have to exist before the first
        // write.
        fs::create_directories("first");
        fs::create_directories("second");
        EXPECT_TRUE(gf_writeApf(file, first, learned));
        // readBack hands over only what the file itself held. Anything the reader loses is
        // therefore missing from the second file and breaks the comparison below, which covers the
        // meta block as well.
        EXPECT_TRUE(gf_writeApf(readBack(first, file.icao), second, learned));
        const std::string bytes = readFileText(first);
        EXPECT_EQ(bytes, readFileText(second));
        return bytes;
    }

    // Cuts off the meta block so that the rest can be compared with fixed text. The 8 is the
    // length of the closing tag, 7 characters, plus its line break. Without a meta block the
    // result is empty and the comparison fails.
    static std::string afterMeta(const std::string &bytes) {
        const std::size_t at = bytes.find("</meta>\n");
        return at == std::string::npos ? "" : bytes.substr(at + 8);
    }
};

// The registration comes first here, while StandOption takes airline and type before it, so the
// arguments are reordered. hh is a bit mask in which bit n stands for half-hour n: 0b1110 is
// written as "1,2,3".
StandOption option(std::string reg, std::string airline, std::string type, std::string csA, std::string csB,
                   std::uint64_t hh, std::int32_t id, std::int32_t day, bool soft = false) {
    return {
        std::move(airline), std::move(type), std::move(reg), std::move(csA), std::move(csB), hh, id, day, true, soft};
}

// Three stands that differ in what gets written: a plain one, a helicopter stand and a cargo ramp
// in the southern hemisphere. The three flags at the end of each are cargo, ramp and heli in that
// order. Radii are given in metres and headings in radians, so pi / 2 comes out as 90.0 and 3.0 as
// 171.9.
AirportFile sampleFile(const std::string &publisher) {
    AirportFile file{"EGXX", "Test Field", "C:\\Scenery\\EGXX.bgl", publisher, 0, 30, 12, 250, {}};
    file.stands.emplace_back("A1", std::vector<StandOption>{}, StandPosition{51.5, -0.25, std::numbers::pi / 2}, 18.52,
                             false, false, false);
    file.stands.emplace_back("H1", std::vector<StandOption>{}, StandPosition{51.6, -0.26, 0.0}, 10.0, true, false,
                             true);
    file.stands.emplace_back("R 7", std::vector<StandOption>{}, StandPosition{-33.123456789, 151.5, 3.0}, 25.0, true,
                             true, false);
    return file;
}

// With learned false, each stand is written with its full position. H1 is flagged both cargo and
// heli, and its line shows heli in place of cargo. The cargo flag is thus gone after the read
// back, yet the second write still gives the same line.
TEST_F(ParkingFileTest, ArchivedAndGeneratedFormsRoundTrip) {
    const std::string stock = roundTrip(sampleFile("stock"), false);
    EXPECT_EQ(afterMeta(stock), R"(<parameters>
	<parameter name="airport_name" value="Test Field" />
	<parameter name="publisher" value="stock" />
	<parameter name="altitude" value="250" />
	<parameter name="num_parkpos" value="3" />
</parameters>
<parkpositions>
	<parkpos id="A1" latitude="51.500000" longitude="-0.250000" heading="90.0" radius="18.5" cargo="false" ramp="false" />
	<parkpos id="H1" latitude="51.600000" longitude="-0.260000" heading="0.0" radius="10.0" heli="true" ramp="false" />
	<parkpos id="R 7" latitude="-33.123457" longitude="151.500000" heading="171.9" radius="25.0" cargo="true" ramp="true" />
</parkpositions>
)");
    EXPECT_TRUE(stock.starts_with("<?xml version=\"1.0\"?>\n<meta>\n"));

    // A generated file of an unknown publisher names its BGL file.
    const std::string generated = roundTrip(sampleFile("unknown"), false);
    EXPECT_NE(generated.find(R"(<parameter name="BGLpath" value="C:\Scenery\EGXX.bgl" />)"), std::string::npos);
    EXPECT_EQ(stock.find("BGLpath"), std::string::npos);
}

// Positions, headings and radii come out as their fixed forms ("{:.6f}", "{:.1F}") give them, also for the
// values that lie on or near a rounding step, near zero and near the limits.
TEST_F(ParkingFileTest, NumbersAreWrittenAsTheirFixedFormsGiveThem) {
    // The first row rounds to zero from below, where the sign stays in the text as "-0.000000".
    // The second has a heading of a full turn, 2 pi. Radii such as 12.25 and 199.95 sit on the
    // step between two decimals.
    const struct {
        double lat, lon, headingRad, radiusM;
    } rows[] = {
        {-0.0000004, -0.0000005, 0.0, 0.05},
        {89.9999995, -179.9999995, 6.283185307179586, 12.25},
        {51.1234565, 4.0000005, std::numbers::pi / 4, 199.95},
        {-33.5, 151.5, 1e-9, 1.05},
    };
    for (const auto &row : rows) {
        AirportFile file{"EGXX", "Field", "", "stock", 0, 0, 0, 0, {}};
        // The reference stays valid because no further stand is added to this file.
        const Stand &stand =
            file.stands.emplace_back("A1", std::vector<StandOption>{}, StandPosition{row.lat, row.lon, row.headingRad},
                                     row.radiusM, false, false, false);
        ASSERT_TRUE(gf_writeApf(file, "EGXX.xml", false));
        // The expected text is made from the stored fields, not from the row. The radius is kept
        // in nautical miles, and dividing by 1852 and multiplying again can move a value such as
        // 12.25 just across a rounding step; the writer sees the same moved value.
        const std::string expected =
            fmt::format(R"(latitude="{:.6f}" longitude="{:.6f}" heading="{:.1F}" radius="{:.1F}")", stand.lat,
                        stand.lon, stand.heading * (180.0 / std::numbers::pi), stand.radius * 1852.0);
        EXPECT_NE(readFileText("EGXX.xml").find(expected), std::string::npos) << expected;
    }
}

// A learned file stores only what differs from the parking file. A radius change writes the
// radius, a cargo change the cargo flag, a manual stand its whole position, and B2, which has no
// mark, just its id. Each mark is set on a different stand so that the forms do not mix.
TEST_F(ParkingFileTest, LearnedFormRoundTrips) {
    AirportFile file = sampleFile("ORBX");
    file.stands[0].radiusChange = true;
    file.stands[1].manual = true;
    file.stands[2].cargoChange = true;
    file.stands.emplace_back("B2", std::vector<StandOption>{}, StandPosition{1.0, 2.0, 0.5}, 30.0, false, true, false);
    // The options cover the edges of the text form: two call signs joined by a colon, one without
    // a colon, and none, which drops cs altogether. An empty mask gives hh="", and bit 47 is the
    // last half-hour of the day, from 23:30. The shift needs a 64-bit operand, since an int is too
    // narrow for it.
    file.stands[0].options = {option("G-ABCD", "BAW", "A320", "BAW12", "BAW13", 0b1110, 1, 1),
                              option("", "EZY", "A319", "", "", 0, 2, 2, true), option("X", "Y", "Z", "", "", 1, 3, 3),
                              option("D-AAAA", "DLH", "A321", "DLH1", "", std::uint64_t{1} << 47, 4, 7)};
    // An entry a fill refused is history all the same.
    file.stands[0].options[2].refused = true;
    // These values reach the file from the live settings and not from the AirportFile, so readBack
    // need not carry them for the second write to match. MAX_LIVE has to differ from its default
    // to appear at all.
    MAX_LIVE.set(120);
    LATERAL_RANGE.set(25);
    WEEK.set(true);
    const std::string bytes = roundTrip(file, true);
    // The altitude of 250 and both Qf values of the sample are missing here, because the plain
    // learned form does not write them.
    EXPECT_EQ(afterMeta(bytes), R"(<parameters>
	<parameter name="airport_name" value="Test Field" />
	<parameter name="publisher" value="ORBX" />
	<parameter name="num_parkpos" value="4" />
	<parameter name="LATERAL_RANGE" value="25" />
	<parameter name="AUTO_RANGE" value="true" />
	<parameter name="WEEK" value="true" />
	<parameter name="PARK_FAKE" value="false" />
	<parameter name="PARK_SOFT" value="true" />
	<parameter name="parking_percentage" value="30" />
	<parameter name="INITIAL_LOAD_ONLY" value="false" />
	<parameter name="MAX_FIT" value="47" />
	<parameter name="RT_PARKTRAFFIC_ONLY" value="false" />
	<parameter name="MAX_LIVE" value="120" />
	<parameter name="LEARN_SOFT" value="true" />
</parameters>
<parkpositions>
	<parkpos id="A1" radius_change="true" radius="18.5">
		<opt reg="G-ABCD" airl="BAW" type="A320" day="1" hh="1,2,3" cs="BAW12:BAW13" />
		<opt reg="" airl="EZY" type="A319" soft="true" day="2" hh="" />
		<opt reg="X" airl="Y" type="Z" day="3" hh="0" />
		<opt reg="D-AAAA" airl="DLH" type="A321" day="7" hh="47" cs="DLH1" />
	</parkpos>
	<parkpos id="H1" latitude="51.600000" longitude="-0.260000" heading="0.0" radius="10.0" heli="true" ramp="false" manual="true" />
	<parkpos id="R 7" cargo_change="true" cargo="true" />
	<parkpos id="B2" />
</parkpositions>
)");

    // At its default MAX_LIVE stays out of a learned file.
    MAX_LIVE.set(MAX_LIVE.defaultValue);
    EXPECT_EQ(roundTrip(file, true).find("MAX_LIVE"), std::string::npos);
}

TEST_F(ParkingFileTest, HandmadeFormWritesEveryStandInFull) {
    AirportFile file = sampleFile("Aerosoft");
    file.stands[0].options = {option("N1", "AAL", "B738", "AAL1", "", 0b11, 1, 4)};
    // The handmade form is chosen by this global together with learned set to true, so it has to
    // be set before the first write and stay set for the second.
    apfHandmade = true;
    const std::string bytes = roundTrip(file, true);
    const std::string text = afterMeta(bytes);
    EXPECT_TRUE(text.starts_with(R"(<parameters>
	<parameter name="airport_name" value="Test Field" />
	<parameter name="publisher" value="Aerosoft" />
	<parameter name="handmade" value="true" />
	<parameter name="altitude" value="250" />
	<parameter name="num_parkpos" value="3" />
	<parameter name="Qf_real" value="30" />
	<parameter name="Qf_soft" value="12" />
	<parameter name="LATERAL_RANGE" value=)"));
    EXPECT_NE(
        text.find(
            R"(<parkpos id="A1" latitude="51.500000" longitude="-0.250000" heading="90.0" radius="18.5" cargo="false" ramp="false">
		<opt reg="N1" airl="AAL" type="B738" day="4" hh="0,1" cs="AAL1" />)"),
        std::string::npos);
    // R 7 has no change mark and would be reduced to its id in the plain learned form; here it
    // keeps its position.
    EXPECT_NE(text.find(R"(<parkpos id="R 7" latitude=)"), std::string::npos);
}

TEST_F(ParkingFileTest, FailedWriteKeepsTheOldFile) {
    fs::create_directories("airports");
    ASSERT_TRUE(gf_writeApf(sampleFile("stock"), "airports/EGXX.xml", false));
    const std::string before = readFileText("airports/EGXX.xml");

    // A file size limit stands in for a full disk: the larger file breaks off part-way.
    AirportFile larger = sampleFile("stock");
    // At more than 100 bytes a stand, 2000 copies come to over 200 KB, far beyond the limit below.
    // push_back copes with an element of its own vector, even when it has to move the storage.
    for (int i = 0; i < 2000; ++i)
        larger.stands.push_back(larger.stands[0]);
    // Starts as true, so the check below passes only if the call itself reported the failure.
    bool saved = true;
    {
        // The limit holds for this block alone, which keeps it away from the checks and any output
        // that follow.
        ozk::test::FileSizeLimit limit(16384);
        saved = gf_writeApf(larger, "airports/EGXX.xml", false);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(readFileText("airports/EGXX.xml"), before);
    // One entry means that the broken-off write left no partial file beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator("airports"), fs::directory_iterator()), 1);
    // A missing folder is reported as a failure and not created.
    EXPECT_FALSE(gf_writeApf(larger, "no/such/folder/EGXX.xml", false));
}

// Read, save, read: every stand the first read takes comes back alike; what the writer could not keep
// (a radius it writes as 0.0) is refused at the first read already.
TEST_F(ParkingFileTest, WhatTheReaderTakesTheWriterGivesBack) {
    // read tells whether the reader is expected to keep the stand.
    struct Case {
        const char *id;
        const char *attributes;
        bool read;
    };
    // The limits follow from the one decimal that is written: 0.04 would become 0.0 and is
    // refused, while 0.05 is kept. At the upper end 1852 m, one nautical mile, is the largest
    // radius taken. The last three rows lie so close to zero, a pole or a full turn that their
    // written form rounds onto it.
    const Case cases[] = {
        {"tiny", R"(latitude="50" longitude="8" radius="0.04")", false},
        {"least", R"(latitude="50" longitude="8" radius="0.1")", true},
        {"half", R"(latitude="50" longitude="8" radius="0.05")", true},
        {"widest", R"(latitude="50" longitude="8" radius="1852")", true},
        {"too wide", R"(latitude="50" longitude="8" radius="1852.1")", false},
        {"huge", R"(latitude="50" longitude="8" radius="2e11")", false},
        {"south of zero", R"(latitude="-0.0000004" longitude="-0.0000004" radius="20")", true},
        {"pole", R"(latitude="89.9999996" longitude="-179.9999996" heading="359.96" radius="20")", true},
        {"turn back", R"(latitude="-89.9999996" longitude="179.9999996" heading="-359.99" radius="20")", true},
    };
    std::string text = "<parkpositions>";
    for (const Case &c : cases)
        text += fmt::format(R"(<parkpos id="{}" {} />)", c.id, c.attributes);
    ozk::test::writeFileText("EGXX.xml", text + "</parkpositions>");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file("EGXX.xml"));
    lf_readParkPositions(doc, "EGXX.xml");
    // A copy, because stands is emptied and filled again by the second read.
    const std::vector<Stand> first = stands;
    std::vector<std::string> expected;
    for (const Case &c : cases)
        if (c.read) expected.push_back(c.id);
    std::vector<std::string> ids;
    for (const Stand &stand : first)
        ids.push_back(stand.parkposId);
    // Comparing whole lists also proves that the stands keep the order of the file and that a
    // refused one leaves no gap.
    EXPECT_EQ(ids, expected);
    for (const char *refused : {"tiny", "too wide", "huge"})
        EXPECT_NE(ozk::test::logFileText().find(fmt::format("===> stand {} in EGXX.xml skipped: radius", refused)),
                  std::string::npos)
            << refused;

    AirportFile file = sampleFile("stock");
    file.stands = first;
    ASSERT_TRUE(gf_writeApf(file, "saved.xml", false));
    // The refusals of the first read are already in the log, so only the text added after this
    // point counts. It has to stay empty: a stand that was read once must not be refused after
    // saving.
    const std::size_t logBefore = ozk::test::logFileText().size();
    stands.clear();
    ASSERT_TRUE(doc.load_file("saved.xml"));
    lf_readParkPositions(doc, "saved.xml");
    EXPECT_EQ(ozk::test::logFileText().substr(logBefore), "");
    ASSERT_EQ(stands.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(first[i].parkposId);
        EXPECT_EQ(stands[i].parkposId, first[i].parkposId);
        // One written decimal moves a radius by at most 0.05 m. Six decimals move a position by at
        // most half of the 1e-6 allowed below.
        EXPECT_NEAR(stands[i].radius * 1852, first[i].radius * 1852, 0.05);
        EXPECT_NEAR(stands[i].lat, first[i].lat, 1e-6);
        EXPECT_NEAR(stands[i].lon, first[i].lon, 1e-6);
    }
}

// Each option tries one way of writing call signs and half-hours. R3, with its call sign "TOW
// BAW1", yields no option, and those after it are numbered on without a gap, so R4 has id 3.
TEST_F(ParkingFileTest, ReadsStandsAndOptions) {
    ozk::test::writeParkingFile("EGXX.xml", {ozk::test::archiveParameters("Test", "stock", 100, 2, 20, -1),
                                             {ParkingStand{"A1",
                                                           51.5,
                                                           -0.25,
                                                           90.0,
                                                           18.5,
                                                           true,
                                                           false,
                                                           false,
                                                           {{"R1", "BAW", "A320", "AB1:CD2", 1, "14,15,16"},
                                                            {"R2", "", "", "AB1", 2, ""},
                                                            {"R3", "BAW", "", "TOW BAW1", 3, "1"},
                                                            {"R4", "", "", "AB1:", 4, "1,50,3"},
                                                            {"R5", "", "", "AB1:CD2:EF3", 5, "x"},
                                                            {"R6", "", "", ":CD2", 6, "47", true}}},
                                              ParkingStand{"H", 0, 0, 0, 5, false, true, true, {}}}});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file("EGXX.xml"));
    lf_readParkPositions(doc, "EGXX.xml");
    ASSERT_EQ(stands.size(), 2u);
    const Stand &a = stands[0];
    EXPECT_EQ(a.parkposId, "A1");
    // The file gives degrees and metres, the stand holds radians and nautical miles.
    EXPECT_DOUBLE_EQ(a.heading, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(a.radius, 18.5 / 1852);
    EXPECT_EQ(a.sid, 0);
    EXPECT_TRUE(a.cargo);
    EXPECT_FALSE(a.manual || a.taken || a.ramp || a.heli);
    // Room for at least eight neighbours is set aside during the read, although none has been
    // entered yet.
    EXPECT_GE(a.adjacent.capacity(), 8u);

    struct Expected {
        std::int32_t id;
        const char *reg;
        const char *csA;
        const char *csB;
        std::uint64_t hh;
        std::int32_t day;
        bool soft;
    };
    // "14,15,16" sets bits 14 to 16. In "1,50,3" the list ends at 50, which is no half-hour of a
    // day, so 3 is lost and only bit 1 remains. "x" gives an empty mask. With three call signs the
    // second is dropped as well: "AB1:CD2:EF3" leaves AB1 alone, while ":CD2" fills only the
    // second place.
    const Expected expected[] = {
        {1, "R1", "AB1", "CD2", 0b111ull << 14, 1, false},
        {2, "R2", "AB1", "", 0, 2, false},
        {3, "R4", "AB1", "", 0b10, 4, false},
        {4, "R5", "AB1", "", 0, 5, false},
        {5, "R6", "", "CD2", 1ull << 47, 6, true},
    };
    ASSERT_EQ(a.options.size(), std::size(expected));
    // The vector holds no spare room once the read is done.
    EXPECT_EQ(a.options.capacity(), a.options.size());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].reg);
        const StandOption &o = a.options[i];
        EXPECT_EQ(o.id, expected[i].id);
        EXPECT_EQ(o.registration, expected[i].reg);
        EXPECT_EQ(o.callsignA, expected[i].csA);
        EXPECT_EQ(o.callsignB, expected[i].csB);
        EXPECT_EQ(o.halfHours, expected[i].hh);
        EXPECT_EQ(o.weekday, expected[i].day);
        EXPECT_EQ(o.soft, expected[i].soft);
        EXPECT_FALSE(o.learned);
    }
    EXPECT_EQ(a.options[0].airline, "BAW");
    EXPECT_EQ(a.options[0].type, "A320");
    EXPECT_EQ(a.options[1].airline, "");

    const Stand &h = stands[1];
    EXPECT_TRUE(h.heli && h.ramp);
    EXPECT_FALSE(h.cargo);
    EXPECT_TRUE(h.options.empty());
}

TEST_F(ParkingFileTest, RegistrationKnownToTheDataBase) {
    // The third field of a record goes before the first as the airline when it is filled: G-KNWN
    // comes out as SHT, while G-OWNR, where it is empty, comes out as EZY. The type is taken from
    // the record too, so the B744 of the file gives way.
    dbaseRecords["G-KNWN"] = {"BAW", "A320", "SHT", false};
    dbaseRecords["G-OWNR"] = {"EZY", "A319", "", false};
    ozk::test::writeParkingFile("EGXX.xml", {{},
                                             {ParkingStand{"A1",
                                                           1,
                                                           2,
                                                           0,
                                                           20,
                                                           false,
                                                           false,
                                                           false,
                                                           {{"G-KNWN", "XXX", "B744", "SHT1", 1, "1"},
                                                            {"G-OWNR", "XXX", "B744", "EZY1", 1, "1"},
                                                            {"N-UNKN", "XXX", "B744", "XXX1", 1, "1"}}}}});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file("EGXX.xml"));
    lf_readParkPositions(doc, "EGXX.xml");
    ASSERT_EQ(stands.size(), 1u);
    const std::vector<StandOption> &o = stands[0].options;
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].airline + " " + o[0].type, "SHT A320");
    EXPECT_EQ(o[1].airline + " " + o[1].type, "EZY A319");
    EXPECT_EQ(o[2].airline + " " + o[2].type, "XXX B744");

    // The writer leaves out what the data base knows.
    AirportFile file = sampleFile("stock");
    // Keeps only A1, the one stand that is given options.
    file.stands.erase(file.stands.begin() + 1, file.stands.end());
    file.stands[0].options = o;
    // Has to run while the records are still loaded, as they decide which attributes are left out.
    // They are cleared straight after, so that later tests do not find them.
    ASSERT_TRUE(gf_writeApf(file, "learned.xml", true));
    const std::string bytes = readFileText("learned.xml");
    dbaseRecords.clear();
    EXPECT_NE(bytes.find(R"(<opt reg="G-KNWN" day="1" hh="1" cs="SHT1" />)"), std::string::npos);
    EXPECT_NE(bytes.find(R"(<opt reg="N-UNKN" airl="XXX" type="B744" day="1" hh="1" cs="XXX1" />)"), std::string::npos);
}

// A parameter without a value still counts as present and reads as false, 0 or an empty string; an
// absent one gives an empty optional. Of two entries with the same name the first wins, so flag is
// true despite the later "no". "-12x" is read up to the first character that is no digit. Names
// outside the parameters element, such as hidden, are not found.
TEST_F(ParkingFileTest, ParameterReaders) {
    pugi::xml_document doc;
    doc.load_string(R"(<meta/><parameters>
<parameter name="flag" value="yes"/><parameter name="off" value="2"/><parameter name="bare"/>
<parameter name="num" value="-12x"/><parameter name="text" value="a b"/><parameter name="flag" value="no"/>
</parameters><other><parameter name="hidden" value="1"/></other>)");
    EXPECT_EQ(lf_apfBoolParameter(doc, "flag"), true);
    EXPECT_EQ(lf_apfBoolParameter(doc, "off"), false);
    EXPECT_EQ(lf_apfBoolParameter(doc, "bare"), false);
    EXPECT_EQ(lf_apfIntParameter(doc, "num"), -12);
    EXPECT_EQ(lf_apfIntParameter(doc, "bare"), 0);
    EXPECT_EQ(lf_apfIntParameter(doc, "text"), 0);
    EXPECT_EQ(lf_apfStringParameter(doc, "text"), "a b");
    EXPECT_EQ(lf_apfStringParameter(doc, "bare"), "");
    EXPECT_FALSE(lf_apfStringParameter(doc, "hidden"));
    EXPECT_FALSE(lf_apfIntParameter(doc, "missing"));
}

// 21 is 0x15 in the low half and -1 fills the high half with ones. The negative value shows that
// neither half spills into the other and that the sign survives unpacking.
TEST(QualityFactorValue, PacksRealLow) {
    const QualityFactor qf{21, -1};
    EXPECT_EQ(qf.packed(), 0xFFFFFFFF00000015ull);
    EXPECT_EQ(QualityFactor::unpacked(qf.packed()), qf);
}

} // namespace

/*
 * These tests write a data base file into the work folder, have gf_readDbase load it, and check
 * the result through the lookup functions, the tables they draw on and the lines added to the log.
 * Most start from the sample tables and alter only the entries under test, while a few build or
 * insert XML text to reach stored forms that the table writer is not asked for. Tables and log
 * outlive a single read, so a test that reads or looks up repeatedly notes the log count first and
 * compares the difference.
 */
#include "core/folders.h"
#include "core/scrambler.h"
#include "liveries/dbase.h"
#include "tests/liveries/work_folder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/scrambler_encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using ozk::test::writeFileText;

using namespace ozk;
using test::DbaseTables;

class Dbase : public test::WorkFolderTest {
protected:
    // Changes to the tables must be made before this call, since the file is written from them
    // once and then read back at once. A second call in the same test overwrites the file and
    // loads the tables anew.
    void read(const DbaseTables &tables) {
        test::writeDbase(tables, dbaseXmlPath);
        gf_readDbase();
    }
};

TEST_F(Dbase, ReadsEveryTableUnscrambled) {
    read(test::sampleDbase());
    EXPECT_TRUE(gf_isKnownType("B738"));
    EXPECT_FALSE(gf_isKnownType("B7XX"));
    EXPECT_FALSE(gf_isKnownType(""));
    EXPECT_TRUE(gf_isIcaoAirline("KLM"));
    EXPECT_FALSE(gf_isIcaoAirline("XYZ"));
    EXPECT_FALSE(gf_isIcaoAirline(""));
    EXPECT_EQ(similarTypeGroups, (std::vector<std::vector<std::string>>{{"A319", "A320", "A321"}, {"B77L", "B77W"}}));
    const auto klm = gf_lookupRegistration("G-KLMA");
    ASSERT_TRUE(klm);
    EXPECT_EQ(klm->airline, "KLM");
    EXPECT_EQ(klm->type, "E190");
    EXPECT_EQ(klm->operatorAirline, "CFE");
    EXPECT_FALSE(klm->cargo);
    EXPECT_TRUE(gf_lookupRegistration("N123FE")->cargo);
    // An empty airline does not mean an unknown registration: D-EFGH is in the table with type
    // C172 but has no airline.
    EXPECT_EQ(gf_regAirline("D-EFGH"), "");
    EXPECT_EQ(gf_regType("D-EFGH"), "C172");
    EXPECT_EQ(gf_regOperator("G-KLMA"), "CFE");
    EXPECT_EQ(dbaseRecords.size(), test::sampleDbase().registrations.size());
    // The count in the log line is that of the sample's registrations, so adding or removing a
    // sample record means changing the 9 here too.
    EXPECT_EQ(logCount("9 dbase records from \"input/dbase.xml\" read\r\n"), 1u);
}

TEST_F(Dbase, SizeCategoryOrder) {
    DbaseTables t = test::sampleDbase();
    // Each new type goes into two neighbouring lists to show which one wins: BOTH is large and
    // heavy and counts as Large, HVBZ is heavy and buzjet and counts as Heavy, BZRT is buzjet and
    // rotorcraft and counts as Buzjets, RTHP is rotorcraft and high performance and counts as
    // Rotorcraft. They are known types as well.
    t.knownTypes.insert(t.knownTypes.end(), {"BOTH", "BZRT", "RTHP", "HVBZ"});
    t.largeTypes.push_back("BOTH");
    t.heavyTypes.insert(t.heavyTypes.end(), {"BOTH", "HVBZ"});
    t.buzjetTypes.insert(t.buzjetTypes.end(), {"BZRT", "HVBZ"});
    t.rotorcraftTypes.insert(t.rotorcraftTypes.end(), {"BZRT", "RTHP"});
    t.highPerformanceTypes.push_back("RTHP");
    read(t);
    struct Case {
        const char *type;
        AircraftCategory category;
    };
    // The last three cases are the fallback: a type in none of the category lists, an unknown type
    // and an empty one all give Light, without an error.
    for (auto c : {Case{"BOTH", AircraftCategory::Large}, Case{"HVBZ", AircraftCategory::Heavy},
                   Case{"BZRT", AircraftCategory::Buzjets}, Case{"RTHP", AircraftCategory::Rotorcraft},
                   Case{"F16", AircraftCategory::HighPerf}, Case{"C172", AircraftCategory::Light},
                   Case{"NONE", AircraftCategory::Light}, Case{"", AircraftCategory::Light}}) {
        EXPECT_EQ(gf_sizeCategory(c.type), c.category) << c.type;
    }
}

TEST_F(Dbase, RegistrationRule) {
    DbaseTables t = test::sampleDbase();
    // The entries are chosen to collide once their dashes are dropped: GA-BCD and G-ABCD both
    // become GABCD, GA-BC and G-ABC both become GABC. Each has its own airline, so the airline
    // found tells which entry was matched.
    t.registrations = {{"GA-BCD", "AAA", "A320", ""}, {"G-ABCD", "BBB", "A320", ""}, {"H-ABCD", "CCC", "A320", ""},
                       {"GA-BC", "DDD", "A320", ""},  {"G-ABC", "EEE", "A320", ""},  {"HABC", "FFF", "A320", ""}};
    t.airlines = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"};
    read(t);
    struct Case {
        const char *registration;
        const char *airline; // "" = not found
    };
    // A code without a dash may find a dashed entry: GABCD gives GA-BCD's airline AAA, not BBB,
    // and HABCD gives CCC from H-ABCD. This does not reach the four-character GABC, which stays
    // unknown, while HABC is found because it is stored just so. A code that has a dash must match
    // as it stands, so HA-BCD does not find H-ABCD.
    for (auto c : {Case{"GABCD", "AAA"}, Case{"GA-BCD", "AAA"}, Case{"G-ABCD", "BBB"}, Case{"HABCD", "CCC"},
                   Case{"H-ABCDE", ""}, Case{"HA-BCD", ""}, Case{"GABC", ""}, Case{"HABC", "FFF"}, Case{"G-ABC", "EEE"},
                   Case{"", ""}, Case{"XABCD", ""}}) {
        const auto record = gf_lookupRegistration(c.registration);
        // Every entry of this test has an airline, so an empty expected airline can stand for "not
        // found". The three lookup functions must agree on each code.
        EXPECT_EQ(record.has_value(), *c.airline != '\0') << c.registration;
        EXPECT_EQ(gf_hasRegistration(c.registration), record.has_value()) << c.registration;
        EXPECT_EQ(gf_regAirline(c.registration), c.airline) << c.registration;
    }
}

TEST_F(Dbase, RepeatedRegistrationKeepsTheFirst) {
    DbaseTables t = test::sampleDbase();
    // The sample already holds D-AIBA with DLH, so this entry at the end is the repeat, and its
    // airline must not replace the first.
    t.registrations.push_back({"D-AIBA", "BAW", "B744", ""});
    read(t);
    EXPECT_EQ(gf_regAirline("D-AIBA"), "DLH");
    EXPECT_EQ(logCount("===> regcode D-AIBA already exists\r\n"), 1u);
}

TEST_F(Dbase, WingSpansAndTheirMeans) {
    DbaseTables t = test::sampleDbase();
    // A320 listed twice: the first span stays, the larger counts for the maximum, the mean counts it once.
    t.wingspans = {{"A320", 30}, {"A320", 70}, {"B738", 36}, {"B744", 64}, {"B77W", 60}, {"XX99", 80}};
    read(t);
    // Spans are given in metres and kept as half spans in nautical miles of 1852 m, so 30 m
    // becomes 30 * 0.5 / 1852, about 0.0081.
    const double nm = 0.5 / 1852;
    EXPECT_DOUBLE_EQ(halfSpanByType.at("A320"), 30 * nm);
    EXPECT_DOUBLE_EQ(maxHalfSpanNm, 70 * nm);
    // The mean of category 2 is that of A320 and B738, (30 + 36) / 2 = 33; the second A320 span of
    // 70 would have raised it. Category 3 has B744 and B77W, (64 + 60) / 2 = 62. The A321 has no
    // span of its own and so takes the 33 of its category.
    EXPECT_DOUBLE_EQ(meanHalfSpanByCategory[2], 33 * nm);
    EXPECT_DOUBLE_EQ(meanHalfSpanByCategory[3], 62 * nm);
    EXPECT_DOUBLE_EQ(gf_halfSpanNm("A321"), 33 * nm);
    EXPECT_DOUBLE_EQ(gf_halfSpanNm("B738"), 36 * nm);
    // XX99 is not among the known types, so its 80 m is dropped before it can count for the
    // maximum, which stays at 70.
    EXPECT_FALSE(halfSpanByType.contains("XX99"));
    EXPECT_EQ(logCount("===> wingspan model XX99 is no valid model, skipped\r\n"), 1u);
    // Categories without spans of their own take the mean over all spans, never NaN.
    const double overall = (30 + 36 + 64 + 60) / 4.0 * nm;
    for (std::size_t c : {0u, 1u, 4u, 5u}) {
        EXPECT_DOUBLE_EQ(meanHalfSpanByCategory[c], overall) << c;
    }
    EXPECT_DOUBLE_EQ(gf_halfSpanNm("GLF5"), overall);
}

TEST_F(Dbase, NoSpansAtAllGiveZero) {
    DbaseTables t = test::sampleDbase();
    t.wingspans.clear();
    read(t);
    // Without spans there is no overall mean to fall back on either. The result has to be a plain
    // 0, as a division of 0 by 0 would give NaN, which compares unequal to 0 and fails here.
    EXPECT_EQ(maxHalfSpanNm, 0);
    EXPECT_EQ(gf_halfSpanNm("A320"), 0);
}

TEST_F(Dbase, Publishers) {
    DbaseTables t = test::sampleDbase();
    // The first name of an entry is the one returned, and those after the comma are further names
    // to look for: mypub leads to MyPublisher. Two entries have an unclosed bracket, which makes
    // them faulty as regular expressions but still usable as plain text.
    t.publisherNames = {"MyPublisher,mypub", "Other[,OTH", "Aerosoft", "Aerosoft", "Bracket[", "FlyTampa"};
    read(t);
    EXPECT_EQ(publisherGroups.size(), 5u) << "equal names texts give one group";
    EXPECT_EQ(gf_publisherOf("MYPUB_EHAM.bgl"), "MyPublisher");
    EXPECT_EQ(gf_publisherOf("scenery/Aerosoft_EDDF.bgl"), "Aerosoft");
    EXPECT_EQ(gf_publisherOf("FlyTampa_KBOS.bgl"), "FlyTampa");
    EXPECT_EQ(gf_publisherOf("xyz_EGLL.bgl"), "unknown");
    // A faulty expression logs once per test and never matches as one; the plain test still counts.
    const std::size_t before = logCount("EXCEPTION \r\n");
    EXPECT_EQ(gf_publisherOf("xx_Bracket[_KJFK.bgl"), "Bracket[");
    EXPECT_EQ(gf_publisherOf("oth_LOWW.bgl"), "Other[");
    EXPECT_EQ(logCount("EXCEPTION \r\n"), before + 2);

    EXPECT_TRUE(gf_regexContains("MYPUB_EHAM.bgl", "mypub"));
    // The match ignores case and the dot stands for one character, so C_E.A fits the c_EHA in the
    // file name.
    EXPECT_TRUE(gf_regexContains("abc_EHAM.bgl", "C_E.A"));
    EXPECT_FALSE(gf_regexContains("abc_EHAM.bgl", "EDDF"));
    // The bracket does occur in the text, yet the answer is false: this function has no plain test
    // to fall back on, and the faulty expression adds one more line to the log.
    EXPECT_FALSE(gf_regexContains("a(b", "("));
    EXPECT_EQ(logCount("EXCEPTION \r\n"), before + 3);
}

// Hostile data bases, as a download server could send them: each reads and answers at once, logs its
// line, and loses nothing else.
TEST_F(Dbase, HostileEntriesAreRefusedOrSkipped) {
    // The name contains neither q nor z, so the two repetition patterns below cannot match it. An
    // engine that backtracks would try countless ways to split the run of 200,000 letters before
    // giving up.
    const std::string longFileName = std::string(200000, 'a') + "_FlyTampa_KBOS.bgl";
    const auto publisher = [](std::string name) {
        return [name](DbaseTables &t) { t.publisherNames.push_back(name); };
    };
    // The bad span goes in front of the sample's spans, so a reader that stopped at it would lose
    // all of them and fail the size check below.
    const auto span = [](double meters) {
        return [meters](DbaseTables &t) { t.wingspans.insert(t.wingspans.begin(), {"B763", meters}); };
    };
    struct Case {
        const char *name;
        std::function<void(DbaseTables &)> change;
        std::string fileName;
        std::string publisher;
        std::string logLine; // "" = none
    };
    const Case cases[] = {
        {"backtracking pattern, long file name", publisher("(.*)*Q"), longFileName, "FlyTampa", ""},
        {"nested repetition", publisher("(a|aa)*Z"), longFileName, "FlyTampa", ""},
        {"100,000-character name", publisher(std::string(100000, 'p')), "x_Aerosoft.bgl", "Aerosoft", ""},
        {"100,000 open brackets", publisher(std::string(100000, '(')), "x_Aerosoft.bgl", "Aerosoft", "EXCEPTION \r\n"},
        {"repetition of nothing", publisher("{20}ft"), "x_EDDF.bgl", "unknown", "EXCEPTION \r\n"},
        {"span not a number", span(std::nan("")), "x_Aerosoft.bgl", "Aerosoft",
         "===> wingspan nan of model B763 is no positive number, skipped\r\n"},
        {"span infinite", span(HUGE_VAL), "x_Aerosoft.bgl", "Aerosoft",
         "===> wingspan inf of model B763 is no positive number, skipped\r\n"},
        {"span negative", span(-47.6), "x_Aerosoft.bgl", "Aerosoft",
         "===> wingspan -47.6 of model B763 is no positive number, skipped\r\n"},
        {"span zero", span(0), "x_Aerosoft.bgl", "Aerosoft",
         "===> wingspan 0 of model B763 is no positive number, skipped\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbaseTables t = test::sampleDbase();
        c.change(t);
        // The log grows over the cases of the loop, so both kinds of lines are counted before and
        // after each read.
        const std::size_t before = logCount("EXCEPTION \r\n") + logCount("no positive number");
        read(t);
        EXPECT_EQ(gf_publisherOf(c.fileName), c.publisher);
        EXPECT_EQ(gf_publisherOf("ORBX_EGLL.bgl"), "ORBX");
        const std::size_t after = logCount("EXCEPTION \r\n") + logCount("no positive number");
        if (c.logLine.empty()) {
            EXPECT_EQ(after, before);
        } else {
            // The growth shows that this case logged something, since the text looked for next may
            // still be there from an earlier case. The number is left open because a faulty
            // expression can log at each lookup.
            EXPECT_GT(after, before);
            EXPECT_GE(logCount(c.logLine), 1u);
        }
        EXPECT_EQ(dbaseRecords.size(), test::sampleDbase().registrations.size());
        EXPECT_FALSE(halfSpanByType.contains("B763"));
        EXPECT_EQ(halfSpanByType.size(), test::sampleDbase().wingspans.size());
        for (const double mean : meanHalfSpanByCategory)
            EXPECT_TRUE(std::isfinite(mean) && mean > 0) << mean;
        // The largest span of the sample is 79.8 m; an infinite span let through would have
        // replaced it.
        EXPECT_DOUBLE_EQ(maxHalfSpanNm, 79.8 * 0.5 / 1852);
    }
}

// Rereading replaces every table, so the last file read is what counts.
TEST_F(Dbase, ReadStartsFromEmptyTables) {
    read(test::sampleDbase());
    DbaseTables t = test::sampleDbase();
    t.registrations = {{"PH-XYZ", "KLM", "B738", ""}};
    // These two sections may be empty without an error, and the groups of the first read must not
    // survive.
    t.publisherNames.clear();
    t.similarTypeGroups.clear();
    read(t);
    EXPECT_EQ(dbaseRecords.size(), 1u);
    EXPECT_FALSE(gf_hasRegistration("D-AIBA"));
    EXPECT_TRUE(publisherGroups.empty());
    EXPECT_TRUE(similarTypeGroups.empty());
}

TEST_F(Dbase, StoredFormsTheReaderAccepts) {
    // Several elements per section, blanks around the items, a plain 3-letter airline, a missing cargo.
    const std::string types = test::encryptType("A320") + " ,\t" + test::encryptType("B738");
    std::string xml = "<aircrafts><aircraft types=\"" + types + "\"/><aircraft types=\"" + test::encryptType("C2") +
                      "\"/></aircrafts>";
    // Each string holds a section name and its element name, split at the blank: "heavy hvy" gives
    // a hvy element inside heavy.
    for (const char *section :
         {"high_performance hpf", "heavy hvy", "large lar", "buzjet bzj", "rotorcraft rot", "cargo_types cargo_type"}) {
        const std::string s(section);
        const std::string name = s.substr(0, s.find(' ')), element = s.substr(s.find(' ') + 1);
        xml += "<" + name + "><" + element + " types=\"" + test::encryptType("B738") + "\"/></" + name + ">";
    }
    // Only ICAO elements count in this section, so the DLH in the element named other must not
    // show up in icaoAirlines.
    xml += "<ICAO_airlines><ICAO codes=\"" + test::encryptAirline("KLM") + "\"/><other codes=\"" +
           test::encryptAirline("DLH") + "\"/></ICAO_airlines>";
    xml += "<cargo_operators><ICAO codes=\"FDX\"/></cargo_operators>";
    xml += "<dbase><db reg=\"" + gf_encryptRegcode("PH-BXA") + "\" airl=\"KLM\" type=\"" + test::encryptType("B738") +
           "\"/></dbase>";
    writeFileText(dbaseXmlPath, xml);
    gf_readDbase();
    EXPECT_EQ(knownTypes, (std::set<std::string>{"A320", "B738", "C2"}));
    EXPECT_EQ(icaoAirlines, (std::set<std::string>{"KLM"}));
    const auto record = gf_lookupRegistration("PH-BXA");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->airline, "KLM");
    EXPECT_EQ(record->type, "B738");
    EXPECT_FALSE(record->cargo);
    EXPECT_EQ(logCount("===> Unencrypted airline FDX in decrypt airl?\r\n"), 1u);
    // The text has no sections for publishers and wing spans at all; that is no error and leaves
    // their tables empty.
    EXPECT_TRUE(publisherGroups.empty());
    EXPECT_TRUE(halfSpanByType.empty());
}

// A record's attributes in any order, with one the reader does not know and one repeated (the first
// counts).
TEST_F(Dbase, RecordAttributesInAnyOrder) {
    test::writeDbase(test::sampleDbase(), dbaseXmlPath);
    std::string xml = test::readFileText(dbaseXmlPath);
    // The registration comes last here, so the reader cannot count on knowing it when it meets the
    // other attributes.
    const std::string record = "<db cargo=\"yes\" note=\"spare\" opr=\"" + test::encryptAirline("MPH") + "\" type=\"" +
                               test::encryptType("B744") + "\" airl=\"" + test::encryptAirline("KLM") + "\" airl=\"" +
                               test::encryptAirline("DLH") + "\" reg=\"" + gf_encryptRegcode("PH-BFT") + "\"/>";
    xml.insert(xml.find("</dbase>"), record);
    writeFileText(dbaseXmlPath, xml);
    gf_readDbase();
    const auto found = gf_lookupRegistration("PH-BFT");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->airline, "KLM");
    EXPECT_EQ(found->type, "B744");
    EXPECT_EQ(found->operatorAirline, "MPH");
    EXPECT_TRUE(found->cargo);
    EXPECT_EQ(dbaseRecords.size(), test::sampleDbase().registrations.size() + 1);
}

// Records put in as a batch still log as if each had gone in as it was read: a repeat before a plain
// airline code is logged before that code's line, and a code that fails after a repeat finds the repeat
// logged and the records before it in the table.
TEST_F(Dbase, RecordLinesKeepTheFileOrder) {
    const std::string b738 = test::encryptType("B738");
    // Only the registration is encrypted here. Airline and type go in as passed, so that a test
    // can store a plain or a faulty code.
    const auto db = [](const std::string &registration, const std::string &airline, const std::string &type) {
        return "<db reg=\"" + gf_encryptRegcode(registration) + "\" airl=\"" + airline + "\" type=\"" + type + "\"/>";
    };
    const auto readWith = [](const std::string &records) {
        test::writeDbase(test::sampleDbase(), dbaseXmlPath);
        std::string xml = test::readFileText(dbaseXmlPath);
        xml.insert(xml.find("</dbase>"), records);
        writeFileText(dbaseXmlPath, xml);
        gf_readDbase();
    };
    const std::string klm = test::encryptAirline("KLM");
    readWith(db("PH-AAA", klm, b738) + db("PH-AAA", test::encryptAirline("BAW"), b738) + db("PH-BBB", "DLH", b738) +
             db("PH-AAA", klm, b738));
    EXPECT_EQ(gf_regAirline("PH-AAA"), "KLM");
    EXPECT_EQ(gf_regAirline("PH-BBB"), "DLH");
    const std::string log = test::logFileText();
    const std::string repeat = "===> regcode PH-AAA already exists\r\n";
    const std::size_t first = log.find(repeat);
    const std::size_t plain = log.find("===> Unencrypted airline DLH in decrypt airl?\r\n");
    ASSERT_NE(plain, std::string::npos);
    EXPECT_LT(first, plain);
    // A missing second repeat would give npos, the largest value, and pass this check; the count
    // of 2 below rules that out.
    EXPECT_GT(log.find(repeat, first + 1), plain);
    EXPECT_EQ(logCount(repeat), 2u);

    struct Case {
        std::string failing; // the record that stops the reading
        std::string error;
    };
    const std::string from = " in reading the db record of \"PH-DDD\" from \"" + dbaseXmlPath.string() + "\"";
    const Case cases[] = {{db("PH-DDD", "ABCD", b738), "decrypt airl \"ABCD\" error" + from},
                          {db("PH-DDD", klm, "X"), "decrypt type \"X\" error" + from}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        const std::size_t before = logCount("===> regcode PH-CCC already exists\r\n");
        try {
            // The repeat of PH-CCC stands before the failing record and PH-EEE behind it, so the
            // first must be logged and the second must stay out of the table.
            readWith(db("PH-CCC", klm, b738) + db("PH-CCC", klm, b738) + c.failing + db("PH-EEE", klm, b738));
            FAIL() << "read";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(e.what(), c.error);
        }
        EXPECT_EQ(logCount("===> regcode PH-CCC already exists\r\n"), before + 1);
        EXPECT_TRUE(gf_hasRegistration("PH-CCC"));
        EXPECT_TRUE(gf_hasRegistration("D-AIBA"));
        EXPECT_FALSE(gf_hasRegistration("PH-EEE"));
    }
}

} // namespace

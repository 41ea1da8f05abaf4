/*
 * Checks how an aircraft.cfg turns into livery records, from the small steps up: the value of a
 * key line, the number of a section header, the numbering check, the aircraft type, the split into
 * sections and at last lf_searchLiveriesinFile, which does a whole file. The small steps work on
 * lines held in memory, the whole-file tests on files written to disk first. What is refused or
 * corrected ends up in reports that all calls share, so a test that runs several cases clears them
 * in between and then compares their full contents.
 */
#include "liveries/aircraft_cfg.h"
#include "liveries/scan_reports.h"
#include "tests/liveries/scan_fixture.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;
using Lines = std::vector<std::string>;

// An empty result stands both for a line with another key and for the right key without a value,
// so a caller cannot tell the two apart.
TEST(KeyLines, WholeLineCaseBlindWithTrimmedValue) {
    struct Case {
        std::string line;
        std::string_view key;
        std::string value;
    };
    // The key must be all that stands before the equals sign, apart from blanks around it. So
    // atc_id does not match atc_id_color, nor model atc_model, and a commented line has no key.
    // Tabs, vertical tabs and form feeds are trimmed like spaces.
    const Case cases[] = {
        {"title=My Livery", titleKey, "My Livery"},
        {"  Title = My Livery  ", titleKey, "My Livery"},
        {"\tTITLE\t=\tKLM ; old livery // note", titleKey, "KLM ; old livery // note"}, // comments included
        {"title=", titleKey, ""},
        {"title=  \t ", titleKey, ""},
        {"titlex=y", titleKey, ""},
        {"title x=y", titleKey, ""},
        {"//title=x", titleKey, ""},
        {"title=a\rb", titleKey, ""}, // a line end cannot stand inside the value
        {"\vtitle\f=\va b\f", titleKey, "a b"},
        {"sim = A320", simKey, "A320"},
        {"simulation=A320", simKey, ""},
        {"atc_id=N123AB", atcIdKey, "N123AB"},
        {"atc_id_color=0xffffffff", atcIdKey, ""},
        {"atc_model=B738", modelKey, ""},
        {"ATC_Model=B738", atcModelKey, "B738"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gf_keyValue(c.line, c.key), c.value) << c.line;
    }
}

// There are three kinds of result: the digits as text with their leading zeros, 10000 for a line
// taken as a section whose number cannot be read, and an empty text for a line that is no section.
TEST(SectionNumbers, HeaderLinesAndUnreadableNumbers) {
    const std::pair<std::string, std::string> cases[] = {
        {"[fltsim.0]", "0"},      {"  [FltSim.12]  ", "12"}, {"[fltsim.007]", "007"},
        {"[fltsim.]", "10000"},   {"[fltsim.x]", "10000"},   {"[fltsim.3] // winter", "10000"},
        {"x[FLTSIM.2]", "10000"}, {"[FltSim.x]", ""}, // neither a header nor one of the two spellings
        {"//[fltsim.0]", ""},     {"[General]", ""},         {"/", ""},
    };
    for (const auto &[line, number] : cases) {
        EXPECT_EQ(lf_fltsimSectionNumber(line), number) << line;
    }
}

class AircraftCfg : public ScanTest {};

TEST_F(AircraftCfg, NumberingCheck) {
    const AircraftCfgFile file = cfgOnD("AI\\B738\\aircraft.cfg");
    struct Case {
        Lines lines;
        bool passes;
        std::string invalidLine; // empty: none
    };
    // The order in the file does not matter: 2, 0, 1 passes. The number reported is the first, in
    // ascending order, that differs from its place counted from 0. For 0, 1, 3 the third place
    // should hold 2 and holds 3, so 3 is named; for 0, 0, 1 the second place holds 0 again, so 0
    // is named.
    const Case cases[] = {
        {{"[fltsim.2]", "title=a", "[fltsim.0]", "[fltsim.1]"}, true, ""},
        {{"[fltsim.0]", "[fltsim.1]", "[fltsim.3]"}, false, " contains non-consecutive [fltsim.x] numbers at .x=3"},
        {{"[fltsim.0]", "[fltsim.0]", "[fltsim.1]"}, false, " contains non-consecutive [fltsim.x] numbers at .x=0"},
        {{"[fltsim.1]", "[fltsim.2]"}, false, " contains non-consecutive [fltsim.x] numbers at .x=1"},
        {{"[fltsim.0]", "[fltsim.x]"}, false, " contains a [fltsim.] section without a number"},
        {{"[fltsim.0]", "//[fltsim.1]", "[FltSim.x]"}, true, ""},
    };
    for (const Case &c : cases) {
        // Reports only grow, so a line left from the case before would fail the comparison below.
        invalidCfgReport.lines.clear();
        EXPECT_EQ(lf_checkFltsimNumbering(c.lines, file), c.passes) << c.lines.back();
        EXPECT_EQ(lines(invalidCfgReport), c.invalidLine.empty() ? Lines{} : Lines{file.text + c.invalidLine});
    }
    EXPECT_TRUE(lines(emptyCfgReport).empty());

    invalidCfgReport.lines.clear();
    // 99999999999 does not fit in 32 bits (at most 4294967295 unsigned). The check fails, but this
    // goes to the log and not to the report of invalid files.
    EXPECT_FALSE(lf_checkFltsimNumbering({"[fltsim.0]", "[fltsim.99999999999]"}, file));
    EXPECT_TRUE(lines(invalidCfgReport).empty());
    EXPECT_EQ(logCount("===> fltsim num [fltsim.99999999999] incorrect"), 1u);

    // Without any section there is nothing to number: the check passes, and the file is noted as
    // empty instead.
    EXPECT_TRUE(lf_checkFltsimNumbering({"[General]", "atc_model=B738"}, file));
    EXPECT_EQ(lines(emptyCfgReport), Lines{file.text});
}

TEST_F(AircraftCfg, TypeFromTheFirstAtcModelLine) {
    const AircraftCfgFile file = cfgOnD("AI\\X\\aircraft.cfg");
    struct Case {
        Lines lines;
        std::string type;
        Lines invalidCfg, fixes, invalidModels;
    };
    // The first atc_model line decides, even one inside a fltsim section, so the first case gives
    // A320 and not B738. A known wrong code such as B73G is replaced and noted as a fix, while an
    // unknown one gives no type. An empty value is reported as a missing line, and the commented
    // line after it is not used instead.
    const Case cases[] = {
        {{"[fltsim.0]", "atc_model=A320", "[General]", "atc_model=B738"}, "A320", {}, {}, {}},
        {{"[General]", "atc_model=B73G"},
         "B738",
         {},
         {"Fix: B73G found in D:\\AI\\X\\aircraft.cfg changed into B738"},
         {}},
        {{"atc_model=XXXX"}, "", {}, {}, {"XXXX             in D:\\AI\\X\\aircraft.cfg"}},
        {{"atc_model=", "// atc_model=B738"},
         "",
         {"Line atc_model= is missing in [General] section of D:\\AI\\X\\aircraft.cfg"},
         {},
         {}},
    };
    for (const Case &c : cases) {
        lf_clearScanReports();
        EXPECT_EQ(lf_atcModelOfFile(file, c.lines), c.type) << c.lines.back();
        EXPECT_EQ(lines(invalidCfgReport), c.invalidCfg);
        EXPECT_EQ(lines(codeFixReport), c.fixes);
        EXPECT_EQ(lines(invalidModelReport), c.invalidModels);
    }
}

TEST(SectionSplit, HeadersAndBracketLinesEndSections) {
    const Lines lines{"title=before any section", // 0: no section
                      "[fltsim.0]",               // 1
                      "title=a",
                      "      [x] at index 6 stays inside",
                      "[fltsim.1]", // 4: a header ends the open section
                      "title=b [bracket further on]",
                      "  [General]", // 6: a bracket at index 2 ends it
                      "atc_model=B738",
                      "[fltsim.2]", // 8: the last section ends with the file
                      ""};
    // The limit is the index before which a bracket must stand to end a section. The section's
    // first line is its header, and the size counts that header too.
    const auto sections = [&](std::size_t limit) {
        std::vector<std::pair<std::string, std::size_t>> found;
        gf_forEachFltsimSection(lines, limit, [&](std::span<const std::string> section) {
            found.emplace_back(section.front(), section.size());
        });
        return found;
    };
    using Found = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(sections(6), (Found{{"[fltsim.0]", 3}, {"[fltsim.1]", 2}, {"[fltsim.2]", 2}}));
    // Any bracket ends a section: the line with the title's bracket and "[x]" end theirs.
    EXPECT_EQ(sections(std::string::npos), (Found{{"[fltsim.0]", 2}, {"[fltsim.1]", 1}, {"[fltsim.2]", 2}}));
}

TEST_F(AircraftCfg, FileTaskGivesTheSectionsRecordsInFileOrder) {
    const FixtureAircraft aircraft{"B738",
                                   {{"KLM B738", "KLM", "GATE", "PH-BXA", "", "klm", "sim"},
                                    {"Shared B738", "UAL,AAL", "CARGO", "", "", "shared", "sim"}}};
    writeAircraft(onD("AI\\B738"), aircraft);
    // The first argument comes back as the priority of each record. A section gives one record for
    // each of its parking codes, so the two sections make 1 + 2 records.
    const std::vector<LiveryData> records = lf_searchLiveriesinFile(4, cfgOnD("AI\\B738\\aircraft.cfg"));
    ASSERT_EQ(records.size(), 3u);
    // The codes written as UAL,AAL come out as AAL, then UAL; file order holds between the
    // sections, not between the codes of one section.
    const LiveryData expected[] = {{"KLM", "B738", "KLM B738", "PH-BXA", 4, false},
                                   {"AAL", "B738", "Shared B738", "", 4, true},
                                   {"UAL", "B738", "Shared B738", "", 4, true}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].airline, expected[i].airline);
        EXPECT_EQ(records[i].title, expected[i].title);
        EXPECT_EQ(records[i].atcid, expected[i].atcid);
        EXPECT_EQ(records[i].type, "B738");
        EXPECT_EQ(records[i].priority, 4);
        EXPECT_EQ(records[i].cargo, expected[i].cargo);
    }
    EXPECT_TRUE(lines(incompleteSectionReport).empty());
}

// A sim= name with a component longer than a file name may be names nothing: its section is reported as
// missing its file, and the other sections of the file still give their liveries.
TEST_F(AircraftCfg, SectionNamingAnImpossibleFileCostsOnlyItself) {
    const std::string longName(300, 'x');
    // Both good sections say sim=sim and share these files; the section in the middle is the only
    // one whose file cannot exist.
    writeSectionFiles(onD("AI\\B738"), FltsimLivery{});
    // The long name is tried as the whole name and as the last part of a path with a folder.
    for (const std::string &sim : {longName, "sub\\" + longName}) {
        lf_clearScanReports();
        writeCfgLines(onD("AI\\B738\\aircraft.cfg"),
                      {"[General]", "atc_model=B738", "[fltsim.0]", "title=Before", "atc_parking_codes=KLM", "sim=sim",
                       "[fltsim.1]", "title=Too long", "atc_parking_codes=KLM", "sim=" + sim, "[fltsim.2]",
                       "title=After", "atc_parking_codes=KLM", "sim=sim"});
        std::vector<std::string> titles;
        for (const LiveryData &record : lf_searchLiveriesinFile(1, cfgOnD("AI\\B738\\aircraft.cfg"))) {
            titles.push_back(record.title);
        }
        EXPECT_EQ(titles, (Lines{"Before", "After"})) << sim.size();
        EXPECT_EQ(lines(incompleteSectionReport), Lines{"D:\\AI\\B738\\" + sim + ".air [fltsim.1] does not exist"});
    }
}

TEST_F(AircraftCfg, Utf16WithCrLfReadsAsItsEightBitTwin) {
    FixtureAircraft aircraft{"A320", {{"Lufthansa A320 \xC3\xBC", "DLH", "GATE", "D-AIBA", "", "dlh"}}};
    writeAircraft(onD("AI\\Ansi"), aircraft);
    // A title is accepted only once over all files, so the second file needs one of its own or it
    // would give no record.
    aircraft.liveries[0].title = "Lufthansa A320 \xC3\xBC wide";
    aircraft.utf16 = true;
    writeAircraft(onD("AI\\Wide"), aircraft);
    const auto ansi = lf_searchLiveriesinFile(1, cfgOnD("AI\\Ansi\\aircraft.cfg"));
    const auto wide = lf_searchLiveriesinFile(1, cfgOnD("AI\\Wide\\aircraft.cfg"));
    ASSERT_EQ(ansi.size(), 1u);
    ASSERT_EQ(wide.size(), 1u);
    // Comparing the two titles with each other shows that the non-ASCII letter is read alike from
    // both encodings.
    EXPECT_EQ(wide[0].title, ansi[0].title + " wide");
    EXPECT_EQ(wide[0].atcid, "D-AIBA");
    EXPECT_EQ(wide[0].airline, ansi[0].airline);
}

TEST_F(AircraftCfg, FilesThatYieldNothing) {
    // A file with neither a section nor a type gets into two reports, as each check notes its own
    // finding.
    writeCfgLines(onD("AI\\Empty\\aircraft.cfg"), {"[General]", "ui_manufacturer=x"});
    EXPECT_TRUE(lf_searchLiveriesinFile(1, cfgOnD("AI\\Empty\\aircraft.cfg")).empty());
    EXPECT_EQ(lines(emptyCfgReport), Lines{"D:\\AI\\Empty\\aircraft.cfg"});
    EXPECT_EQ(lines(invalidCfgReport),
              Lines{"Line atc_model= is missing in [General] section of D:\\AI\\Empty\\aircraft.cfg"});

    writeAircraft(onD("AI\\Unknown"), {"ZZ99", {{"Unknown type", "KLM"}}});
    EXPECT_TRUE(lf_searchLiveriesinFile(1, cfgOnD("AI\\Unknown\\aircraft.cfg")).empty());
    EXPECT_EQ(lines(invalidModelReport), Lines{"ZZ99             in D:\\AI\\Unknown\\aircraft.cfg"});
    // With an unknown type the sections are not reported as well: the type is the only complaint.
    EXPECT_TRUE(lines(incompleteSectionReport).empty());
}

// Lines of megabytes and bytes of every value are read without deep recursion or a crash: a binary file
// yields nothing, a huge title is taken whole.
TEST_F(AircraftCfg, BinaryFilesAndHugeLines) {
    std::string bytes;
    for (int i = 0; i < 1 << 20; ++i) {
        // 131 is odd, so i * 131 modulo 256 runs through all 256 byte values before it repeats: 0,
        // 131, 6, 137 and so on.
        bytes.push_back(static_cast<char>((i * 131) % 256));
    }
    writeFileText(onD("AI\\Binary\\aircraft.cfg"), bytes);
    EXPECT_TRUE(lf_searchLiveriesinFile(1, cfgOnD("AI\\Binary\\aircraft.cfg")).empty());

    const std::string title = "T" + std::string(2'000'000, 'x');
    // The blank and the tab at the end must be trimmed off, and all 2,000,001 characters before
    // them kept.
    writeAircraft(onD("AI\\Huge"), {"B738", {{title + " \t", "KLM"}}});
    const auto records = lf_searchLiveriesinFile(1, cfgOnD("AI\\Huge\\aircraft.cfg"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, title);
}

TEST_F(AircraftCfg, TitleGivenOnceOverParallelFiles) {
    constexpr int files = 16;
    for (int i = 0; i < files; ++i) {
        writeAircraft(onD("AI\\T" + std::to_string(i)), {"B738", {{"Same title", "KLM"}}});
    }
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so the results need no lock.
    std::vector<std::vector<LiveryData>> results(files);
    {
        // A jthread joins when it is destroyed, so all tasks have ended when this block closes and
        // the results can be read.
        std::vector<std::jthread> tasks;
        for (int i = 0; i < files; ++i) {
            // The index is captured by value, because the loop changes i while the threads run.
            tasks.emplace_back([&, i] {
                results[i] = lf_searchLiveriesinFile(1, cfgOnD("AI\\T" + std::to_string(i) + "\\aircraft.cfg"));
            });
        }
    }
    // Which file gets the title first is left to the threads, so only the total is fixed: one
    // record, and 15 sections refused as duplicates. The 15 lines also show that no report line is
    // lost when several threads write at once.
    std::size_t made = 0;
    for (const auto &result : results) {
        made += result.size();
    }
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(lines(incompleteSectionReport).size(), static_cast<std::size_t>(files - 1));
    EXPECT_NE(lines(incompleteSectionReport)[0].find(" [fltsim.0] title \"Same title\" already exists"),
              std::string::npos);
}

} // namespace

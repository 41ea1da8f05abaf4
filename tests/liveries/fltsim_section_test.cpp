/*
 * Feeds the lines of one [fltsim.N] section to lf_procesFltSimSection and checks the livery
 * records that come back, one per accepted airline code. A section can fail on its keys, its title
 * or the files it names; the reason then goes to one of the shared report lists, to the log, or
 * nowhere for a title on the don't-use list. Those lists and the titles already used outlive a
 * call, so the table tests that compare reports clear them before each case. The fixture supplies
 * a complete aircraft folder, so that a section fails only for what its case changes.
 */
#include "liveries/fltsim_section.h"
#include "liveries/regcodes.h"
#include "tests/liveries/scan_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ozk;
using namespace ozk::test;
using Lines = std::vector<std::string>;

// An aircraft folder D:\AI\S whose folders model and texture and file sim.air exist.
class FltsimSectionTest : public ScanTest {
protected:
    FltsimSectionTest() : file_(cfgOnD("AI\\S\\aircraft.cfg")) { writeSectionFiles(onD("AI\\S"), FltsimLivery{}); }

    // Priority 2 and type B738 are handed in rather than read from the section, so each record
    // must carry them unchanged.
    std::vector<LiveryData> process(const Lines &lines) { return lf_procesFltSimSection(2, lines, "B738", file_); }
    const AircraftCfgFile &file() const { return file_; }

private:
    AircraftCfgFile file_;
};

// The two fields that differ between the records of one section; title, type and priority are the
// same for them and are checked apart.
struct Made {
    std::string airline;
    std::string atcid;
    bool operator==(const Made &) const = default;
    // GoogleTest finds this through argument-dependent lookup and prints a failed comparison as
    // AAL/N1 instead of raw bytes.
    friend void PrintTo(const Made &m, std::ostream *os) { *os << m.airline << "/" << m.atcid; }
};

std::vector<Made> made(const std::vector<LiveryData> &records) {
    std::vector<Made> result;
    for (const LiveryData &record : records) {
        result.push_back({record.airline, record.atcid});
    }
    return result;
}

TEST_F(FltsimSectionTest, OneRecordPerAirlineCode) {
    const std::string in = " in D:\\AI\\S\\aircraft.cfg [fltsim.0]";
    struct Case {
        std::string codes;
        std::vector<Made> records;
        Lines invalidAirlines;
        Lines fixes;
    };
    // Codes come out sorted and without duplicates: "UAL, AAL, AAL" gives AAL, then UAL. A refused
    // code does not stop the others, and an empty one between two commas is reported as well.
    // Report lines pad the code to 12 columns, so AALB is followed by 8 blanks and the empty code
    // is 12 blanks. Records for ZZZ carry no registration, even where AAL from the same section
    // keeps N1.
    const Case cases[] = {
        {"AAL,UAL", {{"AAL", "N1"}, {"UAL", "N1"}}, {}, {}},
        {"UAL, AAL, AAL", {{"AAL", "N1"}, {"UAL", "N1"}}, {}, {}},
        {"BOE", {{"ZZZ", ""}}, {}, {}},
        {"AALX", {{"AAL", "N1"}}, {}, {}},
        {"AALC", {{"AAL", "N1"}}, {}, {}},
        {"AALB", {}, {"AALB        " + in}, {}},
        {"PRV", {{"PVT", "N1"}}, {}, {"Fix: PRV found in D:\\AI\\S\\aircraft.cfg changed into PVT"}},
        {"MIL", {{"PVT", "N1"}}, {}, {"Fix: MIL found in D:\\AI\\S\\aircraft.cfg changed into PVT"}},
        {"AAL,ZZZ", {{"AAL", "N1"}, {"ZZZ", ""}}, {}, {}},
        {"KLM,AAA", {{"KLM", "N1"}}, {"AAA         " + in}, {}}, // the title goes to the first code made
        {"AAL,,UAL", {{"AAL", "N1"}, {"UAL", "N1"}}, {"            " + in}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The reports are compared as whole lists below, so a line left from the previous case
        // would fail this one.
        lf_clearScanReports();
        const std::string title = "Title " + std::to_string(n++);
        const auto records =
            process({"[fltsim.0]", "title=" + title, "atc_parking_codes=" + c.codes, "atc_id=N1", "sim=sim"});
        EXPECT_EQ(made(records), c.records) << c.codes;
        for (const LiveryData &record : records) {
            EXPECT_EQ(record.title, title);
            EXPECT_EQ(record.type, "B738");
            EXPECT_EQ(record.priority, 2);
        }
        EXPECT_EQ(lines(invalidAirlineReport), c.invalidAirlines) << c.codes;
        EXPECT_EQ(lines(codeFixReport), c.fixes) << c.codes;
        EXPECT_TRUE(lines(incompleteSectionReport).empty()) << c.codes;
    }
}

TEST_F(FltsimSectionTest, RegistrationRules) {
    struct Case {
        std::string value;
        std::string registration;
        std::string logLine; // empty: none
    };
    // The value is cut at ";" and trimmed, and one trailing comma is harmless. Two registrations
    // give none, without a log line, while an empty piece between commas is logged. ";N1" has
    // nothing left after the cut and is logged as invalid. The last value has 13 characters, one
    // over the limit of 12.
    const Case cases[] = {
        {"N123AB", "N123AB", ""},
        {"N123AB ; note", "N123AB", ""},
        {"N1,", "N1", ""},
        {"N1,N2", "", ""},
        {"N*", "", "===> T N* wild cards no longer supported, atc_id skipped "},
        {";N1", "", "invalid atc_id=;N1 ==> in: T"},
        {"N1,,N2", "", "empty regcode in T N1,,N2"},
        {"ABCDEFGHIJKLM", "", "regcode: ABCDEFGHIJKLM, has more than 12 chars or contains UTF16 chars in \"T\"?"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gf_fltsimRegistration(c.value, "T"), c.registration) << c.value;
        if (!c.logLine.empty()) {
            EXPECT_EQ(logCount(c.logLine), 1u) << c.value;
        }
    }
}

TEST_F(FltsimSectionTest, KeyRulesAndRejections) {
    const std::string section = "D:\\AI\\S [fltsim.0] ";
    struct Case {
        Lines keys; // after the header line
        std::vector<Made> records;
        std::string rejection; // the incompleteSectionReport line; empty: none
    };
    // A key counts as repeated even if both lines say the same, and a line commented out with //
    // counts too. Spaces around the key, the sign and the value are dropped, and keys match in
    // either case. A title on the don't-use list is refused without a report line.
    const Case cases[] = {
        {{"title=A", "title=A", "atc_parking_codes=KLM"}, {}, section + "has more than one title key"},
        {{"title=A", "atc_id=N1", "//atc_id=N1", "atc_parking_codes=KLM"},
         {},
         "D:\\AI\\S, [fltsim.0], has more than one atc_id key"},
        {{"title=A", "atc_parking_codes=KLM", "//atc_parking_codes=AAL"},
         {},
         section + "has more than one atc_parking_codes key"},
        {{"title=A", "atc_parking_types=GATE", "atc_parking_types=CARGO", "atc_parking_codes=KLM"},
         {},
         section + "has more than one atc_parking_types key"},
        // A registration that was refused counts as not set: the next atc_id line is read.
        {{"title=A", "atc_id=N*", "atc_id=PH-BXA", "atc_parking_codes=KLM"}, {{"KLM", "PH-BXA"}}, ""},
        {{"title =  A  ", "ATC_PARKING_CODES = KLM"}, {{"KLM", ""}}, ""},
        {{"title=", "atc_parking_codes=KLM"}, {}, section + "misses title"},
        {{"title=A"}, {}, section + "empty atc_parking_codes="},
        {{"title=Dont use me", "atc_parking_codes=KLM"}, {}, ""},
    };
    for (const Case &c : cases) {
        lf_clearScanReports();
        // The list is filled before it is indexed; the last case needs both steps to be refused.
        dontUseTitles = {"Dont use me"};
        gf_indexDontUseTitles();
        // sim=sim names the air file the fixture made, so a rejection here comes from the keys and
        // not from the files.
        Lines sectionLines{"[fltsim.0]", "sim=sim"};
        sectionLines.insert(sectionLines.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(made(process(sectionLines)), c.records) << c.keys[1];
        EXPECT_EQ(lines(incompleteSectionReport), c.rejection.empty() ? Lines{} : Lines{c.rejection}) << c.keys[1];
    }
}

TEST_F(FltsimSectionTest, CargoFromTheParkingTypesAndTitlesGivenOnce) {
    // The word cargo is found in lower case and beside another parking type.
    const auto cargo = process(
        {"[fltsim.0]", "sim=sim", "title=Freighter", "atc_parking_types=cargo, gates", "atc_parking_codes=FDX"});
    ASSERT_EQ(cargo.size(), 1u);
    EXPECT_TRUE(cargo[0].cargo);
    // The same title in another section: one line per airline code.
    EXPECT_TRUE(process({"[fltsim.1]", "sim=sim", "title=Freighter", "atc_parking_codes=AAL,UAL"}).empty());
    // Nothing is cleared between the two calls, so the title from the first is still known. AAL
    // and UAL are each refused, hence the same line twice.
    EXPECT_EQ(lines(incompleteSectionReport), (Lines{"D:\\AI\\S [fltsim.1] title \"Freighter\" already exists",
                                                     "D:\\AI\\S [fltsim.1] title \"Freighter\" already exists"}));
}

TEST_F(FltsimSectionTest, FilesFoundAsWindowsFindsThem) {
    const fs::path folder = onD("AI\\S");
    // The folders are created in mixed case on purpose: the keys below spell them differently and
    // must still find them.
    fs::create_directories(folder / "model.Sub" / "Inner");
    fs::create_directories(folder / "Texture.KLM");
    fs::create_directories(onD("AI\\Shared"));
    writeFileText(folder / "a320.air", "air");
    writeFileText(onD("AI\\Shared\\common.air"), "air");
    writeFileText(folder / "model.file", "not a folder");
    struct Case {
        Lines keys;
        std::string missing; // the path text reported missing; empty: the section is complete
    };
    // The checks run model, texture, sim and stop at the first failure: with all three absent,
    // only model.missing is reported. A relative name is reported below the aircraft folder.
    // Without a sim key the name is empty, so the file looked for is ".air".
    const Case cases[] = {
        {{"sim=sim"}, ""},                     // model. and texture. are the folders model and texture
        {{"sim=A320", "texture=klm"}, ""},     // names found case-blind
        {{"model=sub\\inner", "sim=sim"}, ""}, // both separators, every component case-blind
        {{"model=sub/INNER", "sim=sim"}, ""},
        {{"sim=D:\\AI\\Shared\\common"}, ""}, // a drive path stands alone
        {{"model=missing", "texture=missing", "sim=missing"}, "D:\\AI\\S\\model.missing"},
        {{"texture=missing", "sim=missing"}, "D:\\AI\\S\\texture.missing"},
        {{"sim=missing"}, "D:\\AI\\S\\missing.air"},
        {{"sim=D:\\AI\\Gone\\common"}, "D:\\AI\\Gone\\common.air"},  // a drive path is reported as itself
        {{"sim=model.file", "model=file"}, "D:\\AI\\S\\model.file"}, // a file is no folder
        {{}, "D:\\AI\\S\\.air"},
    };
    int n = 0;
    for (const Case &c : cases) {
        lf_clearScanReports();
        Lines sectionLines{"[fltsim.0]", "title=Files " + std::to_string(n++), "atc_parking_codes=KLM"};
        sectionLines.insert(sectionLines.end(), c.keys.begin(), c.keys.end());
        const auto records = process(sectionLines);
        EXPECT_EQ(records.size(), c.missing.empty() ? 1u : 0u) << sectionLines.back();
        EXPECT_EQ(lines(incompleteSectionReport),
                  c.missing.empty() ? Lines{} : Lines{c.missing + " [fltsim.0] does not exist"})
            << sectionLines.back();
    }
}

TEST_F(FltsimSectionTest, StatusThatCannotBeHadIsThrownAndLogged) {
    // A link to itself: its status cannot be had, for another reason than a missing path.
    fs::create_directory_symlink("model.loop", onD("AI\\S\\model.loop"));
    // The error is both logged with the name of the cfg file and passed on to the caller, rather
    // than being reported as a folder that does not exist.
    EXPECT_THROW(process({"[fltsim.0]", "title=Loop", "atc_parking_codes=KLM", "model=loop", "sim=sim"}),
                 fs::filesystem_error);
    EXPECT_EQ(logCount("===> exception in lf_procesFltSimSection: filesystem error: status: "), 1u);
    EXPECT_EQ(logCount(", file: D:\\AI\\S\\aircraft.cfg"), 1u);
}

} // namespace

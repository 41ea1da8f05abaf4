/*
 * Checks how IVAO aircraft are read, where the type comes from the folder name and the airline
 * from the title, not from keys of their own. lf_ivaoModelFromPath gives the type,
 * lf_procesIvaoFltSimSection uses it to find the airline code in one section's title, and
 * lf_searchLiveriesInIvaoFile does both for a whole aircraft.cfg. A section makes at most one
 * record, and an empty airline in it means no livery. Rejections go to the shared report lists,
 * which are cleared between cases.
 */
#include "liveries/ivao_cfg.h"
#include "tests/liveries/scan_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;
using Lines = std::vector<std::string>;

class IvaoCfg : public ScanTest {};

TEST_F(IvaoCfg, TypeFromTheFolderName) {
    const std::string mtl = "AI\\ivao_x-csl\\IVAO_MTL\\";
    struct Case {
        std::string path; // the Windows text below the drive D:
        std::string type;
        Lines invalidModels;
        Lines fixes;
    };
    // The type is the four characters after IVAO_, whatever follows them: T154B2 and T154M both
    // give T154. B73G then goes through the model fixes and becomes B738. A well-formed but
    // unknown type is reported by name, padded to 16 columns. Where no type can be taken from the
    // path, as with A3-20, a file other than aircraft.cfg or a folder without IVAO_, those 16
    // columns are blank.
    const Case cases[] = {
        {mtl + "IVAO_B738w\\aircraft.cfg", "B738", {}, {}},
        {mtl + "IVAO_T154B2\\aircraft.cfg", "T154", {}, {}},
        {mtl + "IVAO_T154M\\aircraft.cfg", "T154", {}, {}},
        {mtl + "IVAO_GLID_KA8\\aircraft.cfg", "GLID", {}, {}},
        {mtl + "IVAO_B744F\\aircraft.cfg", "B744", {}, {}},
        {"AI\\ivao_mtl\\ivao_A320\\AIRCRAFT.CFG", "A320", {}, {}},
        {mtl + "IVAO_B73G\\aircraft.cfg",
         "B738",
         {},
         {"Fix: B73G found in D:\\" + mtl + "IVAO_B73G\\aircraft.cfg changed into B738"}},
        {mtl + "IVAO_XXXX\\aircraft.cfg", "", {"XXXX             in D:\\" + mtl + "IVAO_XXXX\\aircraft.cfg"}, {}},
        {mtl + "IVAO_A3-20\\aircraft.cfg",
         "",
         {std::string(16, ' ') + " in D:\\" + mtl + "IVAO_A3-20\\aircraft.cfg"},
         {}},
        {mtl + "IVAO_A320\\sim.cfg", "", {std::string(16, ' ') + " in D:\\" + mtl + "IVAO_A320\\sim.cfg"}, {}},
        {"AI\\ivao_x-csl\\Other\\aircraft.cfg",
         "",
         {std::string(16, ' ') + " in D:\\AI\\ivao_x-csl\\Other\\aircraft.cfg"},
         {}},
    };
    for (const Case &c : cases) {
        lf_clearScanReports();
        EXPECT_EQ(lf_ivaoModelFromPath(cfgOnD(c.path)), c.type) << c.path;
        EXPECT_EQ(lines(invalidModelReport), c.invalidModels) << c.path;
        EXPECT_EQ(lines(codeFixReport), c.fixes) << c.path;
    }
}

TEST_F(IvaoCfg, AirlineFromTheTitle) {
    const AircraftCfgFile file = cfgOnD("AI\\IVAO_MTL\\IVAO_B738\\aircraft.cfg");
    writeSectionFiles(onD("AI\\IVAO_MTL\\IVAO_B738"), FltsimLivery{});
    const std::string section = "D:\\AI\\IVAO_MTL\\IVAO_B738 [fltsim.0] ";
    struct Case {
        std::string type;
        std::string title;
        std::string airline; // empty: no livery
        std::string atcid;
        std::string incomplete;
        std::string invalidAirline;
    };
    // The code must come after the type, with or without a space: "B738DLH" gives DLH, "DLH B738"
    // gives nothing. The type is found in either case, but the airline code is not: klm is picked
    // out of "b738 klm" and then refused as invalid. BOE becomes ZZZ and loses the registration,
    // as in the ordinary sections.
    const Case cases[] = {
        {"B738", "B738 DLH Lufthansa", "DLH", "D-ABCD", "", ""},
        {"B738", "B738DLH", "DLH", "D-ABCD", "", ""},
        {"B738", "DLH B738", "", "", section + "misses airlinecode in title", ""},
        {"B738", "b738 klm", "", "", "", "klm          in D:\\AI\\IVAO_MTL\\IVAO_B738\\aircraft.cfg [fltsim.0]"},
        {"B738", "B738 BOE house colours", "ZZZ", "", "", ""},
        {"A3.0", "A3X0 DLH", "", "", section + "misses airlinecode in title", ""}, // the type is no pattern
        {"A3.0", "A3.0 DLH", "DLH", "D-ABCD", "", ""},
    };
    for (const Case &c : cases) {
        lf_clearScanReports();
        const LiveryData record = lf_procesIvaoFltSimSection(
            5, Lines{"[fltsim.0]", "title=" + c.title, "sim=sim", "atc_id=D-ABCD", "atc_parking_types=CARGO"}, c.type,
            file);
        EXPECT_EQ(record.airline, c.airline) << c.title;
        EXPECT_EQ(record.atcid, c.atcid) << c.title;
        // Each section says atc_parking_types=CARGO, which has no effect on IVAO liveries.
        EXPECT_FALSE(record.cargo);
        // Without an airline there is no livery, so the type and priority of the returned record
        // are left unchecked.
        if (!c.airline.empty()) {
            EXPECT_EQ(record.type, c.type);
            EXPECT_EQ(record.priority, 5);
        }
        EXPECT_EQ(lines(incompleteSectionReport), c.incomplete.empty() ? Lines{} : Lines{c.incomplete}) << c.title;
        EXPECT_EQ(lines(invalidAirlineReport), c.invalidAirline.empty() ? Lines{} : Lines{c.invalidAirline});
    }
}

// Not cut at ";", one piece only; the files are checked model, sim, texture.
TEST_F(IvaoCfg, RegistrationAndFileRules) {
    const AircraftCfgFile file = cfgOnD("AI\\IVAO_MTL\\IVAO_B738\\aircraft.cfg");
    writeSectionFiles(onD("AI\\IVAO_MTL\\IVAO_B738"), FltsimLivery{});
    struct Case {
        Lines keys;
        std::string atcid;
        std::string logLine;    // empty: none expected
        std::string incomplete; // empty: a livery is made
    };
    // Two registrations leave the field empty without a log line, and an empty piece or a wild
    // card is logged; the livery is made all the same. Only a repeated atc_id or an absent file
    // rejects the section. With both files absent the air file is the one reported, since sim is
    // checked before texture.
    const Case cases[] = {
        {{"sim=sim", "atc_id=N1"}, "N1", "", ""},
        {{"sim=sim", "atc_id=N1,N2"}, "", "", ""},
        {{"sim=sim", "atc_id=N1,,N2"}, "", " empty regcode in: N1,,N2", ""},
        {{"sim=sim", "atc_id=N*"}, "", "===> B738 DLH N* wild cards no longer supported, atc_id skipped ", ""},
        {{"sim=sim", "atc_id=N1,N2", "atc_id=N3"}, "N3", "", ""}, // an emptied registration is read again
        {{"sim=sim", "atc_id=N1", "//atc_id=N2"},
         "",
         "",
         "D:\\AI\\IVAO_MTL\\IVAO_B738, [fltsim.0], has more than one atc_id key"},
        {{"sim=missing", "texture=missing"},
         "",
         "",
         "D:\\AI\\IVAO_MTL\\IVAO_B738\\missing.air [fltsim.0] does not exist"},
    };
    for (const Case &c : cases) {
        // The same title is used in each case, so the clearing must also forget the titles already
        // seen; otherwise the second case would be refused as a duplicate.
        lf_clearScanReports();
        Lines section{"[fltsim.0]", "title=B738 DLH"};
        section.insert(section.end(), c.keys.begin(), c.keys.end());
        const LiveryData record = lf_procesIvaoFltSimSection(1, section, "B738", file);
        EXPECT_EQ(record.airline, c.incomplete.empty() ? "DLH" : "") << section.back();
        EXPECT_EQ(record.atcid, c.atcid) << section.back();
        if (!c.logLine.empty()) {
            EXPECT_EQ(logCount(c.logLine), 1u) << c.logLine;
        }
        EXPECT_EQ(lines(incompleteSectionReport), c.incomplete.empty() ? Lines{} : Lines{c.incomplete});
    }
}

TEST_F(IvaoCfg, FileTask) {
    const std::string folder = "AI\\ivao_x-csl\\IVAO_MTL\\IVAO_B738w";
    FixtureAircraft aircraft{"",
                             {{"B738 KLM Royal Dutch", "", "CARGO", "PH-BXA ; remark"},
                              {"B738 KLM Royal Dutch"},
                              {"B738 DLH Lufthansa", "", "GATE", "D-ABCD", "", "dlh"}}};
    aircraft.liveries[1].extraLines = {"atc_id=N1"};
    // This puts the aircraft's own files in place; the cfg text is then written again with a
    // fourth section added.
    writeAircraft(onD(folder), aircraft);
    // Any bracket ends an IVAO section: the title line of this one ends it before its files are named.
    writeCfgLines(onD(folder + "\\aircraft.cfg"), [&] {
        Lines lines = aircraftCfgLines(aircraft);
        // The title stands after sim and contains a bracket, so the section is closed before its
        // title is taken and is reported as having none.
        lines.insert(lines.end(), {"[fltsim.3]", "sim=sim", "title=B738 KLM [old]", "atc_id=N2"});
        return lines;
    }());
    const auto records = lf_searchLiveriesInIvaoFile(3, cfgOnD(folder + "\\aircraft.cfg"));
    // Four sections give two records: [fltsim.1] repeats the title of [fltsim.0], and [fltsim.3]
    // has no title.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].airline, "KLM");
    EXPECT_EQ(records[0].atcid, ""); // not cut at ";": one piece of 15 characters
    // The parking type of this section is CARGO, which the IVAO reader does not use.
    EXPECT_FALSE(records[0].cargo);
    EXPECT_EQ(records[1].airline, "DLH");
    EXPECT_EQ(records[1].atcid, "D-ABCD");
    const std::string sections = "D:\\" + folder;
    // The duplicate title is worded differently here than in the ordinary sections, so the two
    // texts cannot be shared.
    EXPECT_EQ(lines(incompleteSectionReport),
              (Lines{sections + " [fltsim.1] title already exists: B738 KLM Royal Dutch",
                     sections + " [fltsim.3] misses title"}));
    EXPECT_EQ(logCount("regcode: PH-BXA ; remark, has more than 12 chars in title: B738 KLM Royal Dutch"), 1u);
}

} // namespace

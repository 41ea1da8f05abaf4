/*
 * Turns lists of liveries into the lookup tables used for matching and checks the tables, the log
 * summary and the settings that change with them. liveryIndex owns the records, by airline and
 * then type; the title lookups and the registration table hand out views into it. airlineLiveries
 * and typeLiveries come in pairs, 0 for passenger and 1 for cargo. Processing a new list therefore
 * has to rebuild or empty whatever points into the old one, and several tests compare data
 * pointers, not just text, to prove that.
 */
#include "core/folders.h"
#include "core/settings.h"
#include "liveries/livery_index.h"
#include "liveries/matcher.h"
#include "liveries/regcodes.h"
#include "liveries/similar_types.h"
#include "platform/ui/headless.h"
#include "run_state/gui_state.h"
#include "tests/liveries/livery_tables.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <functional>
#include <optional>

namespace {

using namespace ozk;
using test::livery;

std::vector<std::string> lf_texts(const TitleList &titles) {
    return {titles.begin(), titles.end()};
}

// What the action adds to the log.
std::string lf_logOf(const std::function<void()> &action) {
    // The log grows over a test, so its length before the action marks where the new text starts.
    const std::size_t before = test::logFileText().size();
    action();
    return test::logFileText().substr(before);
}

// Reads the parameters file from disk, so it shows what was saved and not what is set in memory.
// No file and no such parameter both give nullopt; a stored empty value gives an empty string.
std::optional<std::string> lf_storedValue(const std::string &key) {
    pugi::xml_document doc;
    if (!doc.load_file(parametersXmlPath.c_str())) {
        return std::nullopt;
    }
    for (const auto p : doc.child("parameters").children("parameter")) {
        if (key == p.attribute("name").value()) {
            return std::string(p.attribute("value").value());
        }
    }
    return std::nullopt;
}

class LiveryIndex : public test::LiveryTablesTest {};

TEST_F(LiveryIndex, RunsOfAirlineAndTypeSplitIntoPassengerAndCargo) {
    // A value that processing cannot produce, so the 4 below must have been set by it.
    gui.liveryCount = -1;
    // The KLM liveries are given out of order and with FDX between them. They still form one run,
    // because process sorts the list before indexing it.
    process({livery("KLM", "B738", "KLM b"), livery("KLM", "B738", "KLM a"), livery("FDX", "B77L", "FDX c", "", true),
             livery("KLM", "B738", "KLM cargo", "", true)});
    EXPECT_EQ(gui.liveryCount, 4);
    ASSERT_EQ(liveryIndex.size(), 2u);
    const auto &klm = liveryIndex.at("KLM").at("B738");
    ASSERT_EQ(klm.size(), 3u);
    EXPECT_EQ(klm[0].title, "KLM a");
    EXPECT_EQ(klm[2].title, "KLM cargo");
    EXPECT_TRUE(klm[2].cargo);
    EXPECT_EQ(lf_texts(airlineLiveries[0].at("KLM").at("B738")), (std::vector<std::string>{"KLM a", "KLM b"}));
    EXPECT_EQ(lf_texts(airlineLiveries[1].at("KLM").at("B738")), (std::vector<std::string>{"KLM cargo"}));
    // Only cargo liveries: a passenger aircraft of FDX finds nothing in the passenger table.
    EXPECT_FALSE(airlineLiveries[0].contains("FDX"));
    EXPECT_EQ(lf_texts(airlineLiveries[1].at("FDX").at("B77L")), (std::vector<std::string>{"FDX c"}));
    EXPECT_EQ(typeLiveries[0].at("B738").size(), 2u);
    EXPECT_EQ(typeLiveries[1].at("B738").size(), 1u);
    EXPECT_FALSE(typeLiveries[0].contains("B77L"));
    EXPECT_EQ(logCount("\r\n\r\nProcessing scanned liveries\r\n"), 1u);
    // The only passenger type is B738; the cargo types are B738 and B77L, so B738 is counted on
    // both sides.
    EXPECT_EQ(logCount("2 airlines, 1 pax aircraft models and 2 cargo aircraft models\r\n"), 1u);
    // Title lookups give the index's own copy.
    EXPECT_EQ(lf_findIndexedTitle("KLM b").data(), klm[1].title.data());
    // A title must match in full: the start of one finds nothing.
    EXPECT_TRUE(lf_findIndexedTitle("KLM").empty());
    // A type with cargo liveries alone counts here, although the passenger table has no entry for
    // FDX.
    EXPECT_TRUE(lf_airlineHasType("FDX", "B77L"));
    EXPECT_FALSE(lf_airlineHasType("FDX", "B738"));
    EXPECT_TRUE(lf_typeHasLiveries("B77L"));
    EXPECT_FALSE(lf_typeHasLiveries("A320"));
}

TEST_F(LiveryIndex, ARunThatComesASecondTimeKeepsTheFirst) {
    // A hand-edited list out of order: the second runs of KLM and of KLM's B738 are not indexed.
    scannedLiveries = {livery("KLM", "B738", "first"), livery("KLM", "A319", "other type"),
                       livery("KLM", "B738", "second run"), livery("DLH", "A320", "DLH"),
                       livery("KLM", "B744", "second airline run")};
    // Called directly and not through process, which would sort the list and join the separated
    // runs.
    lf_processScannedLiveries();
    EXPECT_EQ(liveryIndex.size(), 2u);
    // B738 and A319 come from the first KLM run; B744 stands only in the second and is left out.
    EXPECT_EQ(liveryIndex.at("KLM").size(), 2u);
    EXPECT_EQ(liveryIndex.at("KLM").at("B738").size(), 1u);
    EXPECT_TRUE(lf_findIndexedTitle("second run").empty());
    EXPECT_FALSE(lf_airlineHasType("KLM", "B744"));
}

TEST_F(LiveryIndex, CategoryAndGenericLines) {
    struct Case {
        std::vector<LiveryData> liveries;
        std::vector<std::string> lines; // each followed by a line end
        std::vector<std::string> absent;
    };
    // Liveries of ZZZ are the generic ones. Types are listed once each and sorted: two B744, one
    // A388 and one cargo B77L give "3 pax liveries and 1 cargo liverie" and the line "
    // A388,B744,B77L". The cargo part appears only if there are cargo liveries, while the
    // passenger count is then given even when it is 0. The odd singular forms are the exact log
    // text.
    const Case cases[] = {
        {{livery("ZZZ", "C172", "generic")},
         {"1 model have a generic livery", "  C172", "Category Light: 1 pax liverie", "Category Large: No livery found",
          "Category Heavy: No livery found", "Category Buzjets: No livery found"},
         {"No generic liveries"}},
        {{livery("ZZZ", "C172", "g1"), livery("ZZZ", "PA28", "g2"), livery("ZZZ", "A320", "g3")},
         {"3 models have a generic livery", "  A320,C172,PA28", "Category Light: 2 pax liveries"},
         {}},
        {{livery("BAW", "B744", "b1"), livery("BAW", "B744", "b2"), livery("BAW", "A388", "b3"),
          livery("FDX", "B77L", "f1", "", true)},
         {"No generic liveries", "Category Heavy: 3 pax liveries and 1 cargo liverie", "  A388,B744,B77L",
          "Category Large: No livery found"},
         {"generic livery"}},
        {{livery("BAW", "B744", "b1")}, {"Category Heavy: 1 pax liverie"}, {}},
        {{livery("FDX", "B77L", "f1", "", true), livery("FDX", "B77L", "f2", "", true)},
         {"Category Heavy: 0 pax liveries and 2 cargo liveries"},
         {}},
    };
    for (const auto &c : cases) {
        // Only the text of this case is searched, since many of these lines occur in other cases
        // too.
        const std::string log = lf_logOf([&] { process(c.liveries); });
        for (const auto &line : c.lines) {
            // The added line end makes the match exact at the end: "1 pax liverie" followed by a
            // cargo part would not pass.
            EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;
        }
        for (const auto &text : c.absent) {
            EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
        }
    }
}

TEST_F(LiveryIndex, TwentyTypesToALine) {
    for (const int count : {20, 21}) {
        std::vector<LiveryData> list;
        std::vector<std::string> types;
        for (int i = 1; i <= count; ++i) {
            // Two digits keep the alphabetical order equal to the order of creation, L01 to L21.
            types.push_back(fmt::format("L{:02}", i));
            list.push_back(livery("DLH", types.back(), fmt::format("light {}", i)));
        }
        const std::string log = lf_logOf([&] { process(list); });
        std::string first = "  " + types[0];
        for (int i = 1; i < 20; ++i) {
            first += "," + types[static_cast<std::size_t>(i)];
        }
        // With 20 types the next category must follow at once, without an empty line; with 21 a
        // second line holds L21 alone.
        const std::string second = count == 21 ? "  L21\r\n" : "Category Buzjets";
        EXPECT_NE(log.find("Category Light: " + std::to_string(count) + " pax liveries\r\n" + first + "\r\n" + second),
                  std::string::npos)
            << log;
        EXPECT_EQ(installedLightTypes, types);
    }
}

// A category without liveries goes off, is saved and its box disabled; one already off only loses its box.
TEST_F(LiveryIndex, CategoryWithoutLiveriesIsSwitchedOff) {
    ui::headless::use();
    ASSERT_TRUE(ui::registerClass({"livery test", ui::defWindowProc, {}}));
    ui::Window window = ui::createWindow("livery test", "", 0, 0, 880, 488);
    ASSERT_NE(window, nullptr);
    // LOG belongs to no category and serves as the control: its box must stay enabled.
    for (BoolBoxParam *box : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &LOG}) {
        ASSERT_TRUE(ui::createControl(window, ui::ControlKind::checkBox, box->controlId, {0, 0, 12, 12}, ""));
        ui::setCheck(box->controlId, box->get());
    }
    // Switched off beforehand, to tell a category that processing turns off from one that was off
    // already.
    HIGH_PERF_AIRCRAFT.set(false);
    ui::setCheck(HIGH_PERF_AIRCRAFT.controlId, false);

    process({livery("KLM", "B738", "KLM"), livery("BAW", "B744", "BAW")});
    // Pumped before the boxes are read, so that changes still waiting in the window's queue are
    // carried out.
    ui::headless::pump();

    for (BoolBoxParam *box : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT}) {
        EXPECT_FALSE(box->get()) << box->key;
        EXPECT_FALSE(ui::isChecked(box->controlId)) << box->key;
        EXPECT_FALSE(ui::isControlEnabled(box->controlId)) << box->key;
    }
    EXPECT_TRUE(ui::isControlEnabled(LOG.controlId));
    EXPECT_EQ(lf_storedValue("HELICOPTERS"), "false");
    EXPECT_EQ(lf_storedValue("LIGHT_AIRCRAFT"), "false");
    // It was off already, so nothing changed and nothing was saved, unlike the two settings above.
    EXPECT_EQ(lf_storedValue("HIGH_PERF_AIRCRAFT"), std::nullopt);
    // One joined text checks the order too: first the category line, then the saved setting, then
    // the explanation.
    EXPECT_EQ(logCount("Category Rotorcraft: No livery found\r\nHELICOPTERS=false\r\nHELICOPTERS temporary switched "
                       "off because you do not have Helicopters installed\r\n"),
              1u);
    EXPECT_EQ(logCount("LIGHT_AIRCRAFT temporary switched off because you do not have light aircraft installed\r\n"),
              1u);
    EXPECT_EQ(logCount("Category HighPerf: No livery found\r\n"), 1u);
    EXPECT_EQ(logCount("HIGH_PERF_AIRCRAFT temporary"), 0u);
    // Business jets and the airliner categories have no setting of their own.
    EXPECT_EQ(logCount("Category Buzjets: No livery found\r\nCategory Large: 1 pax liverie\r\n"), 1u);

    ui::destroyWindow(window);
    ui::headless::reset();
}

// A second processing in the same process reflects only the new list, and every view it hands out
// points into the new index.
TEST_F(LiveryIndex, RebuiltIndexHoldsNothingStale) {
    // Each line gives a title and its registrations, separated by ";". The first title is in the
    // first list only and the second in the second list only, so each processing must read the
    // registrations against its own list.
    test::writeFileText(myRegcodesFolder / "mine.txt", "KLM old reserved;PH-OLD\r\nKLM B744;PH-BFA,PH-BFB\r\n");
    process({livery("KLM", "B738", "KLM old"), livery("KLM", "B738", "KLM old reserved"),
             livery("KLM", "A319", "KLM A319", "PH-A19"), livery("ZZZ", "C172", "old generic")});
    // PH-OLD comes from the text file and PH-A19 from the livery itself.
    ASSERT_EQ(regcodeTitles.size(), 2u);
    ASSERT_EQ(reservedTitles.size(), 1u);
    // A320 has an entry while A319 is installed and A320 is not; after the second list it is the
    // other way round.
    ASSERT_TRUE(installedSimilarTypes.contains("A320"));
    // Puts a view into the first index in the cache; it would dangle after the rebuild if the
    // cache were kept.
    liveryCache[123456] = lf_findIndexedTitle("KLM old");

    process({livery("KLM", "B744", "KLM B744"), livery("DLH", "A320", "DLH A320", "D-AIZA")});
    EXPECT_TRUE(liveryCache.empty());
    EXPECT_TRUE(reservedTitles.empty());
    EXPECT_TRUE(reservedTitleSet.empty());
    // PH-BFA and PH-BFB from the text file, and D-AIZA from the DLH livery.
    EXPECT_EQ(regcodeTitles.size(), 3u);
    // Equal text would not be enough: a stale view could still read the same, so the addresses are
    // compared with the new index.
    for (const auto &[regcode, title] : regcodeTitles) {
        EXPECT_EQ(title.data(), lf_findIndexedTitle(title).data()) << regcode;
    }
    EXPECT_EQ(regcodeTitles.at("PH-BFA"), "KLM B744");
    EXPECT_FALSE(regcodeTitles.contains("PH-A19"));
    EXPECT_TRUE(lf_findIndexedTitle("KLM old").empty());
    EXPECT_FALSE(typeLiveries[0].contains("B738"));
    EXPECT_FALSE(liveryIndex.contains("ZZZ"));
    EXPECT_TRUE(installedLightTypes.empty());
    EXPECT_TRUE(installedSimilarTypes.contains("A319"));
    EXPECT_FALSE(installedSimilarTypes.contains("A320"));
    EXPECT_EQ(gui.liveryCount, 2);

    // KLM had a B738 in the first list only, so this type must no longer find a livery; changing
    // the type to B744 makes the same aircraft match.
    AiAircraft klm = test::aircraft("KLM", "B738");
    EXPECT_FALSE(gf_matchLiveTrafficLivery(klm));
    klm.identity.type = "B744";
    ASSERT_TRUE(gf_matchLiveTrafficLivery(klm));
    // The matched aircraft also gets a view into the index and not a copy of the title.
    EXPECT_EQ(klm.liveryTitle.data(), liveryIndex.at("KLM").at("B744")[0].title.data());
}

} // namespace

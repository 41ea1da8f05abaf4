/*
 * Checks which livery title the matcher gives to an aircraft, from its own registration, through
 * its airline and type, to ever wider substitutes as MATCHING_DEPTH allows. The fixture builds one
 * small index for each test; live aircraft then go through gf_matchLiveTrafficLivery, which counts
 * the step that succeeded in matchStepCounts, and parked ones through gf_matchStandLivery, which
 * leaves those counts alone. A title passed to gf_reportLiveryNotCreated is remembered in global
 * lists that later matches and the summary use, so the order of calls inside a test matters.
 */
#include "core/errors.h"
#include "liveries/matcher.h"
#include "run_state/gui_state.h"
#include "tests/liveries/livery_tables.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

using namespace ozk;
using test::aircraft;
using test::livery;

class Matcher : public test::LiveryTablesTest {
protected:
    // The file with the reservations is written before process runs, so that they are in place
    // when the list is turned into the index.
    Matcher() {
        // Special registrations reserve "KLM 738 reserved" and the only BAW A320.
        test::writeFileText(myRegcodesFolder / "mine.txt", "KLM 738 reserved;PH-BXB\r\nBAW 320 reserved;G-EUUB\r\n");
        // Each pair of airline and type has at most one title that is not reserved, so the random
        // draw cannot change an expected answer. Keep this so when adding liveries. The last
        // argument, true, marks a cargo livery.
        process({livery("KLM", "B738", "KLM 738"), livery("KLM", "B738", "KLM 738 reserved"),
                 livery("KLM", "B744", "KLM 744 PH-BFA", "PH-BFA"), livery("KLM", "A319", "KLM 319"),
                 livery("KLM", "E190", "KLM E190"), livery("BAW", "A320", "BAW 320 reserved"),
                 livery("ZZZ", "A320", "Generic 320"), livery("FDX", "B738", "FDX 738 pax"),
                 livery("FDX", "B77L", "FDX 77L", "", true), livery("FDX", "C208", "FDX C208 cargo", "", true),
                 livery("DLH", "C208", "DLH C208"), livery("ZZZ", "B738", "Generic 738"),
                 livery("ZZZ", "C172", "Generic C172"), livery("PVT", "C172", "Private C172"),
                 livery("PVT", "PA28", "Private PA28"), livery("EZY", "GLF5", "Any GLF5"),
                 livery("DLH", "EC35", "DLH EC35"), livery("UAE", "A388", "FSLTL_UAE A388"),
                 livery("", "DH8D", "No airline DH8D")});
    }

    // The cargo flag is the one property these tests vary; the other values are fixed.
    static Stand stand(bool cargo) { return Stand("A12", {}, {}, 20.0, cargo, false, false); }
};

TEST_F(Matcher, CascadeByDepth) {
    // An empty title means that no livery is expected, and step 0 that no count may change. Depth
    // and step are different numbers: PVT C172 at depth 2 is matched at step 4.
    struct Case {
        const char *airline;
        const char *type;
        const char *registration;
        int depth;
        bool cargo;
        bool stand; // the stand cascade, with cargo as the stand's flag
        const char *title;
        int step; // live cascade: the step counted
    };
    // Neighbouring rows often differ in one input to show where a step begins. KLM A320 finds
    // nothing at depth 2 and "KLM 319" at depth 3. AAL B738 needs depth 4 for its generic livery,
    // while the light C172 gets one at lower depths. FDX B738 as cargo falls back to the passenger
    // livery of the airline, but EC35 as cargo for an unknown airline does not fall back to "DLH
    // EC35".
    const Case cases[] = {
        {"KLM", "B744", "PH-BFA", 1, false, false, "KLM 744 PH-BFA", 1},
        {"KLM", "B738", "", 1, false, false, "", 0},
        {"KLM", "B738", "", 2, false, false, "KLM 738", 2}, // never the reserved one
        {"KLM", "B738", "PH-BXB", 1, false, false, "KLM 738 reserved", 1},
        {"PVT", "C172", "", 2, false, false, "Generic C172", 4},
        {"PVT", "PA28", "", 2, false, false, "Private PA28", 2},
        {"FDX", "B738", "", 2, true, false, "FDX 738 pax", 2}, // cargo falls back to passenger
        {"FDX", "B77L", "", 2, true, false, "FDX 77L", 2},
        {"FDX", "B77L", "", 2, false, false, "", 0},
        {"CFE", "E190", "G-KLMA", 2, false, false, "KLM E190", 2}, // the registration's airline
        {"CFE", "A320", "G-KLMA", 2, false, false, "", 0},
        {"CFE", "A320", "G-KLMA", 3, false, false, "KLM 319", 3},
        {"KLM", "A320", "", 2, false, false, "", 0},
        {"KLM", "A320", "", 3, false, false, "KLM 319", 3},
        {"BAW", "A320", "", 4, false, false, "Generic 320", 4}, // the only BAW A320 is reserved
        {"AAL", "B738", "", 3, false, false, "", 0},            // Large: no generic at depth 3
        {"AAL", "B738", "", 4, false, false, "Generic 738", 4},
        {"", "B738", "", 4, false, false, "Generic 738", 4},
        {"XXX", "C172", "", 3, false, false, "Generic C172", 4},
        {"XXX", "C208", "", 3, false, false, "DLH C208", 5},
        {"XXX", "C208", "", 3, true, false, "FDX C208 cargo", 5},
        {"XXX", "EC35", "", 3, false, false, "DLH EC35", 5},
        {"XXX", "EC35", "", 3, true, false, "", 0}, // no cargo livery of the type at all
        {"XXX", "C56X", "", 3, false, false, "Any GLF5", 6},
        {"XXX", "C56X", "", 2, false, false, "", 0},
        {"UAE", "A388", "", 2, false, false, "FSLTL_UAE A388", 2},
        {"", "DH8D", "", 4, false, false, "", 0},
        {"", "DH8D", "", 2, false, true, "No airline DH8D", 0}, // the stand cascade searches without airline
        {"FDX", "B77L", "", 2, true, true, "FDX 77L", 0},
        {"FDX", "C208", "", 3, false, true, "DLH C208", 0},
        {"KLM", "B744", "PH-BFA", 1, false, true, "KLM 744 PH-BFA", 0},
        {"KLM", "B738", "", 1, false, true, "", 0},
    };
    for (const auto &c : cases) {
        const std::string what = fmt::format("{} {} {} depth {} cargo {} stand {}", c.airline, c.type, c.registration,
                                             c.depth, c.cargo, c.stand);
        MATCHING_DEPTH.set(c.depth);
        AiAircraft a = aircraft(c.airline, c.type, c.registration);
        // Expected counts start from a copy taken just before the call, so a case does not depend
        // on the matches of the cases before it.
        const auto counts = matchStepCounts;
        auto expectedCounts = counts;
        bool found = false;
        if (c.stand) {
            found = gf_matchStandLivery(a, stand(c.cargo));
            // The aircraft takes over the cargo flag of the stand when it has no registration; FDX
            // B77L on the cargo stand is the case where this is true.
            EXPECT_EQ(a.standCargo, c.cargo && c.registration[0] == '\0') << what;
        } else {
            // A live aircraft brings its own cargo flag, where a parked one gets it from the
            // stand.
            a.cargoOperator = c.cargo;
            found = gf_matchLiveTrafficLivery(a);
            if (c.step > 0) {
                // Steps are numbered from 1 and the array from 0, so step 4 is counted at index 3.
                ++expectedCounts[static_cast<std::size_t>(c.step - 1)];
            }
            EXPECT_EQ(a.fsltlLivery, std::string(c.title).starts_with("FSLTL_")) << what;
        }
        EXPECT_EQ(a.liveryTitle, c.title) << what;
        EXPECT_EQ(found, *c.title != '\0') << what;
        // Comparing the whole array also shows that no other step was counted, and that a stand
        // match or a failed match counts nothing.
        EXPECT_EQ(matchStepCounts, expectedCounts) << what;
        if (found) {
            // A view of the index's own text.
            EXPECT_EQ(a.liveryTitle.data(), lf_findIndexedTitle(c.title).data()) << what;
            const std::string step = c.stand ? "" : fmt::format(" ={}= ", c.step);
            // At least one line, not exactly one, because cases can share a label and a step: both
            // XXX C208 rows end at step 5.
            EXPECT_GE(logCount(a.identity.label() + step), 1u) << what;
        }
    }
    EXPECT_EQ(logCount("A12     : TST123    KLM B738 no livery match ...\r\n"), 1u);
}

TEST_F(Matcher, ReservedTitlesAreNeverDrawnForOthers) {
    // If the reserved title took part in the draw, 40 draws would almost surely pick it at least
    // once.
    for (int i = 0; i < 40; ++i) {
        AiAircraft a = aircraft("KLM", "B738");
        ASSERT_TRUE(gf_matchLiveTrafficLivery(a));
        EXPECT_EQ(a.liveryTitle, "KLM 738");
    }
}

TEST_F(Matcher, RefusedTitlesAreDroppedAndTheTwentiethStops) {
    AiAircraft a = aircraft("KLM", "B738");
    ASSERT_TRUE(gf_matchLiveTrafficLivery(a));
    gf_reportLiveryNotCreated(a);
    {
        // The message is read under its mutex, and the block releases the lock before the matcher
        // is called again.
        std::lock_guard lock(gui.statusMutex);
        EXPECT_EQ(gui.message, "TST123 \"KLM 738\" could not be created by your Sim!");
    }
    EXPECT_EQ(logCount("TST123 \"KLM 738\" could not be created by your Sim!\r\n"), 1u);
    EXPECT_EQ(notCreatedLines, (std::vector<std::string>{"B738 KLM"}));

    // The live aircraft gets nothing and no count; a static one keeps the title it already has.
    const auto counts = matchStepCounts;
    AiAircraft again = aircraft("KLM", "B738");
    // "KLM 738" is still the livery this aircraft comes to, and the search does not go on once it
    // turns out to be refused: even at the fixture's depth of 4 the aircraft does not get "Generic
    // 738".
    EXPECT_FALSE(gf_matchLiveTrafficLivery(again));
    EXPECT_TRUE(again.liveryTitle.empty());
    EXPECT_EQ(matchStepCounts, counts);
    EXPECT_FALSE(gf_matchStandLivery(again, stand(false)));
    EXPECT_TRUE(gf_matchStandLivery(a, stand(false)));
    EXPECT_EQ(logCount(a.identity.label() + " =s= KLM 738\r\n"), 1u);

    // The refused title is an own copy: it outlives the index it came from.
    process({livery("DLH", "A320", "DLH A320")});
    EXPECT_EQ(notCreatedTitles, (std::vector<std::string>{"KLM 738"}));

    // liveryTitle is a view, so these strings have to stay alive and in place while the aircraft
    // refer to them. They are numbered from 2 because "KLM 738" was the first refusal.
    std::vector<std::string> titles;
    for (int i = 2; i <= 20; ++i) {
        titles.push_back(fmt::format("refused {}", i));
    }
    AiAircraft refused = aircraft("DLH", "A320");
    // The last title is left out: 18 reports take the count from 1 to 19, which must still pass
    // without an error.
    for (std::size_t i = 0; i + 1 < titles.size(); ++i) {
        refused.liveryTitle = titles[i];
        ASSERT_NO_THROW(gf_reportLiveryNotCreated(refused));
    }
    AiAircraft last = aircraft("DLH", "A320");
    last.liveryTitle = titles.back();
    try {
        gf_reportLiveryNotCreated(last);
        FAIL() << "no error 81";
    } catch (const UserErrorException &e) {
        EXPECT_STREQ(e.what(), "81: there are too many liveries that could not be created by P3D!, see Log.txt");
    }
    // The twentieth title is stored as well, although its report ends in the exception.
    EXPECT_EQ(notCreatedTitles.size(), 20u);
    EXPECT_EQ(logCount("\r\n===> Error 81, there are too many liveries that could not be created by P3D!\r\n\r\n"), 1u);
}

TEST_F(Matcher, SummaryOfStepsAndRefusedCreations) {
    const std::string open = "\r\n" + std::string(31, '*') + " live traffic livery matching summary " +
                             std::string(31, '*') + "\r\nMatches at step: \r\n";
    const std::string close = std::string(100, '*') + "\r\n\r\n";
    matchStepCounts = {3, 0, 1, 0, 0, 2};
    gf_logMatchingSummary();
    // The closing line of stars follows directly after step 6 in the expected text, so this also
    // shows that nothing stands between them when no creation was refused.
    EXPECT_EQ(logCount(open + "  1: 3\r\n  2: 0\r\n  3: 1\r\n  4: 0\r\n  5: 0\r\n  6: 2\r\n" + close), 1u);
    EXPECT_EQ(logCount("Could not be created by"), 0u);

    notCreatedLines = {"B738 KLM", "A320 DLH", "B738 KLM"};
    gf_logMatchingSummary();
    EXPECT_EQ(logCount("  6: 2\r\n\r\nCould not be created by P3D:\r\n  A320 DLH\r\n  B738 KLM\r\n" + close), 1u);
    // The summary sorts the global list and removes repeats in the list itself, not in a copy:
    // three entries become two.
    EXPECT_EQ(notCreatedLines, (std::vector<std::string>{"A320 DLH", "B738 KLM"}));
}

} // namespace

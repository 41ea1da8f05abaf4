/*
 * Checks which history entries the parking search offers for stands, a slot being a weekday from 1
 * to 7 and a half-hour from 0 to 47. Several tests run one search step and look at its hits and
 * the marks it leaves; one runs the whole fill and reads the candidates; others cover couples and
 * whether an aircraft is expected at a stand. They share global lists, so the table tests empty
 * these between cases, and add the stands before the aircraft that refer to them. Marks such as
 * taken outlast a search, so a test that wants the stand offered again clears them.
 */
#include "engine/parking/static_fill.h"
#include "engine/parking/static_search.h"
#include "engine/stands/stand_text.h"
#include "tests/engine/parking/statics_fixture.h"

#include <functional>
#include <set>

namespace ozk::test {
namespace {

using StaticSearch = StaticsTest;

// One search step on the global stands, with the offset counted in half-hours back from now.
// `found` holds hits made earlier, whose aircraft must not be placed twice; the new hits come back
// in a list of their own. The stand of a hit stays marked as taken after the call.
std::vector<StandHit> searchStep(SlotTime now, std::int32_t offset, bool soft = false,
                                 const std::vector<StandHit> &found = {}) {
    std::vector<StandHit> hits;
    lf_searchStands(now, soft, offset, hits, found);
    return hits;
}

TEST_F(StaticSearch, HistoryHalfHourGoesBackOverMidnight) {
    struct Case {
        SlotTime now;
        std::int32_t offset;
        std::int32_t weekday;
        int halfHour;
        bool found;
    };
    // Half-hour 3 less offset 6 is -3, which is 45 on the day before; weekday 1 wraps to 7, so the
    // same entry on weekday 1 is not found. Offset 3 lands exactly on 0 and stays on the day,
    // while 0 less 1 gives 47 of weekday 3.
    const Case cases[] = {
        {{1, 3}, 6, 7, 45, true}, {{1, 3}, 6, 1, 45, false}, {{1, 3}, 3, 1, 0, true},
        {{4, 0}, 1, 3, 47, true}, {{4, 10}, 0, 4, 10, true}, {{4, 10}, 0, 4, 11, false},
    };
    for (const auto &c : cases) {
        stands.clear();
        addStand("A1", 0, {entryOf("BAW", "A320", "BAW1", "", c.weekday, {c.halfHour})});
        EXPECT_EQ(searchStep(c.now, c.offset).size(), c.found ? 1u : 0u) << c.now.text() << " offset " << c.offset;
    }
}

TEST_F(StaticSearch, WeekIgnoresTheWeekdayAndSoftAndRealEntriesAreApart) {
    addStand("A1", 0, {entryOf("BAW", "A320", "BAW1", "", 5, {20})});
    EXPECT_TRUE(searchStep({3, 20}, 0).empty());
    WEEK.set(true);
    // entryOf makes real entries unless told otherwise, so the soft search passes this one over.
    // It has to come before the real search, which takes the stand.
    EXPECT_TRUE(searchStep({3, 20}, 0, true).empty());
    const auto hits = searchStep({3, 20}, 0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].callsignA, "BAW1");
    EXPECT_TRUE(stands[0].taken);
}

TEST_F(StaticSearch, RefusedEntriesAreMarkedAndNotOfferedAgain) {
    struct Case {
        const char *what;
        std::function<void()> setup;
        std::vector<StandHit> found;
        bool refused;
        // Cases that leave this out get the registration the refusals are tested with. The last
        // two pass an empty one, to show that blank does not match blank.
        const char *registration = "G-EUUA";
    };
    // Apart from airline and type, the registration is all this hit shares with the entry, so it
    // alone must cause the refusal.
    const StandHit placedElsewhere{"BAW", "A320", 9, 0, "G-EUUA", "X", "", true};
    const StandHit placedWithoutRegistration{"BAW", "A320", 9, 0, "", "X", "", true};
    // The same aircraft counts as present under either callsign of the entry, with or without a
    // trailing _, or under its registration. Two statics do not stand in the way: one already
    // being removed, and a history static on the very stand that is searched.
    const Case cases[] = {
        {"registration placed", [] {}, {placedElsewhere}, true},
        {"callsign A seen", [] { seenLiveCallsigns = {"BAW1"}; }, {}, true},
        {"callsign A with _ seen", [] { seenLiveCallsigns = {"BAW1_"}; }, {}, true},
        {"callsign B seen", [] { seenLiveCallsigns = {"BAW2"}; }, {}, true},
        {"candidate with callsign A",
         [] {
             staticCandidates.push_back({0, 0, "", "", 7, "BAW1", "", "", false, true});
         },
         {},
         true},
        {"candidate with callsign B",
         [] {
             staticCandidates.push_back({0, 0, "", "", 7, "BAW2", "", "", false, true});
         },
         {},
         true},
        {"candidate with the registration",
         [] {
             // ZZZ9 is neither of the entry's callsigns, so this candidate can match by its
             // registration alone.
             staticCandidates.push_back({0, 0, "", "", 7, "ZZZ9", "", "G-EUUA", false, true});
         },
         {},
         true},
        {"live parked",
         [] {
             liveParkedList.push_back({"BAW2", 7, 0});
         },
         {},
         true},
        {"parked-traffic static",
         [] { staticOn(stands[1], "BAW1*", "BAW", "A320", LifecycleState::InSim, true); },
         {},
         true},
        {"parked-traffic static being removed",
         [] { staticOn(stands[1], "BAW1*", "BAW", "A320", LifecycleState::Removing, true); },
         {},
         false},
        {"history static on another stand", [] { staticOn(stands[1], "BAW1*"); }, {}, true},
        {"history static on the stand itself", [] { staticOn(stands[0], "BAW1*"); }, {}, false},
        {"empty registrations do not match", [] {}, {placedWithoutRegistration}, false, ""},
        {"candidate without callsign or registration",
         [] {
             staticCandidates.push_back({0, 0, "", "", 7, "", "", "", false, true});
         },
         {},
         false,
         ""},
    };
    for (const auto &c : cases) {
        stands.clear();
        staticAircraft.clear();
        staticCandidates.clear();
        liveParkedList.clear();
        seenLiveCallsigns.clear();
        // The entry holds two half-hours: 20 is met by the first search with offset 0, and 18 by
        // the second with offset 2.
        addStand("A1", 0, {entryOf("BAW", "A320", "BAW1", "BAW2", 3, {18, 20}, c.registration)});
        addStand("B1", 500);
        // Runs after both stands are added, as the setups put statics on stands[0] or stands[1].
        c.setup();
        EXPECT_EQ(searchStep({3, 20}, 0, false, c.found).empty(), c.refused) << c.what;
        EXPECT_EQ(stands[0].options[0].refused, c.refused) << c.what;
        // Refusing is a mark on the entry: it keeps its place in the stand's options and its
        // number.
        EXPECT_EQ(stands[0].options[0].id, 1) << c.what;
        EXPECT_EQ(stands[0].taken, !c.refused) << c.what;
        if (c.refused) {
            // The live lists and the candidates are emptied and no earlier hits are passed, so for
            // those cases nothing but the mark is left to hold the entry back at half-hour 18.
            seenLiveCallsigns.clear();
            staticCandidates.clear();
            liveParkedList.clear();
            EXPECT_TRUE(searchStep({3, 20}, 2).empty()) << c.what << ": offered again";
        }
    }
}

TEST_F(StaticSearch, AnAircraftGetsOneStandOnly) {
    struct Case {
        const char *what;
        std::vector<StandOption> a1, a2;
        std::function<void()> setup;
        std::vector<std::string> expected;
    };
    const auto entry = [](const char *a, const char *b, std::vector<int> halfHours, const char *registration = "") {
        return entryOf("BAW", "A320", a, b, 3, std::move(halfHours), registration);
    };
    const auto none = [] {};
    // The case with neither callsign nor registration is the counter-check: it fills both stands
    // in one run, so where one of two entries is placed, the match between them is the cause.
    const Case cases[] = {
        {"one registration on two stands at the same half-hour",
         {entry("BAW1", "", {20}, "G-EUUA")},
         {entry("BAW2", "", {20}, "G-EUUA")},
         none,
         {"BAW1@A1"}},
        {"one callsign half an hour apart", {entry("BAW1", "", {20})}, {entry("BAW1", "", {19})}, none, {"BAW1@A1"}},
        {"callsign B of one is callsign A of the other",
         {entry("BAW1", "BAW2", {20, 21})},
         {entry("BAW2", "", {20})},
         none,
         {"BAW1@A1"}},
        {"the same callsign with a trailing _",
         {entry("BAW1", "", {20})},
         {entry("BAW1__", "", {20})},
         none,
         {"BAW1@A1"}},
        {"no callsign and no registration", {entry("", "", {20})}, {entry("", "", {20})}, none, {"@A1", "@A2"}},
        {"a static on another stand", {entry("BAW1", "", {20})}, {}, [] { staticOn(stands[1], "BAW1*"); }, {}},
        {"a static on another stand under the other callsign of its couple",
         {entry("BAW2", "", {20})},
         {},
         [] {
             // The static flies as BAW1 while the entry names BAW2, so the two meet only through
             // the couple stored with the static.
             AiAircraft &s = staticOn(stands[1], "BAW1*");
             s.identity.coupleCallsignA = "BAW1";
             s.identity.coupleCallsignB = "BAW2";
         },
         {}},
        {"a static queued on another stand",
         {entry("BAW1", "", {20})},
         {},
         [] { staticOn(stands[1], "BAW1*", "BAW", "A320", LifecycleState::CreationQueued); },
         {}},
        {"a static of the registration on another stand",
         {entry("BAW1", "", {20}, "G-EUUA")},
         {},
         [] { staticOn(stands[1], "XYZ9*").identity.registration = "G-EUUA"; },
         {}},
        {"the static on its own stand keeps it, and only there",
         {entry("BAW1", "", {20})},
         {entry("BAW1", "", {20})},
         [] { staticOn(stands[0], "BAW1*"); },
         {"BAW1@A1"}},
        {"a live aircraft parked on another stand",
         {entry("BAW1", "", {20})},
         {},
         [] {
             liveAircraft.push_back(liveOf("BAW1", 40001, LifecycleState::InSim));
             liveAircraft.back().phase = FlightPhase::Parked;
             // Stand 2 is A2, while the entry for the same callsign is on A1.
             liveAircraft.back().standId = 2;
         },
         {}},
        {"a live aircraft of the registration taxiing",
         {entry("BAW1", "", {20}, "G-EUUA")},
         {},
         [] {
             // The callsign differs from the entry's on purpose; the registration is what ties
             // this aircraft to it.
             liveAircraft.push_back(liveOf("EZY7_", 40001, LifecycleState::InSim));
             liveAircraft.back().identity.registration = "G-EUUA";
         },
         {}},
    };
    parking_percentage.set(100);
    for (const auto &c : cases) {
        stands.clear();
        staticAircraft.clear();
        liveAircraft.clear();
        staticCandidates.clear();
        addStand("A1", 0, c.a1);
        // A2 is added even when it has no entries, because setups place statics on stands[1].
        addStand("A2", 500, c.a2);
        c.setup();
        lf_fillFromHistory({3, 20}, 2, 0);
        std::vector<std::string> placed;
        // The fill leaves its result in the candidates. The comparison covers their order too, so
        // A1 must come before A2.
        for (const StaticCandidate &k : staticCandidates)
            placed.push_back(k.callsignA + "@" + gf_standText(k.sid));
        EXPECT_EQ(placed, c.expected) << c.what;
    }
}

TEST_F(StaticSearch, AStandingStaticKeepsItsEntryElseTheChoiceIsRandom) {
    addStand("A1", 0,
             {entryOf("BAW", "A320", "BAW1", "", 3, {20}), entryOf("BAW", "A320", "BAW2", "", 3, {20}),
              entryOf("DLH", "A319", "DLH3", "", 3, {20})});
    // Collects the callsigns offered over 30 seeds. The seeds are fixed, so a run repeats exactly,
    // and with three entries to draw from, 30 draws are ample for each to turn up.
    auto choices = [] {
        std::set<std::string> seen;
        for (std::uint32_t seed = 1; seed <= 30; ++seed) {
            gf_seedRandomEngine(seed);
            // The search before this one took the stand; without the reset the next seed would not
            // start from a free one.
            stands[0].taken = false;
            const auto hits = searchStep({3, 20}, 0);
            EXPECT_EQ(hits.size(), 1u);
            if (!hits.empty()) seen.insert(hits[0].callsignA);
        }
        return seen;
    };
    EXPECT_EQ(choices(), (std::set<std::string>{"BAW1", "BAW2", "DLH3"}));
    staticOn(stands[0], "BAW2*");
    // The * at the end of the static's callsign does not count in the comparison: BAW2* holds the
    // entry BAW2 whatever the seed.
    EXPECT_EQ(choices(), std::set<std::string>{"BAW2"});
    // A static of another type keeps nothing.
    staticAircraft.clear();
    staticOn(stands[0], "BAW2*", "BAW", "B738");
    EXPECT_EQ(choices().size(), 3u);
    // A refused entry is no place to keep.
    staticAircraft.clear();
    staticOn(stands[0], "BAW2*");
    // options[1] is the BAW2 entry. The mark stays on the stand, so this check comes last.
    stands[0].options[1].refused = true;
    EXPECT_EQ(choices(), (std::set<std::string>{"BAW1", "DLH3"}));
}

TEST_F(StaticSearch, CallsignAWhileTheHistoryHoldsTheNextHalfHour) {
    struct Case {
        SlotTime now;
        std::vector<int> halfHours;
        const char *callsignB;
        std::vector<StandOption> nextDay;
        bool useCallsignA;
    };
    // Callsign A is used while the stand's history goes on into the next half-hour, and also when
    // there is no callsign B. After 47 comes half-hour 0 of the next weekday, 7 being followed by
    // 1. There an entry of the same airline and type is enough, even under another callsign: BAW7
    // at 0 counts, but BAW7 at 1 and DLH7 at 0 do not.
    const Case cases[] = {
        {{3, 20}, {20, 21}, "BAW2", {}, true},
        {{3, 20}, {20}, "BAW2", {}, false},
        {{3, 20}, {20}, "", {}, true},
        {{3, 47}, {47}, "BAW2", {entryOf("BAW", "A320", "BAW7", "", 4, {0})}, true},
        {{3, 47}, {47}, "BAW2", {entryOf("BAW", "A320", "BAW7", "", 4, {1})}, false},
        {{3, 47}, {47}, "BAW2", {entryOf("DLH", "A320", "DLH7", "", 4, {0})}, false},
        {{7, 47}, {47}, "BAW2", {entryOf("BAW", "A320", "BAW7", "", 1, {0})}, true},
    };
    for (const auto &c : cases) {
        stands.clear();
        std::vector<StandOption> entries{entryOf("BAW", "A320", "BAW1", c.callsignB, c.now.weekday(), c.halfHours)};
        entries.insert(entries.end(), c.nextDay.begin(), c.nextDay.end());
        addStand("A1", 0, entries);
        const auto hits = searchStep(c.now, 0);
        ASSERT_EQ(hits.size(), 1u) << c.now.text();
        EXPECT_EQ(hits[0].useCallsignA, c.useCallsignA) << c.now.text() << " B=" << c.callsignB;
    }
}

TEST_F(StaticSearch, AdjacentStaticsWhoseWingsWouldTouchRefuseTheEntry) {
    Stand &a = addStand("A1", 0, {entryOf("BAW", "A320", "BAW1", "", 3, {20})});
    addStand("A2", 30);
    // Goes through stands[] because the reference from the first addStand holds only until A2 is
    // added.
    makeAdjacent(stands[0], stands[1]);
    (void)a;
    staticOn(stands[1], "KLM5*", "KLM", "B738", LifecycleState::CreationQueued);
    EXPECT_EQ(searchStep({3, 20}, 0).size(), 1u); // not in the simulator yet
    // The first search took A1 and so marked A2 as the neighbour of a taken stand. Both marks are
    // cleared, which leaves the state of the static as the one difference between the two
    // searches.
    stands[0].taken = false;
    stands[1].adjacentTaken = false;
    staticAircraft.back().state = LifecycleState::InSim;
    EXPECT_TRUE(searchStep({3, 20}, 0).empty()); // 30 m apart, two spans of 35.8 m
    EXPECT_FALSE(stands[0].options[0].refused);  // passed over for the touch, not refused
}

TEST_F(StaticSearch, MarkTakenMarksTheNeighbours) {
    addStand("A1", 0);
    addStand("A2", 30);
    addStand("A3", 60);
    // A3 is left unlinked: it is the adjacency list that decides who is marked, and the mark on a
    // neighbour is adjacentTaken, not taken.
    makeAdjacent(stands[0], stands[1]);
    stands[0].markTaken();
    EXPECT_TRUE(stands[0].taken);
    EXPECT_TRUE(stands[1].adjacentTaken);
    EXPECT_FALSE(stands[2].adjacentTaken);
    EXPECT_FALSE(stands[1].taken);
}

TEST_F(StaticSearch, CoupleWindowByCategory) {
    struct Case {
        AircraftCategory category;
        int now;
        int entryHalfHour;
        bool found;
    };
    // The window is 14 half-hours either way for Heavy and 10 for Large, limits included: around
    // 24 that is 10 to 38 and 14 to 34. At half-hour 2 the lower limit falls before the start of
    // the day; 0 is still found, and the upper limit stays at 2 + 14 = 16.
    const Case cases[] = {
        {AircraftCategory::Heavy, 24, 10, true}, {AircraftCategory::Heavy, 24, 9, false},
        {AircraftCategory::Heavy, 24, 38, true}, {AircraftCategory::Heavy, 24, 39, false},
        {AircraftCategory::Large, 24, 14, true}, {AircraftCategory::Large, 24, 13, false},
        {AircraftCategory::Large, 24, 34, true}, {AircraftCategory::Large, 24, 35, false},
        {AircraftCategory::Heavy, 2, 0, true},   {AircraftCategory::Heavy, 2, 16, true},
        {AircraftCategory::Heavy, 2, 17, false},
    };
    for (const auto &c : cases) {
        stands.clear();
        addStand("A1", 0, {entryOf("BAW", "A320", "BAW1", "BAW2", 3, {c.entryHalfHour})});
        // The live callsign is the entry's callsign B with a trailing _; the search must still
        // find the couple and fill in both callsigns without it.
        LiveAircraft live = aircraftOf("BAW2_", "", 18, c.category);
        lf_searchForCoupledCsAroundThisTime({3, c.now}, live);
        EXPECT_EQ(live.identity.coupleCallsignA, c.found ? "BAW1" : "") << c.now << " " << c.entryHalfHour;
        EXPECT_EQ(live.identity.coupleCallsignB, c.found ? "BAW2" : "");
    }
}

TEST_F(StaticSearch, CoupleNeedsTheAirlineAndACallsignB) {
    addStand("A1", 0,
             {entryOf("DLH", "A320", "BAW1", "BAW2", 3, {20}), entryOf("BAW", "A320", "BAW1", "", 3, {20}),
              entryOf("BAW", "A320", "BAW1", "BAW2", 2, {20}), entryOf("BAW", "A320", "BAW1", "BAW3", 3, {21})});
    // The first three entries each fail on one point: another airline, no callsign B, another
    // weekday. The fourth, half an hour away, is left, so BAW3 shows which entry was used.
    LiveAircraft live = aircraftOf("BAW1", "", 18);
    lf_searchForCoupledCsAroundThisTime({3, 20}, live);
    EXPECT_EQ(live.identity.coupleCallsignB, "BAW3");
    EXPECT_NE(logFileText().find("          [BAW1 from couple \"BAW1:BAW3\" at stand A1]"), std::string::npos);
}

TEST_F(StaticSearch, ExpectedAtTheStandReachesIntoThePreviousDay) {
    struct Case {
        std::vector<StandOption> entries;
        bool expected;
    };
    // Both are globals, which the fixture sets back to 0 after the test.
    realFit = 5;
    softFit = -1;
    // Now is half-hour 2. Today's 0 counts, while 3 is still to come. Yesterday's 44 lies 2 + 48 -
    // 44 = 6 half-hours back and counts, 43 lies 7 back and does not. Today's entry at 10 is not a
    // match itself, but it is of the airline and type and so opens the look at yesterday.
    const Case cases[] = {
        {{entryOf("BAW", "A320", "", "", 3, {0})}, true},
        {{entryOf("BAW", "A320", "", "", 3, {3})}, false},
        {{entryOf("BAW", "A320", "", "", 3, {10}), entryOf("BAW", "A320", "", "", 2, {44})}, true},
        {{entryOf("BAW", "A320", "", "", 3, {10}), entryOf("BAW", "A320", "", "", 2, {43})}, false},
        // The second entry of the previous day is tested with the same reach as the first.
        {{entryOf("BAW", "A320", "", "", 3, {10}), entryOf("BAW", "A320", "", "", 2, {5}),
          entryOf("BAW", "A320", "", "", 2, {46})},
         true},
        // No entry of the airline and type today: yesterday is not looked at.
        {{entryOf("BAW", "A320", "", "", 2, {46})}, false},
        {{entryOf("DLH", "A320", "", "", 3, {1})}, false},
    };
    AircraftIdentity identity;
    identity.airline = "BAW";
    identity.type = "A320";
    for (const auto &c : cases) {
        // addStand numbers by the length of the list, so after this A1 is stand 1 again, the
        // number asked for below.
        stands.clear();
        addStand("A1", 0, c.entries);
        EXPECT_EQ(gf_isExpectedAtStand({3, 2}, 1, identity), c.expected) << c.entries.size();
    }
    EXPECT_FALSE(gf_isExpectedAtStand({3, 2}, 7, identity)); // no such stand
    stands.clear();
    addStand("A1", 0, {entryOf("BAW", "A320", "", "", 3, {10}), entryOf("BAW", "A320", "", "", 2, {44})});
    // These are the entries of the third case, which was expected; the mark on yesterday's entry
    // alone turns the answer.
    stands[0].options[1].refused = true;
    EXPECT_FALSE(gf_isExpectedAtStand({3, 2}, 1, identity)); // a refused entry does not count
}

} // namespace
} // namespace ozk::test

/*
 * Checks how a stand is chosen, by time slot through lf_findStand and by position and search
 * radius through gf_findFreeStand. The tests fill the shared stands list and then search it; the
 * result is an iterator into that list, and stands.end() means that nothing was found. Where
 * chance plays a part, choices() counts the outcome of many calls. The airport code, the random
 * engine and learnedChangeCount are shared state too, so a value set early in a test still holds
 * further down.
 */
#include "airports/park_state.h"
#include "engine/stands/stand_finder.h"
#include "tests/engine/stands/stands_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace ozk;
using namespace ozk::test;

// Weekdays run from 1 for Monday to 7 for Sunday and half-hours from 0 to 47, so {3, 20} is
// Wednesday, 20 half-hours after midnight: 10:00.
constexpr SlotTime wednesday10{3, 20};

// An option that holds the stand at t.
StandOption busyAt(SlotTime t, const std::string &registration = "G-BUSY") {
    StandOption o = option(1, registration, t.weekday(), {t.halfHour()});
    o.airline = "XXX";
    return o;
}

class StandFinder : public StandsTest {
protected:
    // The code does not begin with K, which keeps the occasional early look at the ramps in play;
    // tests that need gates before ramps set KJFK.
    StandFinder() { parkAirport.code = "EGXX"; }

    // How often each stand is chosen in n calls.
    static std::map<std::string, int> choices(LiveAircraft &aircraft, int n, SlotTime t = wednesday10) {
        std::map<std::string, int> count;
        for (int i = 0; i < n; ++i) {
            // The last argument allows a second try one half-hour later; with false a full airport
            // gives no stand.
            const auto stand = lf_findStand(t, aircraft, false);
            // A name seen for the first time starts at 0, and a stand that is never chosen gets no
            // entry at all, which the exact map comparisons rely on.
            ++count[stand == stands.end() ? "none" : stand->parkposId];
        }
        return count;
    }
};

TEST_F(StandFinder, PassesByKindOfAircraft) {
    struct Case {
        const char *name;
        std::vector<Stand> stands;
        AircraftCategory category;
        std::string airline;
        bool cargoOperator;
        std::string airport;
        std::string chosen; // in every one of 50 calls
    };
    Stand busyGate = standAt("G-busy", 0, 40);
    busyGate.options = {busyAt(wednesday10)};
    // The flags after the size mark cargo, ramp and helipad in that order; a stand with none set
    // is a gate.
    const std::vector<Stand> gates{standAt("G-small", 0, 20), standAt("G-fit", 100, 40),
                                   standAt("R-fit", 200, 40, false, true)};
    const std::vector<Stand> helis{standAt("H", 0, 15, false, false, true), standAt("R", 100, 15, false, true)};
    Stand busyHeli = helis[0];
    busyHeli.options = {busyAt(wednesday10)};
    Stand busyRamp = helis[1];
    busyRamp.options = {busyAt(wednesday10)};
    const Case cases[] = {
        {"K airport: the fitting gate", gates, AircraftCategory::Heavy, "BAW", false, "KJFK", "G-fit"},
        {"K airport: a gate of any size before a ramp",
         {standAt("G-small", 0, 20), busyGate, standAt("R-fit", 200, 40, false, true)},
         AircraftCategory::Heavy,
         "BAW",
         false,
         "KJFK",
         "G-small"},
        {"K airport: the ramp when no gate is free",
         {busyGate, standAt("R-fit", 200, 40, false, true)},
         AircraftCategory::Heavy,
         "BAW",
         false,
         "KJFK",
         "R-fit"},
        {"PVT: ramps only",
         {standAt("G-fit", 0, 40), standAt("R-small", 100, 10, false, true)},
         AircraftCategory::Large,
         "PVT",
         false,
         "KJFK",
         "R-small"},
        {"PVT: never a gate", {standAt("G-fit", 0, 40)}, AircraftCategory::Large, "PVT", false, "KJFK", "none"},
        {"light aircraft: the ramp", gates, AircraftCategory::Light, "BAW", false, "KJFK", "R-fit"},
        {"cargo first",
         {standAt("G-fit", 0, 40), standAt("C", 100, 40, true)},
         AircraftCategory::Heavy,
         "FDX",
         true,
         "KJFK",
         "C"},
        {"cargo: any other stand but a helipad",
         {standAt("H", 0, 40, false, false, true), standAt("R", 100, 40, false, true)},
         AircraftCategory::Heavy,
         "FDX",
         true,
         "KJFK",
         "R"},
        {"fixed wing never on a helipad", {helis[0]}, AircraftCategory::Large, "BAW", false, "KJFK", "none"},
        {"rotorcraft: the helipad", helis, AircraftCategory::Rotorcraft, "PVT", false, "EGXX", "H"},
        {"rotorcraft: a ramp when the helipad is in use",
         {busyHeli, helis[1]},
         AircraftCategory::Rotorcraft,
         "PVT",
         false,
         "EGXX",
         "R"},
        {"rotorcraft: a helipad in use when all are",
         {busyHeli, busyRamp},
         AircraftCategory::Rotorcraft,
         "PVT",
         false,
         "EGXX",
         "H"},
        {"rotorcraft: no helipad and no ramp",
         {standAt("G", 0, 40)},
         AircraftCategory::Rotorcraft,
         "PVT",
         false,
         "EGXX",
         "none"},
        {"rotorcraft: too big for every helipad",
         {standAt("H", 0, 3, false, false, true)},
         AircraftCategory::Rotorcraft,
         "PVT",
         false,
         "EGXX",
         "none"},
    };
    for (const Case &c : cases) {
        stands = c.stands;
        numberStands();
        parkAirport.code = c.airport;
        // 32 m lies between the 20 m and 40 m stands, so one is too small and the other fits; 6 m
        // fits the 15 m helipad and exceeds the 3 m one.
        LiveAircraft a =
            aircraftOf("ABC1", "G-NOPE", c.category == AircraftCategory::Rotorcraft ? 6 : 32, c.category, c.airline);
        a.cargoOperator = c.cargoOperator;
        // The whole map is compared, so a single stray call, giving 49 and 1, fails.
        EXPECT_EQ(choices(a, 50), (std::map<std::string, int>{{c.chosen, 50}})) << c.name;
    }
}

TEST_F(StandFinder, ScoresMatchesAndRandomChoice) {
    LiveAircraft a = aircraftOf("BAW12", "G-EUUA", 17);
    // A stand whose history knows the callsign comes first among stands of the same size.
    Stand known = standAt("known", 0, 17);
    // Monday half-hour 1 does not clash with the Wednesday slot, so the stand is free, and the
    // callsign added below is what ties it to the aircraft.
    known.options = {option(1, "G-OTHER", 1, {1})};
    known.options[0].callsignA = "BAW12";
    known.options[0].airline = "XXX";
    stands = {standAt("exact", 100, 17), known};
    numberStands();
    // From here on one random sequence serves the whole test; adding or removing calls shifts the
    // draws of the later counts.
    gf_seedRandomEngine(11);
    EXPECT_EQ(choices(a, 20), (std::map<std::string, int>{{"known", 20}}));
    // A row is only appended when it is at least as good as the rows before it: a better size that
    // comes first keeps out a larger stand that knows the aircraft.
    stands[1].radius = 40 * metre;
    EXPECT_EQ(choices(a, 20), (std::map<std::string, int>{{"exact", 20}}));
    std::swap(stands[0], stands[1]);
    EXPECT_EQ(choices(a, 20), (std::map<std::string, int>{{"known", 20}}));

    stands = {standAt("a", 0, 17), standAt("b", 100, 17), standAt("big", 200, 40)};
    numberStands();
    parkAirport.code = "KJFK";
    const auto count = choices(a, 2000);
    EXPECT_EQ(count.count("big"), 0u);
    // With even odds the standard deviation over 2000 calls is about 22, so a margin of 120 is
    // more than five of them.
    EXPECT_NEAR(count.at("a"), 1000, 120);
    EXPECT_NEAR(count.at("b"), 1000, 120);

    // Away from K airports about one call in ten looks at the ramps first.
    parkAirport.code = "EGXX";
    stands = {standAt("gate", 0, 17), standAt("ramp", 100, 17, false, true)};
    numberStands();
    const auto drawn = choices(a, 2000);
    // One in ten of 2000 calls is 200, with a standard deviation of about 13. The sum below also
    // proves that no call came back without a stand.
    EXPECT_NEAR(drawn.at("ramp"), 200, 60);
    EXPECT_EQ(drawn.at("gate") + drawn.at("ramp"), 2000);
}

TEST_F(StandFinder, RetryAtSmallAirports) {
    struct Case {
        std::size_t standCount;
        SlotTime t;
        bool found;
    };
    // Ten stands still get the second try and eleven do not; the last case carries it over the end
    // of the week, from Sunday 47 to Monday 0.
    const Case cases[] = {{10, {3, 20}, true}, {11, {3, 20}, false}, {10, {7, 47}, true}};
    for (const Case &c : cases) {
        stands.clear();
        // Half-hour 47 wraps to Monday 0 whatever the weekday, so a case may use it with weekday 7
        // only; {3, 20} simply becomes {3, 21}.
        const SlotTime next = c.t.halfHour() == 47 ? SlotTime(1, 0) : SlotTime(c.t.weekday(), c.t.halfHour() + 1);
        for (std::size_t i = 0; i < c.standCount; ++i) {
            stands.push_back(standAt("S" + std::to_string(i), 100.0 * i, 40, false, true));
            stands.back().options = {busyAt(c.t)};
            // S4 alone is free in the following half-hour, so finding it shows that the second try
            // looked at that slot.
            if (i != 4) stands.back().options.push_back(busyAt(next));
        }
        numberStands();
        LiveAircraft a = aircraftOf("ABC1", "G-NOPE", 30, AircraftCategory::Light);
        gf_seedRandomEngine(3);
        const auto stand = lf_findStand(c.t, a, true);
        ASSERT_EQ(stand != stands.end(), c.found) << c.standCount;
        if (c.found) {
            EXPECT_EQ(stand->parkposId, "S4");
        }
        EXPECT_EQ(lf_findStand(c.t, a, false), stands.end());
    }
}

TEST_F(StandFinder, FreeStandAtAPosition) {
    LiveAircraft a = aircraftOf("BAW12", "G-EUUA", 25);
    // 10 m away a stand 5 m too small: the aircraft stands there, and the stand grows to it.
    stands = {standAt("near-small", 10, 20), standAt("fit", 40, 30)};
    numberStands();
    auto stand = gf_findFreeStand(northOf(0), a, 55 * metre, false);
    ASSERT_NE(stand, stands.end());
    EXPECT_EQ(stand->parkposId, "near-small");
    EXPECT_NEAR(stand->radius, 24 * metre, 1e-12);
    EXPECT_TRUE(stand->radiusChange);
    EXPECT_EQ(learnedChangeCount, 1);

    // 25 m away it is passed over for the fitting one.
    stands = {standAt("far-small", 25, 20), standAt("fit", 40, 30)};
    numberStands();
    stand = gf_findFreeStand(northOf(0), a, 55 * metre, false);
    ASSERT_NE(stand, stands.end());
    EXPECT_EQ(stand->parkposId, "fit");
    EXPECT_FALSE(stand->radiusChange);
    // The count is not reset between the searches, so 1 means that this one learned nothing new.
    EXPECT_EQ(learnedChangeCount, 1);

    // A stand held by a live aircraft does not count; a helipad is no stand for an aeroplane.
    stands[1].occupiedByLive = true;
    EXPECT_EQ(gf_findFreeStand(northOf(0), a, 55 * metre, false), stands.end());
    stands = {standAt("H", 5, 40, false, false, true)};
    EXPECT_EQ(gf_findFreeStand(northOf(0), a, 55 * metre, false), stands.end());
}

TEST_F(StandFinder, HistoryFallback) {
    LiveAircraft a = aircraftOf("BAW12", "G-EUUA", 25);
    // The three candidates lie beyond the 20 m search radius used below, so they can be reached
    // through the fallback alone.
    Stand byCallsign = standAt("by-callsign", 80, 30);
    byCallsign.options = {option(1, "G-OTHER", 1, {1})};
    byCallsign.options[0].airline = "XXX";
    byCallsign.options[0].callsignB = "BAW12";
    Stand byType = standAt("by-type", 70, 30);
    byType.options = {option(1, "G-OTHER", 1, {1})};
    Stand unknown = standAt("unknown", 60, 30);
    struct Case {
        std::vector<Stand> stands;
        bool fallback;
        std::string chosen;
    };
    // by-type wins over by-callsign though it comes second in the list, and unknown is never taken
    // in spite of being the nearest of the three. A stand inside the radius, near at 10 m, goes
    // before any history.
    const Case cases[] = {
        {{byCallsign, unknown}, true, "by-callsign"},
        {{byCallsign, byType, unknown}, true, "by-type"},
        {{unknown}, true, ""},
        {{byCallsign}, false, ""},
        {{standAt("far", 90, 30)}, true, ""},
        {{byType, standAt("near", 10, 30)}, true, "near"},
    };
    for (const Case &c : cases) {
        stands = c.stands;
        numberStands();
        const auto stand = gf_findFreeStand(northOf(0), a, 20 * metre, c.fallback);
        EXPECT_EQ(stand == stands.end() ? "" : stand->parkposId, c.chosen) << c.stands.front().parkposId;
    }
}

} // namespace

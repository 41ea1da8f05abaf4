/*
 * Checks the values an aircraft is built from and the way from an identity to a live aircraft. The
 * category tables are compared with rows in readable units. An AiAircraft then takes the row that
 * fits its type, gf_makeParkedAct places it on a stand, and a LiveAircraft is made from that and a
 * first track point. Tests that look up a type need the data base, which the fixture writes and
 * reads before each of them. The random engine is shared state, so the test of its draws seeds it
 * before it compares sequences.
 */
#include "core/folders.h"
#include "core/log.h"
#include "core/random.h"
#include "engine/live/aircraft.h"
#include "engine/live/categories.h"
#include "liveries/dbase.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

namespace {

using namespace ozk;

constexpr double degree = std::numbers::pi / 180.0;

// The sample data base read in a fresh working folder.
class Aircraft : public ::testing::Test {
protected:
    // The file has to be written before gf_readDbase is called, since type lookups such as those
    // for category and span depend on what it loads.
    Aircraft() {
        test::writeDbase(test::sampleDbase(), dbaseXmlPath);
        gf_readDbase();
    }

private:
    // A member is built before the constructor body runs and destroyed after the test, so the
    // folder is there when the data base is written.
    test::WorkFolder folder_;
};

// Every row as written in the category tables of the engine: rates in degrees per second, the maximum
// bank and the pitches in degrees, and the stored forms derived here (per tick of 10 ms, radians).
TEST(CategoryTables, RowsAndLookupsOutsideTheTable) {
    struct Row {
        double turnRate, climbLimit, pushSpeed, maxBank, bankRate, pitchRate, rotationSpeed;
        std::int32_t flare, rollOut, rotation, climbPitchTicks;
        double rotationPitch, climbPitch;
    };
    // The position of a row is the number of its category, because the loop below uses its index
    // as the key. Negative pitches are nose up.
    const Row rows[] = {
        {15, 0.5, 5, 40, 3.5, 1, 90, 250, 250, 100, 200, -9, -15},         // Light
        {10, 0.75, 4.5, 35, 2.75, 0.85, 110, 300, 300, 200, 250, -8, -18}, // Buzjets
        {7, 0.6, 4, 30, 2, 0.75, 140, 400, 350, 200, 300, -6, -16.5},      // Large
        {5, 0.5, 3, 20, 1.5, 0.5, 150, 450, 450, 250, 400, -5, -12.5},     // Heavy
        {10, 1, 4.5, 90, 10, 3, 220, 150, 150, 100, 200, -6, -20},         // HighPerf
        {20, 0.75, 5, 75, 6, 3, 0, 100, 100, 100, 100, -20, -30},          // Rotorcraft
    };
    // One second has 100 ticks, so 15 degrees per second become 0.15 degrees, or 0.002618 rad, per
    // tick. The maximum bank is an angle and not a rate, so it is only turned into radians. The
    // two pitches stay in degrees in the tables.
    const double perTick = degree / 100;
    for (std::int32_t c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        const Row &r = rows[c];
        EXPECT_DOUBLE_EQ(turnRateByCategory.at(c), r.turnRate * perTick);
        EXPECT_DOUBLE_EQ(climbLimitByCategory.at(c), r.climbLimit);
        EXPECT_DOUBLE_EQ(pushSpeedByCategory.at(c), r.pushSpeed);
        EXPECT_DOUBLE_EQ(maxBankByCategory.at(c), r.maxBank * degree);
        EXPECT_DOUBLE_EQ(bankRateByCategory.at(c), r.bankRate * perTick);
        EXPECT_DOUBLE_EQ(pitchRateByCategory.at(c), r.pitchRate * perTick);
        EXPECT_DOUBLE_EQ(rotationSpeedByCategory.at(c), r.rotationSpeed);
        EXPECT_EQ(flareTicksByCategory.at(c), r.flare);
        EXPECT_EQ(rollOutTicksByCategory.at(c), r.rollOut);
        EXPECT_EQ(rotationTicksByCategory.at(c), r.rotation);
        EXPECT_EQ(climbPitchTicksByCategory.at(c), r.climbPitchTicks);
        EXPECT_DOUBLE_EQ(rotationPitchByCategory.at(c), r.rotationPitch);
        EXPECT_DOUBLE_EQ(climbPitchByCategory.at(c), r.climbPitch);
    }
    // A written-out number for the first row, so that a mistake in the conversion used above
    // cannot hide itself.
    EXPECT_DOUBLE_EQ(turnRateByCategory.at(AircraftCategory::Light), 0.002617993877991494);

    // Keys just below and just above the six categories must throw and not yield a default row.
    // The message is compared word for word, so the type of the exception alone is not enough.
    for (std::int32_t outside : {-1, 6, 100}) {
        try {
            turnRateByCategory.at(outside);
            FAIL() << outside;
        } catch (const std::out_of_range &e) {
            EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
        }
        EXPECT_THROW(flareTicksByCategory.at(outside), std::out_of_range);
        EXPECT_THROW(gf_categoryName(static_cast<AircraftCategory>(outside)), std::out_of_range);
    }
}

TEST(VaryByPercent, GivesExactlyOneOfTheTwoValues) {
    // The fixed seed makes the 200 draws repeatable. 2.5 percent of -9 is 0.225, so the results
    // may only be -9.225 and -8.775. A set of exactly these two shows that both signs occur and
    // nothing in between.
    gf_seedRandomEngine(7);
    std::set<double> seen;
    for (int i = 0; i < 200; ++i) {
        seen.insert(gf_varyByPercent(-9, 2.5));
    }
    EXPECT_EQ(seen, (std::set<double>{-9 - 9 * 0.025, -9 + 9 * 0.025}));
    EXPECT_DOUBLE_EQ(*seen.begin(), -9.225);
    EXPECT_DOUBLE_EQ(*seen.rbegin(), -8.775);
    // A percentage of zero or less returns the value unchanged.
    EXPECT_EQ(gf_varyByPercent(-9, 0), -9);
    EXPECT_EQ(gf_varyByPercent(12.5, -1), 12.5);

    // An unvaried call still takes its draw, so the draws after it are those of the varied form.
    gf_seedRandomEngine(5);
    gf_varyByPercent(-9, 2.5);
    const double afterVaried = gf_varyByPercent(-9, 2.5);
    gf_seedRandomEngine(5);
    gf_varyByPercent(-9, 0);
    EXPECT_EQ(gf_varyByPercent(-9, 2.5), afterVaried);
}

TEST(EqualsWithStar, CallsignTwins) {
    struct Case {
        const char *a, *b;
        bool twin;
    };
    // The second callsign must be the first plus exactly one star. The order matters: with the
    // star on the first one there is no match, so a caller that needs both directions has to ask
    // twice.
    for (auto c : {Case{"DLH123", "DLH123*", true}, Case{"DLH123", "DLH123", false}, Case{"DLH123", "DLH123**", false},
                   Case{"DLH123", "DLH124*", false}, Case{"", "*", true}, Case{"DLH123*", "DLH123", false}}) {
        EXPECT_EQ(gf_equalsWithStar(c.a, c.b), c.twin) << c.a << " / " << c.b;
    }
}

TEST_F(Aircraft, FromIdentityTakesTheRowOfItsCategory) {
    struct Case {
        const char *type;
        AircraftCategory category;
    };
    // XXXX stands for a type without an entry and gets the Light row.
    for (auto c : {Case{"C172", AircraftCategory::Light}, Case{"XXXX", AircraftCategory::Light},
                   Case{"B744", AircraftCategory::Heavy}, Case{"GLF5", AircraftCategory::Buzjets},
                   Case{"H60", AircraftCategory::Rotorcraft}}) {
        AircraftIdentity id;
        id.type = c.type;
        id.callsign = "TST1";
        const AiAircraft aircraft(id);
        EXPECT_EQ(aircraft.identity.callsign, "TST1");
        // The constructor uses the type's category only to choose the row and leaves the member at
        // its default. A caller that forgets to set it has a C172 with Light timings but category
        // Large.
        EXPECT_EQ(aircraft.category, AircraftCategory::Large) << "the caller sets the category";
        EXPECT_EQ(aircraft.flareTicks, flareTicksByCategory.at(c.category)) << c.type;
        EXPECT_EQ(aircraft.rollOutTicks, rollOutTicksByCategory.at(c.category));
        EXPECT_EQ(aircraft.rotationTicks, rotationTicksByCategory.at(c.category));
        EXPECT_EQ(aircraft.climbPitchTicks, climbPitchTicksByCategory.at(c.category));
        const double rotation = rotationPitchByCategory.at(c.category);
        const double climb = climbPitchByCategory.at(c.category);
        // The pitch is varied up or down by a fixed share, so its distance from the table value is
        // known although the sign is random. For Heavy that is 0.125 degrees on -5, and 0.625
        // degrees on the climb pitch of -12.5. The members hold radians, hence the division.
        EXPECT_NEAR(std::abs(aircraft.rotationPitch / degree - rotation), std::abs(rotation) * 0.025, 1e-9) << c.type;
        EXPECT_NEAR(std::abs(aircraft.climbPitch / degree - climb), std::abs(climb) * 0.05, 1e-9) << c.type;
        EXPECT_DOUBLE_EQ(aircraft.radiusNm, gf_halfSpanNm(c.type));
        EXPECT_EQ(aircraft.pushSpeedKt, 0);
        EXPECT_TRUE(aircraft.liveryTitle.empty());
    }
    AircraftIdentity id;
    id.type = "B744";
    // Half of a 64.4 m span is 32.2 m, divided by 1852 m per nautical mile.
    EXPECT_DOUBLE_EQ(AiAircraft(id).radiusNm, 64.4 * 0.5 / 1852);
}

TEST_F(Aircraft, StaticAndLiveForms) {
    AircraftIdentity id;
    id.type = "A320";
    id.callsign = "EZY12*";
    AiAircraft base(id);
    // These members get values that differ from their defaults, so the checks below can tell what
    // the parked form resets from what it keeps. The key is the one that has to survive.
    base.objectId = 77;
    base.state = LifecycleState::InSim;
    base.parkedTrafficKey = 4242;
    base.arrival = SlotTime(3, 17);
    base.cancelCreation = true;
    base.key = 12;

    const AiAircraft parked = gf_makeParkedAct(base, 31, LatLon{50.1, 8.6}, 1.5, true);
    EXPECT_EQ(parked.objectId, 0u);
    EXPECT_EQ(parked.state, LifecycleState::NotCreated);
    EXPECT_EQ(parked.standId, 31);
    EXPECT_EQ(parked.standLat, 50.1);
    EXPECT_EQ(parked.standLon, 8.6);
    EXPECT_EQ(parked.standHeading, 1.5);
    EXPECT_TRUE(parked.standCargo);
    EXPECT_EQ(parked.arrival, SlotTime{});
    EXPECT_EQ(parked.parkedTrafficKey, 0);
    EXPECT_EQ(parked.throttleIndex, 5);
    EXPECT_EQ(parked.flapsIndex, 4);
    EXPECT_FALSE(parked.fromParkedTraffic);
    EXPECT_FALSE(parked.cancelCreation);
    EXPECT_EQ(parked.key, 12);

    TrackPoint point;
    point.lat = 51.5;
    point.altitudeFt = 3000;
    point.airborne = true;
    const LiveAircraft live(point, parked, 1741176000.5);
    EXPECT_EQ(live.phase, FlightPhase::New);
    EXPECT_EQ(live.previousPhase, FlightPhase::New);
    // The airborne first point starts with a height 500 ft below its altitude of 3000 ft.
    EXPECT_EQ(live.heightAboveGroundFt, 2500);
    ASSERT_EQ(live.track.size(), 1u);
    EXPECT_EQ(live.track.front().lat, 51.5);
    EXPECT_EQ(live.lastTimestamp, 1741176000.5);
    // The stand is not carried over from the parked form, while the throttle and flaps settings,
    // the callsign with its star and the varied pitches are.
    EXPECT_EQ(live.standId, 0);
    EXPECT_EQ(live.standLat, 0);
    EXPECT_FALSE(live.standCargo);
    EXPECT_EQ(live.throttleIndex, 5);
    EXPECT_EQ(live.flapsIndex, 4);
    // The position itself is still zero after construction: the point at 51.5 is only in the
    // track.
    EXPECT_EQ(live.lat, 0);
    EXPECT_EQ(live.maxAdvanceTicks, 1000);
    EXPECT_EQ(live.maxDelayTicks, 1000);
    EXPECT_EQ(live.takeOffCounter, 1);
    // Not a number marks a ground curve without a control point, since zero would be a valid
    // offset.
    EXPECT_TRUE(std::isnan(live.groundCurve.p1East));
    EXPECT_TRUE(std::isnan(live.groundCurve.p1North));
    EXPECT_FALSE(live.keptHeading.has_value());
    EXPECT_EQ(live.identity.callsign, "EZY12*");
    EXPECT_EQ(live.rotationPitch, base.rotationPitch);

    // A copy has to bring its own track and identity along, because tests and engine lists hold
    // aircraft by value.
    const LiveAircraft copy = live;
    EXPECT_EQ(copy.track.size(), 1u);
    EXPECT_EQ(copy.identity.type, "A320");
}

} // namespace

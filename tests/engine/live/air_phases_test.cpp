// Air phases: take-off roll and rotation, target pitch, light bands, approach configuration, flare and
// touch-down.
#include "engine/live/motion.h"

#include "airports/airports_list.h"
#include "engine/live/categories.h"
#include "simlink/sim_ids.h"
#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

// Radians in one degree: multiply degrees by it, or divide radians by it to get degrees.
constexpr double degree = std::numbers::pi / 180;
// Counts the events with this id, which is the first member of an Event. The tests pass it the
// result of takeEvents(), which hands over the events since its last call, so each count covers
// only the steps in between.
std::size_t countOf(const std::vector<Event> &events, std::int32_t id) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [id](const Event &e) { return e.first == id; }));
}

using AirPhases = EngineTest;

TEST_F(AirPhases, TakeOffRollThrottleBySpeeds) {
    struct Case {
        double front, next;
        std::int32_t step;
    };
    // With 19 kt at the next point, a front speed of 14 kt gives step 0 and 15 kt gives step 1.
    // With 24 kt next, 22 kt gives step 2 and 26 kt gives step 4.
    for (const Case &c : {Case{22, 24, 2}, Case{26, 24, 4}, Case{14, 19, 0}, Case{15, 19, 1}}) {
        SCOPED_TRACE(c.front);
        LiveAircraft a =
            inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, c.front, 0), pointAt(100, 0, c.next, 500)});
        a.takeOffRoll = true;
        a.finishGroundSegment();
        EXPECT_EQ(a.throttleIndex, c.step);
    }
}

// A Large aircraft rolling north at 150 kt toward reports that lift off 100 m before their first airborne
// point (30 ft up at 1500 fpm and 160 kt): it rotates once that place lies within the rotation's way. Then
// 200 ticks of rotation, a tenth, a fifth and half of the climb step for a second each, gear up 3 s after
// the rotation, Airborne once the climb pitch is reached at 800 ft or more.
TEST_F(AirPhases, LargeTakeOffSequence) {
    LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(1000, 0, 150, 0), pointAt(2000, 0, 160, 1000, 30),
                                                             pointAt(6000, 0, 170, 3000, 1500)});
    a.track[1].verticalSpeedFpm = 1500;
    a.track[2].verticalSpeedFpm = 1500;
    a.phase = FlightPhase::Taxi;
    a.groundMode = true;
    a.takeOffRoll = true;
    a.heading = 0;
    a.speedMps = 150 * mpsPerKt;
    // The way of the rotation and a quarter second: 2.25 s at 77 m/s, 174 m.
    for (const auto &[northM, rotates] : {std::pair{1600.0, false}, std::pair{1750.0, true}}) {
        SCOPED_TRACE(northM);
        // Climbing 30 ft at 1500 fpm takes 1.2 s, about 99 m at 160 kt, so lift-off is due near
        // 1901 m. Less the 174 m of the rotation, it has to begin from about 1727 m: 1600 m is too
        // early, 1750 m is past it.
        a.lat = 50.0 + northM / 111132.95;
        a.lon = 8.0;
        a.rotateWhenDue();
        EXPECT_EQ(a.phase == FlightPhase::TakeOff, rotates);
    }
    ASSERT_EQ(a.phase, FlightPhase::TakeOff);
    EXPECT_EQ(a.takeOffCounter, 200);
    const double step = a.altitudeStep;
    ASSERT_GT(step, 0);
    // Discards the events sent so far, so that the count at tick 500 holds only what the ticks
    // from here on send.
    takeEvents();
    std::vector<double> climbs;
    // The limit of 700 ticks ends the loop even if the phase never changes, and the check for
    // Airborne then fails instead of the test hanging. The counter k stands at 200 minus the tick
    // number.
    for (int tick = 1; tick <= 700 && a.phase == FlightPhase::TakeOff; ++tick) {
        const double before = a.altitudeFt;
        // Lifts the aircraft above the 800 ft that Airborne needs, after the climb steps checked
        // below have been recorded.
        if (tick == 600) a.heightAboveGroundFt = 900;
        a.integrateTick();
        climbs.push_back(a.altitudeFt - before);
        if (tick == 199) {
            EXPECT_FALSE(a.groundMode); // rotating
            // At tick 199 of 200 the rotation is one step short of its end, hence the tolerance of
            // one pitch step.
            EXPECT_NEAR(a.pitch, a.rotationPitch, std::abs(a.pitchStep) + 1e-12);
        } else if (tick == 500) {
            EXPECT_EQ(countOf(takeEvents(), EventGearSet), 1u); // k = -300
        }
    }
    // Entry i belongs to tick i + 1, so entry 199 is tick 200 with k = 0, and entry 250 is tick
    // 251 with k = -51.
    EXPECT_EQ(climbs[199], 0);                  // k = 0
    EXPECT_NEAR(climbs[250], step / 10, 1e-9);  // -100 < k < 0
    EXPECT_NEAR(climbs[350], step / 5, 1e-9);   // -200 < k <= -100
    EXPECT_NEAR(climbs[450], step * 0.5, 1e-9); // -300 < k <= -200
    EXPECT_NEAR(climbs[550], step, 1e-9);       // k < -300
    EXPECT_EQ(a.phase, FlightPhase::Airborne);
    // Nose up is negative, so less or equal means that the climb pitch has been reached or passed.
    EXPECT_LE(a.pitch, a.climbPitch);
}

TEST_F(AirPhases, TargetPitchFromVerticalSpeed) {
    struct Case {
        double fpm;
        double targetDeg; // negative = nose up
    };
    // A climb of 1200 fpm raises the nose by 4.4 degrees from the level -3, while the same descent
    // lowers it by only 2.2. At that rate -6000 fpm would give 8 degrees nose down, so 2.5 is a
    // limit.
    for (const Case &c : {Case{0, -3}, Case{1200, -7.4}, Case{-1200, -0.8}, Case{-6000, 2.5}}) {
        SCOPED_TRACE(c.fpm);
        LiveAircraft a =
            inSimAircraft(AircraftCategory::HighPerf, {pointAt(0, 0, 300, 0, 20000), pointAt(300, 0, 300, 100, 20000)});
        a.track[1].verticalSpeedFpm = c.fpm;
        a.pitch = c.targetDeg * degree;
        a.setUpAirSegment();
        EXPECT_NEAR(a.pitchStep, 0, 1e-12); // already at the target: no step
        // The pitch is now 0.1 rad too far nose down, so the step must be negative, at the full
        // rate of the category.
        a.pitch = c.targetDeg * degree + 0.1;
        a.setUpAirSegment();
        EXPECT_DOUBLE_EQ(a.pitchStep, -pitchRateByCategory.at(AircraftCategory::HighPerf)); // a step per tick
    }
}

TEST_F(AirPhases, LightBandsSentOncePerCrossing) {
    LiveAircraft a =
        inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 300, 0, 12000), pointAt(5000, 0, 300, 5000, 11000)});
    a.heightAboveGroundFt = 11000;
    // Each call also empties the event queue, so the expected 1 after two set-ups means that the
    // second one sent nothing.
    const auto lightSets = [&] { return countOf(takeEvents(), EventNavLightsSet); };
    a.setUpAirSegment();
    a.setUpAirSegment();
    EXPECT_EQ(lightSets(), 1u);
    // Only the altitude of the front point changes while heightAboveGroundFt stays at 11000, so it
    // is the point's altitude that selects the band. Going back up to 10500 ft crosses the limit
    // again and sends once more.
    a.track[0].altitudeFt = 9000;
    a.setUpAirSegment();
    a.setUpAirSegment();
    EXPECT_EQ(lightSets(), 1u);
    a.track[0].altitudeFt = 10500;
    a.setUpAirSegment();
    EXPECT_EQ(lightSets(), 1u);
}

TEST_F(AirPhases, ApproachConfigurationNearTheParkAirport) {
    parkAirport = Airport{"EDDF", "FRA", 50.0, 8.1, 364};
    struct Case {
        double eastNm;
        bool approach;
    };
    for (const Case &c : {Case{5, true}, Case{12, false}}) {
        SCOPED_TRACE(c.eastNm);
        // Turns the distance west of the airport into metres east of 8 E. The airport lies 7143 m
        // east of that meridian, so 5 NM (9260 m) gives -2117 m.
        const double east = (8.1 - 8.0) * 111132.95 * std::cos(50 * degree) - c.eastNm * 1852;
        LiveAircraft a = inSimAircraft(AircraftCategory::Heavy,
                                       {pointAt(0, east, 180, 0, 1900), pointAt(0, east + 1000, 180, 1000, 1850)});
        a.track[0].verticalSpeedFpm = -300;
        a.heightAboveGroundFt = 1500;
        // A stand assigned earlier, set here so that its release by the approach configuration can
        // be seen.
        a.standId = 4;
        a.setUpAirSegment();
        EXPECT_EQ(a.approachConfig, c.approach);
        if (!c.approach) continue;
        EXPECT_EQ(a.throttleIndex, 1);
        EXPECT_EQ(a.flapsIndex, 3);
        EXPECT_EQ(a.standId, 0);
        EXPECT_EQ(recentLiveKeys.back(), a.key);
    }
}

// Static CG 10 ft: stage 1 at 40 ft, then 30, 20 and 13 ft above the ground.
TEST_F(AirPhases, FlareStages) {
    LiveAircraft a =
        inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 140, 0, 300), pointAt(5000, 0, 140, 100000, 300)});
    a.approachConfig = true;
    a.staticCgFt = 10;
    struct Step {
        double heightFt;
        std::int32_t stage;
    };
    // The heights come in pairs on both sides of each limit: 41 ft is still stage 0 and 40 ft is
    // stage 1, so a limit belongs to the lower stage.
    for (const Step &s :
         {Step{41, 0}, Step{40, 1}, Step{31, 1}, Step{30, 2}, Step{21, 2}, Step{20, 3}, Step{14, 3}, Step{13, 4}}) {
        // Height and altitude are set anew before each tick, so the stage depends on the row and
        // not on how far the aircraft sank before.
        a.heightAboveGroundFt = s.heightFt;
        a.altitudeFt = 300;
        a.integrateTick();
        EXPECT_EQ(a.landingStage, s.stage) << s.heightFt;
    }
    // This flag belongs to the engine and not to the aircraft, so the touch-down has to clear what
    // the flare has set.
    EXPECT_TRUE(flareInProgress);
    EXPECT_EQ(a.throttleIndex, 0);
    a.touchDown();
    EXPECT_FALSE(flareInProgress);
    EXPECT_TRUE(a.rollOut && a.derotation && a.landed && a.groundMode);
    EXPECT_EQ(countOf(takeEvents(), EventSpoilersSet), 1u);
}

TEST_F(AirPhases, TouchDownWithoutRollOutTicksSitsDownAtOnce) {
    LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 140, 0, 20)});
    a.approachConfig = true;
    // With no ticks to spread the derotation over, the pitch goes from -0.05 to the static 0.01
    // within the call, and the derotation is not left pending.
    a.rollOutTicks = 0;
    a.pitch = -0.05;
    a.staticPitch = 0.01;
    a.touchDown();
    EXPECT_DOUBLE_EQ(a.pitch, 0.01);
    EXPECT_FALSE(a.derotation);
    EXPECT_NE(logFileText().find("BAW12 ! onGround slots 0.0"), std::string::npos);
}

TEST_F(AirPhases, RollOutAndRunwayExit) {
    struct Case {
        double turnDeg;
        double speedKt;
        std::int32_t flaps;
        bool rollOut;
    };
    // Flaps start at 3 in each case: at 120 kt they stay, at 85 kt they go to 1. Turned 20 degrees
    // off the touch-down heading at 20 kt, the aircraft has them at 0 and the roll-out ends.
    for (const Case &c : {Case{0, 85, 1, true}, Case{20, 20, 0, false}, Case{0, 120, 3, true}}) {
        SCOPED_TRACE(c.turnDeg);
        LiveAircraft a =
            inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, c.speedKt, 0), pointAt(300, 0, c.speedKt, 500)});
        a.rollOut = true;
        a.flapsIndex = 3;
        a.touchDownHeading = 0;
        a.heading = c.turnDeg * degree;
        a.rollOutStep();
        EXPECT_EQ(a.flapsIndex, c.flaps);
        EXPECT_EQ(a.rollOut, c.rollOut);
    }
}

} // namespace

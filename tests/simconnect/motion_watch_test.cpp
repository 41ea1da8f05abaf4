// The stand-in simulator's watch over the live AI aircraft: sideways steps on the ground, turns on the spot
// of rolling aircraft and creations of an aircraft beyond its first.
#include "standins/simulator/motion_watch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace ozk::simstandin;

// Length of a degree of latitude. A degree of longitude is shorter by the cosine of the latitude,
// about 68 km at 52.3 degrees.
constexpr double metresPerDegree = 111132.95;

// Builds an aircraft that stands on the ground unless a height is given. The altitude includes the
// static height of the centre of gravity, so aglFt 0 means wheels on the ground. createdBy 0 sets
// it apart from the simulator's own objects, which have -1.
SimObject lf_aircraft(std::uint32_t id, std::string atcId, double headingDeg, double aglFt = 0) {
    SimObject object;
    object.id = id;
    object.atcId = std::move(atcId);
    object.latitudeDeg = 52.3;
    object.longitudeDeg = 4.76;
    object.headingDeg = headingDeg;
    object.altitudeFt = object.groundAltitudeFt + object.staticCgFt + aglFt;
    object.createdBy = 0;
    return object;
}

// The object moved the metres along the bearing.
SimObject lf_moved(SimObject object, double bearingDeg, double metres) {
    // A flat approximation: the cosine gives the part to the north, the sine the part to the east.
    // Negative metres move against the bearing, which the push-back steps use.
    const double b = bearingDeg * std::numbers::pi / 180;
    object.latitudeDeg += metres * std::cos(b) / metresPerDegree;
    object.longitudeDeg +=
        metres * std::sin(b) / (metresPerDegree * std::cos(object.latitudeDeg * std::numbers::pi / 180));
    return object;
}

TEST(MotionWatch, SidewaysStepsOnTheGround) {
    struct Case {
        const char *what;
        double headingDeg, bearingDeg, metres, aglFt;
        const char *atcId;
        bool sideways;
    };
    // Steps close to the line of nose and tail pass; 40 degrees off the nose, or 60 off the tail
    // (heading 0, bearing 240), count. The * at the end of an ATC ID marks a static aircraft.
    const Case cases[] = {
        {"along the nose", 90, 92, 10, 0, "KLM1", false},
        {"pushed back", 90, 270, 3, 0, "KLM1", false},
        {"40 degrees off the nose", 90, 130, 10, 0, "KLM1", true},
        {"across, backwards", 0, 240, 5, 0, "KLM1", true},
        {"across, but less than half a metre", 0, 90, 0.4, 0, "KLM1", false},
        {"across in the air", 0, 90, 50, 500, "KLM1", false},
        {"a static aircraft across", 0, 90, 5, 0, "KLM1*", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MotionWatch watch;
        const SimObject before = lf_aircraft(101, c.atcId, c.headingDeg, c.aglFt);
        // The first sample is only the starting point; the step is judged from the second.
        watch.sample({before});
        watch.sample({lf_moved(before, c.bearingDeg, c.metres)});
        EXPECT_EQ(watch.sidewaysSteps(), c.sideways ? 1 : 0);
        EXPECT_EQ(watch.repeatedCreations(), 0);
    }
}

TEST(MotionWatch, TurnsOnTheSpotOfRollingAircraft) {
    // One sample a second: a step of the metres along the nose (backwards below 0), the heading turned by the
    // degrees, at the height.
    struct Step {
        double metres, turnDeg, aglFt = 0;
    };
    const Step roll{5, 0}, stand{0, 0};
    struct Case {
        const char *what;
        std::vector<Step> steps;
        int turns;
    };
    // A stop counts once, and only if the aircraft rolled before its turn and rolls on after it.
    // Three turns of 30 degrees in one stop give 1; a turn with no roll before or none after gives
    // 0. A push back counts as rolling.
    const Case cases[] = {
        {"a turn on the spot between rolling, counted once", {roll, roll, {0, 30}, {0, 30}, {0, 30}, stand, roll}, 1},
        {"two stops, each with its turn", {roll, {0.2, 20}, roll, roll, {0, -45}, roll}, 2},
        {"a turn while rolling", {roll, {5, 10}, {5, 10}, {5, 10}, roll}, 0},
        {"a creep below half a metre is a standstill", {roll, {0.4, 10}, {0.4, 10}, roll}, 1},
        {"jitter of a few degrees while standing", {roll, {0, 2}, {0, -2}, {0, 1}, roll}, 0},
        {"a turn on the stand before the first roll", {{0, 90}, {0, 90}, roll, roll}, 0},
        {"a turn at a stop it does not roll on from", {roll, roll, {0, 90}, stand, stand}, 0},
        {"after a push back", {{-1.5, 0}, {-1.5, 0}, {0, 45}, {0, 45}, roll}, 1},
        {"in the air", {{50, 0, 500}, {0, 90, 500}, {50, 0, 500}}, 0},
        {"a turn on the spot on the roll-out", {{70, 0, 200}, {60, 0}, roll, {0, 60}, roll}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MotionWatch watch;
        SimObject aircraft = lf_aircraft(101, "KLM1", 90);
        watch.sample({aircraft});
        for (const Step &step : c.steps) {
            // Moved along the old heading first, then turned, so no step goes sideways and the
            // last check can demand 0.
            aircraft = lf_moved(aircraft, aircraft.headingDeg, step.metres);
            // Adding 360 keeps the result from going negative, since fmod keeps the sign: 90 - 45
            // + 360 = 405 gives 45.
            aircraft.headingDeg = std::fmod(aircraft.headingDeg + step.turnDeg + 360, 360);
            aircraft.altitudeFt = aircraft.groundAltitudeFt + aircraft.staticCgFt + step.aglFt;
            watch.sample({aircraft});
        }
        EXPECT_EQ(watch.turnsOnTheSpot(), c.turns);
        EXPECT_EQ(watch.sidewaysSteps(), 0);
    }
}

TEST(MotionWatch, CreationsOfAnAircraftBeyondItsFirst) {
    MotionWatch watch;
    SimObject simulatorsOwn = lf_aircraft(50, "OWN", 0);
    simulatorsOwn.createdBy = -1;
    watch.sample({lf_aircraft(101, "KLM1", 0), lf_aircraft(102, "KLM2*", 0), simulatorsOwn});
    // The same IDs again are the same objects, not new creations.
    watch.sample({lf_aircraft(101, "KLM1", 0), lf_aircraft(102, "KLM2*", 0), simulatorsOwn});
    EXPECT_EQ(watch.repeatedCreations(), 0);
    // KLM1 removed and created again, twice; the static one and the simulator's own ones are not counted.
    SimObject anotherOwn = simulatorsOwn;
    anotherOwn.id = 51;
    watch.sample({lf_aircraft(103, "KLM1", 0), lf_aircraft(104, "KLM2*", 0), anotherOwn});
    watch.sample({lf_aircraft(103, "KLM1", 0)});
    // KLM1 has gone from 101 to 103 to 105, two creations beyond its first; KLM3 appears for the
    // first time and adds none.
    watch.sample({lf_aircraft(105, "KLM1", 0), lf_aircraft(106, "KLM3", 0)});
    EXPECT_EQ(watch.repeatedCreations(), 2);
}

} // namespace

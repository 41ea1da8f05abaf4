// The stand-in simulator's watch over the live AI aircraft: sideways steps on the ground and creations of
// an aircraft beyond its first.
#include "standins/simulator/motion_watch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace ozk::simstandin;

constexpr double metresPerDegree = 111132.95;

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
        watch.sample({before});
        watch.sample({lf_moved(before, c.bearingDeg, c.metres)});
        EXPECT_EQ(watch.sidewaysSteps(), c.sideways ? 1 : 0);
        EXPECT_EQ(watch.repeatedCreations(), 0);
    }
}

TEST(MotionWatch, CreationsOfAnAircraftBeyondItsFirst) {
    MotionWatch watch;
    SimObject simulatorsOwn = lf_aircraft(50, "OWN", 0);
    simulatorsOwn.createdBy = -1;
    watch.sample({lf_aircraft(101, "KLM1", 0), lf_aircraft(102, "KLM2*", 0), simulatorsOwn});
    watch.sample({lf_aircraft(101, "KLM1", 0), lf_aircraft(102, "KLM2*", 0), simulatorsOwn});
    EXPECT_EQ(watch.repeatedCreations(), 0);
    // KLM1 removed and created again, twice; the static one and the simulator's own ones are not counted.
    SimObject anotherOwn = simulatorsOwn;
    anotherOwn.id = 51;
    watch.sample({lf_aircraft(103, "KLM1", 0), lf_aircraft(104, "KLM2*", 0), anotherOwn});
    watch.sample({lf_aircraft(103, "KLM1", 0)});
    watch.sample({lf_aircraft(105, "KLM1", 0), lf_aircraft(106, "KLM3", 0)});
    EXPECT_EQ(watch.repeatedCreations(), 2);
}

} // namespace

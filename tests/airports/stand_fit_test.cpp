// The size fit of an aircraft on a stand: the best fit around the aircraft's radius, and the size score
// held within an int for radii far beyond any stand's.
#include "airports/parking_file.h"
#include "airports/stand_fit.h"
#include "tests/airports/stand_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace ozk::test;

TEST(BestFit, StandRadiiAroundTheAircraft) {
    struct Case {
        double aircraftM, standM;
        bool fit;
    };
    const Case cases[] = {
        {17, 15.1, false}, {17, 15.3, true}, {17, 17, true},   {17, 23.9, true},  {17, 24.1, false},
        {20, 18.1, false}, {20, 18.3, true}, {20, 30.4, true}, {20, 30.6, false},
    };
    for (const Case &c : cases) {
        const Stand stand("1", {}, {}, c.standM, false, false, false);
        EXPECT_EQ(stand.isBestFit(c.aircraftM * metre), c.fit) << c.aircraftM << " on " << c.standM;
    }
}

// Scores held within an int whatever a stand's radius is; no radius at all scores as the worst.
TEST(SizeScore, RadiiFarBeyondAnyStandGiveTheIntsLimits) {
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    struct Case {
        double aircraftM, standM;
        std::int32_t score;
    };
    const Case cases[] = {
        {17, 31, 1}, {17, 2e11, highest}, {17, -2e11, lowest}, {17, std::nan(""), highest}, {17, HUGE_VAL, highest},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gf_sizeScore(c.aircraftM * metre, c.standM * metre), c.score) << c.standM;
}

} // namespace

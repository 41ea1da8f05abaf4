// The check and smoothing of a live aircraft's reports on the ground: a record sent again, a stop between two
// reports, the place of a stand from its jittered reports.
#include "engine/live/report_filter.h"

#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ozk;
using namespace ozk::test;

// A report on the ground `northM` north of the fixture's origin, tracking north.
TrackPoint lf_report(double northM, double eastM, double speedKt) {
    TrackPoint p = pointAt(northM, eastM, speedKt, 0);
    p.trackDeg = 0;
    return p;
}

double lf_northM(const TrackPoint &p) {
    return (p.lat - 50.0) * 111132.95;
}

TEST(ReportFilter, ARecordSentAgainIsDroppedAndChangesNothing) {
    ReportFilter f;
    TrackPoint a = lf_report(0, 0, 10);
    ASSERT_TRUE(f.take(a, 100));
    TrackPoint b = lf_report(20.6, 0, 10); // 10 kt for 4 s
    ASSERT_TRUE(f.take(b, 104));
    const double lat = f.lat;
    // The same record again, with the standing speed and random track of a jittered stand.
    TrackPoint again = lf_report(20.6, 0, 1);
    again.trackDeg = 231;
    EXPECT_FALSE(f.take(again, 104));
    EXPECT_FALSE(f.take(again, 103));
    EXPECT_EQ(f.lat, lat);
    EXPECT_NEAR(f.speedMps, 10 * 1852.0 / 3600, 0.3);
    EXPECT_NEAR(f.trackRad, 0, 1e-9);
}

TEST(ReportFilter, AStopBetweenTwoReportsIsTakenWhereItIsReported) {
    // At 20 kt, then 10 s later standing 10 m on: the speed before would have carried it 103 m, farther
    // beyond the stop than any jitter.
    ReportFilter f;
    for (int k = 0; k <= 6; ++k) {
        TrackPoint p = lf_report(10.29 * 5 * k, 0, 20);
        ASSERT_TRUE(f.take(p, 100 + 5 * k));
    }
    TrackPoint stop = lf_report(10.29 * 30 + 10, 0, 0);
    ASSERT_TRUE(f.take(stop, 140));
    EXPECT_TRUE(f.standing);
    EXPECT_EQ(stop.groundSpeedKt, 0);
    EXPECT_NEAR(lf_northM(stop), 10.29 * 30 + 10, 0.01);
}

TEST(ReportFilter, AStandIsTheMeanOfItsFirstReportsThenStays) {
    // Reports 8 m either side of the stand, east and west by turns, the first of them 8 m east.
    ReportFilter f;
    TrackPoint moving = lf_report(-40, 0, 15);
    ASSERT_TRUE(f.take(moving, 100));
    double shiftedFirst = 0;
    for (int k = 0; k < 30; ++k) {
        const double east = k % 2 == 0 ? 8 : -8;
        TrackPoint p = lf_report(0, east, k % 3);
        ASSERT_TRUE(f.take(p, 105 + 3 * k));
        EXPECT_EQ(p.groundSpeedKt, 0);
        const double eastM = (f.lon - 8.0) * 111132.95 * 0.6427876096865394;
        if (k == 1) shiftedFirst = eastM;
        // Settled on the mean of the first ten (as many east as west); then no report moves it.
        if (k >= 9) {
            EXPECT_NEAR(eastM, 0, 1e-6) << k;
        }
        EXPECT_EQ(f.standShifted, k >= 1 && k < 10) << k;
    }
    EXPECT_NEAR(shiftedFirst, 0, 1e-6);
    // Reports that settle 20 m away (a tow at a walk) move it there.
    for (int k = 0; k < 6; ++k) {
        TrackPoint p = lf_report(20, 0, 1);
        ASSERT_TRUE(f.take(p, 200 + 3 * k));
    }
    EXPECT_NEAR((f.lat - 50.0) * 111132.95, 20, 0.01);
}

} // namespace

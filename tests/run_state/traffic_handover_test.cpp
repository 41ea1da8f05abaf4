// The hand-over of a traffic batch to the engine: stamps judged against the service's time of the reply, due
// ticks from the median and the two hand-overs.
#include "run_state/traffic_handover.h"

#include "core/program_clock.h"
#include "tests/support/stamped_batch.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Times of a small magnitude keep the tenths exact; the service's time of the replies stands 2 s after t.
constexpr double t = 1000;
constexpr double serviceTime = t + 2;

class Intake : public ::testing::Test {
protected:
    Intake() { engineTickCount = 0; }
    ~Intake() override { latestTrafficEpoch = 0; }
};

std::vector<std::int32_t> lf_taken(int delay, const std::vector<double> &times) {
    {
        std::lock_guard lock(trafficBufferMutex);
        trafficIntakeQueue.clear();
    }
    std::vector<ozk::TrafficRecord> batch = ozk::test::stampedBatch(times);
    const std::size_t taken = gf_intakeTrafficBatch(batch, delay, serviceTime);
    EXPECT_TRUE(batch.empty());
    std::vector<std::int32_t> ticks;
    std::lock_guard lock(trafficBufferMutex);
    for (const ozk::TrafficRecord &record : trafficIntakeQueue)
        ticks.push_back(record.point.dueTick);
    EXPECT_EQ(taken, ticks.size());
    return ticks;
}

TEST_F(Intake, DueTicksFromTheMedianOfTheSoundStamps) {
    engineTickCount = 500;
    struct Case {
        int delay;
        std::vector<double> times;
        std::vector<std::int32_t> ticks;
    };
    const Case cases[] = {
        {30, {t}, {3500}},
        {6, {t - 0.05, t - 0.01, t, t + 0.05, t + 0.1}, {1100, 1100, 1100, 1100, 1110}},
        {6, {t, t + 0.5, t + 1, t + 1.5}, {1000, 1050, 1100, 1150}}, // even: the upper middle
        {6, {t + 1.37, t, t - 1.37}, {1230, 1100, 970}},
        {18, {t + 2, t + 1, t}, {2400, 2300, 2200}},
        // Stamps read as 0, more than a second past the service's time or more than 600 s behind it are
        // spoiled, however many they are: left out of the median and not taken.
        {30, {t, t, 0}, {3500, 3500}},
        {30, {0, t + 1, 0}, {3500}},
        {30, {t + 1, t + 8, t + 9, t + 2, t}, {3500, 3600, 3400}},
        {30, {t + 1, t + 1e5, t + 1e5}, {3500}},
        {30, {t - 590, t - 1e5, t - 1e5}, {3500}},
        {30, {0, 0}, {}},
        // The service's time is whole seconds: a stamp up to a second past it stands as it is.
        {30, {t + 3, t + 3.1, t}, {3500, 3200}},
        {30, {t + 6, t}, {3500}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lf_taken(c.delay, c.times), c.ticks);
    }
    // A due tick beyond the tick range is not taken rather than held at its end.
    engineTickCount = std::numeric_limits<std::int32_t>::max() - 3050;
    EXPECT_EQ(lf_taken(30, {t, t + 0.5, t + 1.5}).size(), 2u);
}

TEST_F(Intake, TheLatestTimeIsTheLastStampTaken) {
    std::vector<ozk::TrafficRecord> batch = ozk::test::stampedBatch({t, t - 1, t + 3, t + 1e5, 0});
    EXPECT_EQ(gf_intakeTrafficBatch(batch, 30, serviceTime), 3u);
    EXPECT_EQ(latestTrafficEpoch, t + 3);
    // A batch of spoiled stamps only leaves it where it was.
    batch = ozk::test::stampedBatch({t + 1e5, 0});
    EXPECT_EQ(gf_intakeTrafficBatch(batch, 30, serviceTime), 0u);
    EXPECT_EQ(latestTrafficEpoch, t + 3);
    std::lock_guard lock(trafficBufferMutex);
    trafficIntakeQueue.clear();
}

TEST_F(Intake, TheNewestBufferIsTakenOnlyWhileTheFlightRunsAndTheBufferIsFree) {
    engineTickCount = 0;
    std::vector<ozk::TrafficRecord> batch = ozk::test::stampedBatch({t + 1, t + 2});
    {
        std::lock_guard lock(trafficBufferMutex);
        trafficBuffer.clear();
        readerFlightRunning = false;
    }
    gf_intakeTrafficBatch(batch, 0, serviceTime);
    EXPECT_TRUE(batch.empty());
    {
        std::lock_guard lock(trafficBufferMutex);
        EXPECT_TRUE(trafficBuffer.empty());
        readerFlightRunning = true;
    }
    batch = ozk::test::stampedBatch({t + 1, t + 2});
    gf_intakeTrafficBatch(batch, 0, serviceTime);
    batch = ozk::test::stampedBatch({t + 5, t + 6, t + 7});
    gf_intakeTrafficBatch(batch, 0, serviceTime);
    std::lock_guard lock(trafficBufferMutex);
    ASSERT_EQ(trafficBuffer.size(), 2u);
    EXPECT_EQ(trafficBuffer[0].point.dueTick, -100);
    trafficBuffer.clear();
    readerFlightRunning = false;
}

TEST_F(Intake, AnEmptyBatchClearsTheLatestTime) {
    latestTrafficEpoch = 1700000000.5;
    std::vector<ozk::TrafficRecord> batch;
    EXPECT_EQ(gf_intakeTrafficBatch(batch, 30, serviceTime), 0u);
    EXPECT_EQ(latestTrafficEpoch, 0);
}

} // namespace

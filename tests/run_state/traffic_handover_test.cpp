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

// An empty batch: the next reply sets the replay clock afresh.
void lf_startAfresh() {
    std::vector<ozk::TrafficRecord> none;
    gf_intakeTrafficBatch(none, 30, serviceTime);
}

class Intake : public ::testing::Test {
protected:
    Intake() {
        engineTickCount = 0;
        lf_startAfresh();
    }
    ~Intake() override { latestTrafficEpoch = 0; }
};

// The due ticks of a reply, the first after an empty one.
std::vector<std::int32_t> lf_taken(int delay, const std::vector<double> &times) {
    lf_startAfresh();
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

TEST_F(Intake, TheReplayClockKeepsTheSpacingOfTheStampsThroughTheMediansJitter) {
    // Replies 2 s apart whose medians stand 1.5 s off the time between them, either way: an aircraft's
    // report each 2 s keeps its due ticks 2 s apart (the reply's own median would move them 1.5 s).
    const auto dueOf = [](std::int32_t tick, double stamp, double median) {
        engineTickCount = tick;
        {
            std::lock_guard lock(trafficBufferMutex);
            trafficIntakeQueue.clear();
        }
        std::vector<ozk::TrafficRecord> batch = ozk::test::stampedBatch({stamp, median, median + 3});
        gf_intakeTrafficBatch(batch, 30, median + 5);
        std::lock_guard lock(trafficBufferMutex);
        return trafficIntakeQueue.front().point.dueTick;
    };
    // The service's clock seconds, minutes and an hour off this machine's: the same ticks.
    for (const double off : {0.0, 7.0, -7.0, 300.0, -300.0, 3600.0, -3600.0}) {
        SCOPED_TRACE(off);
        lf_startAfresh();
        const double s = t + 4000 + off;
        EXPECT_EQ(dueOf(500, s, s), 3500);
        EXPECT_EQ(dueOf(700, s + 2, s + 3.5), 3700);
        EXPECT_EQ(dueOf(900, s + 4, s + 2.5), 3900);
        // A lasting shift of the median is followed within a few tens of replies.
        std::int32_t due = 0;
        for (int k = 0; k < 60; ++k)
            due = dueOf(1100 + 200 * k, s + 6 + 2 * k, s + 9 + 2 * k);
        EXPECT_NEAR(due, 1100 + 200 * 59 + 3000 - 300, 20);
        // A clock stepped by half a minute is taken at once.
        EXPECT_EQ(dueOf(20000, s + 300, s + 300), 23000);
    }
}

TEST_F(Intake, BuffersTakenAtOnceStandOnTheReplayClockByTheirDelays) {
    // The buffers of one reply: stamps 6 s apart, handed over at one tick with delays 6 s apart.
    engineTickCount = 500;
    const std::vector<std::int32_t> oldest = lf_taken(6, {t, t + 1});
    std::vector<std::int32_t> ticks;
    for (int k = 1; k <= 3; ++k) {
        {
            std::lock_guard lock(trafficBufferMutex);
            trafficIntakeQueue.clear();
        }
        std::vector<ozk::TrafficRecord> batch = ozk::test::stampedBatch({t + 6 * k, t + 6 * k + 1});
        gf_intakeTrafficBatch(batch, 6 + 6 * k, serviceTime + 20);
        std::lock_guard lock(trafficBufferMutex);
        ticks.push_back(trafficIntakeQueue.front().point.dueTick);
    }
    EXPECT_EQ(oldest, (std::vector<std::int32_t>{1000, 1100}));
    EXPECT_EQ(ticks, (std::vector<std::int32_t>{1600, 2200, 2800}));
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

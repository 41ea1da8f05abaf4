// The service's time the traffic replies are judged against: a reply's own "dataepoch", the offset kept
// from the recent replies on the machine's steady clock for a reply without a sound one, a reply's own
// stamps before any reply gave the service's time, how little one spoiled reply moves it, a step of the
// PC clock that moves nothing, and the log line of a clock far off.
#include "traffic_service/service_clock.h"

#include "core/helpers.h"
#include "core/program_clock.h"
#include "platform/clock.h"
#include "run_state/traffic_handover.h"
#include "tests/support/stamped_batch.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ozk::Json;

constexpr double service0 = 1700000000; // the service's time of the first reply

class ServiceClockTest : public ::testing::Test {
protected:
    ServiceClockTest() {
        ozk::setClock(&clock_);
        gf_resetServiceClock();
    }
    ~ServiceClockTest() override {
        gf_resetServiceClock();
        ozk::setClock(nullptr);
    }

    // The machine's clocks when the service's stands at the time: its steady clock runs with the
    // service's, its wall clock off it by clockError_.
    void serviceAt(double service) {
        if (service > service_)
            clock_.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(service - service_)));
        service_ = service;
        clock_.setSystemNow(ozk::SystemTime(std::chrono::duration_cast<ozk::SystemTime::duration>(
            std::chrono::duration<double>(service + clockError_))));
    }
    // A new run: nothing learned, the service's time at service0 (the steady clock runs on where it was).
    void freshRun(double clockError) {
        gf_resetServiceClock();
        service_ = service0;
        clockError_ = clockError;
        serviceAt(service0);
    }
    // A traffic reply of the service at its time, asked with the time offset.
    static Json replyAt(double service, std::int32_t timeOffsetMin) {
        Json reply = Json::object();
        reply["status"] = 200;
        reply["dataepoch"] = static_cast<std::int64_t>(std::floor(service - 60.0 * timeOffsetMin));
        return reply;
    }
    static Json replyWith(Json epoch) {
        Json reply = Json::object();
        reply["status"] = 200;
        reply["dataepoch"] = std::move(epoch);
        return reply;
    }
    double clockError_ = 0; // the machine's wall clock past the service's
    double service_ = 0;
    ozk::test::WorkFolder folder_;
    ozk::ManualClock clock_;
};

TEST_F(ServiceClockTest, RepliesAreJudgedOnTheServicesTimeOnAnyPcClock) {
    for (const double error : {-3600.0, -120.0, -30.0, -2.0, 0.0, 30.0, 700.0, 3600.0}) {
        for (const std::int32_t offset : {0, 90}) {
            SCOPED_TRACE(::testing::Message() << error << " s, " << offset << " min");
            freshRun(error);
            const double shift = 60.0 * offset;
            // Until a reply gives the service's time, a reply without it is judged on its own stamps, and the
            // program clock runs on the machine's.
            EXPECT_FALSE(gf_replyServiceTime(Json::object(), offset));
            EXPECT_FALSE(gf_serviceSecondsAt(gf_steadyNow()));
            EXPECT_EQ(gf_serviceSeconds(), service0 + error);
            // A reply's own time, in whole seconds.
            serviceAt(service0 + 10.7);
            EXPECT_EQ(gf_replyServiceTime(replyAt(service0 + 10.7, offset), offset), service0 + 10 - shift);
            // A reply without one is judged on the machine's steady clock moved by the offset the replies gave.
            serviceAt(service0 + 17.7);
            EXPECT_NEAR(*gf_replyServiceTime(Json::object(), offset), service0 + 17 - shift, 1e-6);
            EXPECT_EQ(gf_serviceSeconds(), service0 + 17);
        }
    }
}

TEST_F(ServiceClockTest, OneSpoiledReplyMovesNothing) {
    struct Case {
        const char *name;
        Json dataEpoch; // discarded: no "dataepoch" at all
    };
    const std::int64_t spoiledAt = static_cast<std::int64_t>(service0) + 10;
    const Case cases[] = {{"0", 0},
                          {"a day ahead", spoiledAt + 86400},
                          {"a day behind", spoiledAt - 86400},
                          {"a text", "now"},
                          {"a fraction", static_cast<double>(spoiledAt)},
                          {"beyond 32-bit seconds", std::int64_t{1} << 32},
                          {"missing", Json(Json::value_t::discarded)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshRun(-30);
        for (int k = 0; k <= 10; ++k) {
            const double service = service0 + 2 * k;
            serviceAt(service);
            Json reply = replyAt(service, 0);
            if (k == 5) {
                reply = c.dataEpoch.is_discarded() ? Json::object() : replyWith(c.dataEpoch);
                // Judged as a reply without a sound time.
                EXPECT_EQ(gf_replyServiceTime(reply, 0), service);
                continue;
            }
            EXPECT_EQ(gf_replyServiceTime(reply, 0), service) << k;
            EXPECT_EQ(gf_serviceSeconds(), service) << k;
        }
    }
}

TEST_F(ServiceClockTest, AStepOfThePcClockMovesNothing) {
    // A time sync steps the machine's wall clock: the replies after it are judged on their own time at
    // once, and the service's time runs on.
    for (const double step : {-30.0, 30.0, -120.0, 120.0, -3600.0}) {
        SCOPED_TRACE(step);
        freshRun(0);
        double service = service0;
        for (int k = 0; k < 5; ++k, service += 2) {
            serviceAt(service);
            ASSERT_EQ(gf_replyServiceTime(replyAt(service, 0), 0), service);
        }
        clockError_ = step;
        for (int k = 0; k < 5; ++k, service += 2) {
            serviceAt(service);
            EXPECT_EQ(gf_serviceSeconds(), service) << k;
            EXPECT_EQ(gf_replyServiceTime(replyAt(service, 0), 0), service) << k;
        }
        serviceAt(service);
        EXPECT_EQ(gf_replyServiceTime(Json::object(), 0), service);
        EXPECT_EQ(gf_serviceSeconds(), service);
    }
}

// Before any reply gave the service's time: which records of a batch are taken when it is judged on its
// own stamps, whatever the PC clock says.
TEST_F(ServiceClockTest, ABatchIsJudgedOnItsOwnStampsUntilTheServicesTimeIsKnown) {
    constexpr double now = service0;
    constexpr double readsZero = 0;
    struct Case {
        const char *name;
        std::vector<double> stamps;
        std::vector<bool> taken;
    };
    const Case cases[] = {
        {"one age", {now - 4, now - 4, now - 4}, {true, true, true}},
        {"mixed ages", {now, now - 2, now - 5, now - 12, now - 40}, {true, true, true, true, true}},
        {"most of them old, the newest fresh", {now, now - 45, now - 50}, {true, true, true}},
        {"one a day ahead", {now - 1, now + 86400, now - 2}, {true, false, true}},
        {"one two minutes ahead", {now - 1, now + 120, now - 2}, {true, false, true}},
        {"one a day behind", {now - 1, now - 86400, now - 2}, {true, false, true}},
        {"two of three read 0", {now - 1, readsZero, readsZero}, {true, false, false}},
        {"all read 0", {readsZero, readsZero}, {false, false}},
    };
    for (const double error : {-3600.0, -2.0, 0.0, 700.0}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", the PC " << error << " s off");
            freshRun(error);
            std::vector<ozk::TrafficRecord> batch = ozk::test::stampedBatch(c.stamps);
            {
                std::lock_guard lock(trafficBufferMutex);
                trafficIntakeQueue.clear();
            }
            gf_intakeTrafficBatch(batch, 30, gf_liveStampsTime(batch, 0));
            std::vector<bool> taken(c.stamps.size(), false);
            {
                std::lock_guard lock(trafficBufferMutex);
                for (const ozk::TrafficRecord &record : trafficIntakeQueue)
                    taken[static_cast<std::size_t>(record.key - ozk::test::firstBatchKey)] = true;
                trafficIntakeQueue.clear();
            }
            EXPECT_EQ(taken, c.taken);
        }
    }
    latestTrafficEpoch = 0;
}

// Until a reply gives "dataepoch", the newest sound stamp of each live reply measures the service's time:
// never ahead of it, one spoiled reply moves nothing, and the first "dataepoch" takes over.
TEST_F(ServiceClockTest, TheNewestSoundStampsMeasureTheServicesTimeUntilADataEpoch) {
    for (const std::int32_t offset : {0, 180}) {
        SCOPED_TRACE(offset);
        freshRun(700);
        const double shift = 60.0 * offset;
        for (int k = 0; k < 5; ++k) {
            const double service = service0 + 2 * k;
            serviceAt(service);
            const double sent = service - shift; // the time of the traffic the reply holds
            std::vector<double> stamps = {sent - 0.5, sent - 3, sent - 9};
            if (k == 2) stamps = {sent - 0.5 + 50, sent - 3 + 50, sent - 9 + 50}; // a reply of spoiled stamps
            gf_liveStampsTime(ozk::test::stampedBatch(stamps), offset);
            EXPECT_EQ(gf_serviceSeconds(), static_cast<std::int64_t>(std::floor(service - 0.5))) << k;
        }
        serviceAt(service0 + 10.2);
        EXPECT_EQ(gf_replyServiceTime(replyAt(service0 + 10.2, offset), offset), service0 + 10 - shift);
        EXPECT_EQ(gf_serviceSeconds(), service0 + 10);
        // A reply without its time is judged on the offset the "dataepoch" gave from now on.
        serviceAt(service0 + 12.2);
        EXPECT_NEAR(*gf_replyServiceTime(Json::object(), offset), service0 + 12 - shift, 1e-6);
        gf_liveStampsTime(ozk::test::stampedBatch({service0 + 12 - shift + 30}), offset);
        EXPECT_EQ(gf_serviceSeconds(), service0 + 12);
    }
}

TEST_F(ServiceClockTest, AClockFarOffIsLoggedOnce) {
    struct Case {
        double error;
        const char *line; // empty: no line
    };
    const Case cases[] = {{-120, "===> The PC clock is 120 seconds behind the traffic service's time"},
                          {700, "===> The PC clock is 700 seconds ahead of the traffic service's time"},
                          {-60, ""},
                          {59, ""}};
    for (const bool dataEpoch : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.error << (dataEpoch ? " s, dataepoch" : " s, stamps"));
            freshRun(c.error);
            const std::size_t mark = ozk::test::logFileText().size();
            for (int k = 0; k < 10; ++k) {
                const double service = service0 + 2 * k;
                serviceAt(service);
                if (dataEpoch)
                    gf_replyServiceTime(replyAt(service, 0), 0);
                else
                    gf_liveStampsTime(ozk::test::stampedBatch({service, service - 2, service - 7}), 0);
                // Not on the first two replies: one spoiled reply would say it wrongly.
                if (k == 1) {
                    EXPECT_EQ(ozk::test::logFileText().size(), mark);
                }
            }
            const std::string lines = ozk::test::logFileText().substr(mark);
            if (*c.line == 0) {
                EXPECT_EQ(lines.find("PC clock"), std::string::npos) << lines;
                continue;
            }
            const std::size_t at = lines.find(c.line);
            EXPECT_NE(at, std::string::npos) << lines;
            EXPECT_EQ(lines.find("PC clock", at + 10), std::string::npos) << lines;
        }
    }
}

TEST_F(ServiceClockTest, TheProgramClockRunsOnTheServicesTime) {
    freshRun(-120);
    EXPECT_EQ(gf_programClock(), service0 - 120);
    gf_replyServiceTime(replyAt(service0, 0), 0);
    serviceAt(service0 + 45);
    EXPECT_EQ(gf_programClock(), service0 + 45);
    EXPECT_EQ(gf_clockStamp(), gf_utcTimeText(static_cast<std::int64_t>(service0) + 45).substr(11, 8));
}

} // namespace

// The service's time the traffic replies are judged against: a reply's own "dataepoch", the offset kept
// from the recent replies for a reply without a sound one, how little one spoiled reply moves it, how a
// step of the PC clock is followed, and the log line of a clock far off.
#include "traffic_service/service_clock.h"

#include "core/helpers.h"
#include "core/program_clock.h"
#include "platform/clock.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

    // The machine's clock when the service's stands at the time.
    void serviceAt(double service) {
        clock_.setSystemNow(ozk::SystemTime(std::chrono::duration_cast<ozk::SystemTime::duration>(
            std::chrono::duration<double>(service + clockError_))));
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

    double clockError_ = 0; // the machine's clock past the service's
    ozk::test::WorkFolder folder_;
    ozk::ManualClock clock_;
};

TEST_F(ServiceClockTest, RepliesAreJudgedOnTheServicesTimeOnAnyPcClock) {
    for (const double error : {-3600.0, -120.0, -30.0, -2.0, 0.0, 30.0, 700.0, 3600.0}) {
        for (const std::int32_t offset : {0, 90}) {
            SCOPED_TRACE(::testing::Message() << error << " s, " << offset << " min");
            gf_resetServiceClock();
            clockError_ = error;
            const double shift = 60.0 * offset;
            // Until a reply gives the service's time, the machine's clock stands for it.
            serviceAt(service0 - 10);
            EXPECT_DOUBLE_EQ(gf_replyServiceTime(Json::object(), offset), service0 - 10 + error - shift);
            // A reply's own time, in whole seconds.
            serviceAt(service0 + 0.7);
            EXPECT_EQ(gf_replyServiceTime(replyAt(service0 + 0.7, offset), offset), service0 - shift);
            // A reply without one is judged on the machine's clock moved by the offset the replies gave.
            serviceAt(service0 + 7.7);
            EXPECT_NEAR(gf_replyServiceTime(Json::object(), offset), service0 + 7 - shift, 1e-6);
            EXPECT_EQ(gf_serviceSeconds(), service0 + 7);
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
        gf_resetServiceClock();
        clockError_ = -30;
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

TEST_F(ServiceClockTest, AStepOfThePcClockIsFollowedAtTheThirdReply) {
    // The replies after a step are judged on the machine's clock moved by the old offset, until most of
    // the recent replies have seen the step: then on their own time again.
    for (const double step : {-30.0, 30.0, -3600.0}) {
        SCOPED_TRACE(step);
        gf_resetServiceClock();
        clockError_ = 0;
        double service = service0;
        for (int k = 0; k < 5; ++k, service += 2) {
            serviceAt(service);
            ASSERT_EQ(gf_replyServiceTime(replyAt(service, 0), 0), service);
        }
        clockError_ = step;
        const std::vector<double> judged = {service + step, service + 2 + step, service + 4};
        for (const double expected : judged) {
            serviceAt(service);
            EXPECT_EQ(gf_replyServiceTime(replyAt(service, 0), 0), expected);
            service += 2;
        }
        serviceAt(service);
        EXPECT_EQ(gf_replyServiceTime(Json::object(), 0), service);
        EXPECT_EQ(gf_serviceSeconds(), service);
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        gf_resetServiceClock();
        clockError_ = c.error;
        const std::size_t mark = ozk::test::logFileText().size();
        for (int k = 0; k < 10; ++k) {
            serviceAt(service0 + 2 * k);
            gf_replyServiceTime(replyAt(service0 + 2 * k, 0), 0);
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

TEST_F(ServiceClockTest, TheProgramClockRunsOnTheServicesTime) {
    clockError_ = -120;
    serviceAt(service0);
    EXPECT_EQ(gf_programClock(), service0 - 120);
    gf_replyServiceTime(replyAt(service0, 0), 0);
    serviceAt(service0 + 45);
    EXPECT_EQ(gf_programClock(), service0 + 45);
    EXPECT_EQ(gf_clockStamp(), gf_utcTimeText(static_cast<std::int64_t>(service0) + 45).substr(11, 8));
}

} // namespace

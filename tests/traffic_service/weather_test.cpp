// The weather reader's thread against the stand-in service: the requests, the QNH rules, and how the
// loop goes on or ends for each kind of reply.
#include "tests/traffic_service/rt_fixture.h"

#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/traffic_handover.h"
#include "traffic_service/credential.h"
#include "traffic_service/rt_client.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

namespace rt_test {
namespace {

class WeatherTest : public RtTest {
protected:
    void SetUp() override {
        RtTest::SetUp();
        signIn();
        // gf_updateReaderLights changes nothing while this is false, so the light test depends on
        // it.
        rtAuthenticated = true;
    }
    // The lines logged since the mark.
    std::string linesSince(std::size_t mark) { return log().substr(mark); }
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static std::size_t count(const std::string &text, const std::string &part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(WeatherTest, RequestsCarryTheSessionAndTheUserPosition) {
    // The digits show how each value is cut: 4.76389999 is sent as 4.7639, so coordinates are
    // rounded to four decimals, while 1234.9 is sent as 1234, so the altitude loses its fraction.
    setUserPosition(52.30861234, 4.76389999, 1234.9);
    weatherReader.timeOffsetMin = 90;
    server_->queueFault(Endpoint::Weather, Fault::reply(R"({"status": 200, "data": {"QNH": 1020}})"));
    // The 403 ends the thread at its second weather request, after the 1020 has been taken in.
    server_->queueFault(Endpoint::Weather, Fault::withStatus(403));
    runThread(gf_weatherReaderThread);
    std::vector<std::string> bodies;
    // Keeps only the two endpoints of the weather loop, in order of arrival, so that the indexes
    // below are fixed.
    for (const auto &request : server_->requests())
        if (request.endpoint == Endpoint::NearestMetar || request.endpoint == Endpoint::Weather)
            bodies.push_back(request.body);
    const std::string guid = weatherReader.guid;
    // Two rounds of a station request and a weather request make four. This must be an ASSERT,
    // because the lines below index the vector.
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[0], fmt::format("GUID={}&toffset=90&lat=52.3086&lon=4.7639", guid));
    EXPECT_EQ(bodies[1],
              fmt::format("GUID={}&querytype=locwx&toffset=90&lat=52.3086&lon=4.7639&alt=1234&airports=EHAM", guid));
    EXPECT_EQ(weatherReader.metarIcao, "EHAM");
    EXPECT_EQ(panelQnh, 1020);
    EXPECT_EQ(weatherLight, 3);
    EXPECT_EQ(liveThreadCount, 0);
    EXPECT_NE(log().find("          Weather Reader connected"), std::string::npos);
    // A failure status ends the thread, stops the traffic reader and is reported.
    EXPECT_NE(log().find("===> Weather RT API: No data for this license type"), std::string::npos);
    EXPECT_TRUE(trafficReader.stopRequested);
    EXPECT_TRUE(readerError);
    EXPECT_EQ(message(), "The WeatherReader has stopped with an error");
}

TEST_F(WeatherTest, QnhRules) {
    struct Case {
        const char *reply;
        std::int32_t before; // the last accepted QNH
        std::int32_t stored; // 0: nothing stored
        const char *logged;  // empty: nothing
    };
    // 2992 is taken as hundredths of an inch of mercury: 29.92 times 33.86 is about 1013. An
    // unchanged 1008 is not stored again, but 1013 is stored even when it was already the last
    // value. Halves round away from zero, so 1012.5 gives 1013 and -1012.5 gives -1013, which is
    // refused. Text is read as stoi does, skipping the leading blank and stopping at "hPa".
    // Unreadable text or an array falls back to 1013, whereas null or a missing member leaves the
    // old value.
    const Case cases[] = {
        {R"({"status": 200, "data": {"QNH": 2992}})", 1000, 1013, ""},
        {R"({"status": 200, "data": {"QNH": 1008}})", 1000, 1008, ""},
        {R"({"status": 200, "data": {"QNH": 1008}})", 1008, 0, ""},
        {R"({"status": 200, "data": {"QNH": 1013}})", 1013, 1013, ""},
        {R"({"status": 200, "data": {"QNH": 1012.5}})", 1000, 1013, ""},
        {R"({"status": 200, "data": {"QNH": -1012.5}})", 1000, 0, "===> Strange QNH -1013 found in "},
        {R"({"status": 200, "data": {"QNH": " 1008hPa"}})", 1000, 1008, ""},
        {R"({"status": 200, "data": {"QNH": "hPa"}})", 1000, 1013,
         "===> QNH string invalid arg: invalid stoi argument"},
        {R"({"status": 200, "data": {"QNH": "99999999999"}})", 1000, 1013,
         "===> QNH string out of range: stoi argument out of range"},
        {R"({"status": 200, "data": {"QNH": 925}})", 1000, 0, "===> Strange QNH 925 found in "},
        {R"({"status": 200, "data": {"QNH": 18446744073709551615}})", 1000, 0, "===> Strange QNH "},
        {R"({"status": 200, "data": {"QNH": [1020]}})", 1000, 1013, "===> No QNH found in "},
        {R"({"status": 200, "data": {"QNH": null}})", 1000, 0, "===> No QNH found in "},
        {R"({"status": 200})", 1000, 0, R"(===> No QNH found in {"status":200})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        weatherReader.stopRequested = false;
        weatherReader.qnh = c.before;
        weatherReader.weatherOk = false;
        // Zero marks "not written": a row that stores nothing must still find 0 here after the
        // run.
        panelQnh = 0;
        weatherLight = 2;
        const std::size_t mark = log().size();
        server_->queueFault(Endpoint::Weather, Fault::reply(c.reply));
        // Ends the thread at the next weather request, so each row judges exactly one QNH reply.
        server_->queueFault(Endpoint::Weather, Fault::withStatus(403));
        runThread(gf_weatherReaderThread);
        const std::string lines = linesSince(mark);
        if (c.stored != 0) {
            EXPECT_EQ(weatherReader.qnh, c.stored);
            EXPECT_EQ(panelQnh, c.stored);
            EXPECT_EQ(trafficReader.qnh, c.stored);
            EXPECT_EQ(qnhHpa, c.stored);
        } else {
            EXPECT_EQ(weatherReader.qnh, c.before);
            EXPECT_EQ(panelQnh, 0);
        }
        // For a row with an empty text the log is not examined at all.
        if (*c.logged) {
            EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        }
        // The flag follows the arrival of a reply, not the acceptance of its QNH: it is set even
        // in the rows where the value is refused or missing.
        EXPECT_TRUE(weatherReader.weatherOk);
    }
}

TEST_F(WeatherTest, TheLoopGoesOnOrEndsByTheReply) {
    struct Case {
        const char *name;
        std::vector<std::pair<Endpoint, Fault>> faults; // the last one ends the thread
        std::size_t weatherRequests;
        const char *logged;
        std::size_t times;
        const char *endLine;
        bool restart; // the end asks for a restart rather than raising readerError
    };
    const auto metar = Endpoint::NearestMetar;
    const auto weather = Endpoint::Weather;
    // The same status can act differently at the two endpoints: 403 is asked again for the nearest
    // METAR but ends the thread for the weather. A reply without a status counts as 100, which
    // likewise repeats the first and ends the second. Weather 406 is logged and repeated, so five
    // of them plus the final 403 make six requests. "mpty content" omits its first letter to match
    // either case, once per endpoint.
    const Case cases[] = {
        {"nearest METAR 401",
         {{metar, Fault::withStatus(401)}},
         0,
         "",
         0,
         "===> re-authentication to RT API is needed, restart VLMR_P3D",
         true},
        {"nearest METAR 400",
         {{metar, Fault::withStatus(400)}},
         0,
         "",
         0,
         "===> Weather RT API: parameter fault",
         false},
        {"nearest METAR 403 and 100 are asked again",
         {{metar, Fault::withStatus(403)}, {metar, Fault::reply("{}")}, {metar, Fault::withStatus(401)}},
         0,
         "",
         0,
         "===> re-authentication",
         true},
        {"nearest METAR without a station",
         {{metar, Fault::reply(R"({"status": 200, "data": []})")}, {metar, Fault::withStatus(400)}},
         0,
         "",
         0,
         "===> Weather RT API: parameter fault",
         false},
        {"nearest METAR 406 and 500",
         {{metar, Fault::withStatus(406)}, {metar, Fault::withStatus(500)}, {metar, Fault::withStatus(400)}},
         0,
         " json nearestmetar stand-in status ",
         2,
         "===> Weather RT API: parameter fault",
         false},
        {"weather 406 five times",
         {{weather, Fault::withStatus(406)},
          {weather, Fault::withStatus(406)},
          {weather, Fault::withStatus(406)},
          {weather, Fault::withStatus(406)},
          {weather, Fault::withStatus(406)},
          {weather, Fault::withStatus(403)}},
         6,
         "===> 406 json weather stand-in status 406",
         5,
         "===> Weather RT API: No data for this license type",
         false},
        {"weather without status",
         {{weather, Fault::reply(R"({"data": {"QNH": 1020}})")}},
         1,
         "",
         0,
         "===> Weather RT API error: 100",
         false},
        {"weather 401", {{weather, Fault::withStatus(401)}}, 1, "", 0, "===> re-authentication", true},
        {"empty replies",
         {{metar, Fault::empty()},
          {weather, Fault::empty()},
          {weather, Fault::withStatus(500)},
          {weather, Fault::withStatus(402)}},
         3,
         "mpty content",
         2,
         "===> Weather RT API error: 402",
         false},
        {"malformed replies",
         {{metar, Fault::malformed()}, {weather, Fault::malformed()}, {weather, Fault::withStatus(402)}},
         2,
         "exception: [json.exception.parse_error.101]",
         2,
         "===> Weather RT API error: 402",
         false},
        {"wrong types",
         {{metar, Fault::wrongTypes()}, {weather, Fault::withStatus(402)}},
         1,
         "===> nearestmetar exception: nearestmetar data is not an array",
         1,
         "===> Weather RT API error: 402",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The request count and flags checked below belong to one row, so they must start over
        // here.
        freshRun();
        for (const auto &[endpoint, fault] : c.faults)
            server_->queueFault(endpoint, fault);
        const std::size_t mark = log().size();
        runThread(gf_weatherReaderThread);
        const std::string lines = linesSince(mark);
        EXPECT_EQ(server_->requestCount(weather), c.weatherRequests);
        if (*c.logged) {
            EXPECT_EQ(count(lines, c.logged), c.times) << lines;
        }
        EXPECT_NE(lines.find(c.endLine), std::string::npos) << lines;
        EXPECT_TRUE(trafficReader.stopRequested);
        // The two endings exclude each other: a 401 asks for a restart and leaves readerError
        // false, the other final statuses do the reverse.
        EXPECT_EQ(readerError, !c.restart);
        EXPECT_EQ(exitReason == ExitReason::RESTART, c.restart);
    }
}

TEST_F(WeatherTest, AStopRequestEndsTheLoopWithoutAReport) {
    // Set before the thread starts, so it ends without any failure status. The traffic reader must
    // then keep running, unlike after an error.
    weatherReader.stopRequested = true;
    runThread(gf_weatherReaderThread);
    EXPECT_FALSE(trafficReader.stopRequested);
    EXPECT_FALSE(readerError);
    EXPECT_EQ(message(), "");
    // The light ends at 3 here as it does after a failure, so it does not tell the two endings
    // apart.
    EXPECT_EQ(weatherLight, 3);
}

TEST_F(WeatherTest, AHungReplyEndsByTheTimeOut) {
    // Shortens the stall limit to one second; the reply below is held back for an hour.
    rtStallSeconds = 1;
    server_->queueFault(Endpoint::NearestMetar, Fault::slow(std::chrono::hours(1)));
    // Reached only if the thread asks again after the time-out, so the re-authentication line
    // proves that a time-out does not end the loop.
    server_->queueFault(Endpoint::NearestMetar, Fault::withStatus(401));
    runThread(gf_weatherReaderThread);
    EXPECT_NE(log().find(" nearestmetar code_w: Timeout was reached"), std::string::npos) << log();
    EXPECT_NE(log().find("re-authentication to RT API is needed"), std::string::npos);
}

TEST_F(WeatherTest, ReaderLightsFollowWhatTheReadersReceive) {
    struct Step {
        bool weatherOk;
        std::int64_t batch;
        std::int32_t weatherLight; // after the update
        std::int32_t trafficLight;
    };
    weatherLight = 2;
    trafficLight = 2;
    // The two lights are independent: each is 1 when its reader has something and 2 when not. The
    // last step, no weather but a batch count of 3, gives 2 and 1.
    const Step steps[] = {
        {true, 5, 1, 1}, {true, 5, 1, 1}, {false, 0, 2, 2}, {false, 0, 2, 2}, {true, 0, 1, 2}, {false, 3, 2, 1},
    };
    for (const Step &step : steps) {
        weatherReader.weatherOk = step.weatherOk;
        trafficReader.batchCount = step.batch;
        gf_updateReaderLights();
        EXPECT_EQ(weatherLight, step.weatherLight);
        EXPECT_EQ(trafficLight, step.trafficLight);
    }
    // Without a session nothing changes.
    rtAuthenticated = false;
    // The last step left the light at 2, and with a session this flag would turn it to 1, so an
    // unchanged 2 shows that the update was skipped.
    weatherReader.weatherOk = true;
    gf_updateReaderLights();
    EXPECT_EQ(weatherLight, 2);
}

} // namespace
} // namespace rt_test

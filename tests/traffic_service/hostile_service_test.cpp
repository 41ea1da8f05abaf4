// The client against a service that stalls, trickles, floods or nests its replies too deep, a name server
// that never answers, and a restart or a sign-out in the middle of its requests.
#include "tests/traffic_service/rt_fixture.h"

#include "frame/exit.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/traffic_handover.h"
#include "tests/support/clock_driver.h"
#include "tests/support/unanswered_lookup.h"
#include "traffic_service/credential.h"
#include "traffic_service/rt_client.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace rt_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HostileServiceTest : public RtTest {
protected:
    void SetUp() override {
        RtTest::SetUp();
        signIn();
    }
    static bool nothingHandedOver() {
        std::lock_guard lock(trafficBufferMutex);
        return trafficBuffer.empty() && trafficIntakeQueue.empty();
    }
};

TEST_F(HostileServiceTest, ARestartResetWhileRequestsStallLeavesTheNextRunAlone) {
    server_->queueFault(Endpoint::NearestMetar, Fault::stall());
    server_->queueFault(Endpoint::BufferedTraffic, Fault::stall());
    auto weather = startReader(gf_weatherReaderThread);
    auto traffic = startReader(gf_trafficReaderThread);
    const bool stalled =
        server_->waitForRequests(Endpoint::NearestMetar, 1) && server_->waitForRequests(Endpoint::BufferedTraffic, 1);
    // The exit asked both readers to stop, gave up waiting for them and resets the run; the next run's
    // machinery shows its readers waiting.
    weatherReader.stopRequested = true;
    trafficReader.stopRequested = true;
    lf_resetRunState();
    weatherLight = 2;
    trafficLight = 2;
    server_->releaseStalls();
    for (std::future<void> *reader : {&weather, &traffic}) {
        if (reader->wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            ADD_FAILURE() << "a reader of the ended run did not end";
        reader->get();
    }
    ASSERT_TRUE(stalled);
    // The stalled replies arrived after the reset: neither reader reads them nor asks again.
    EXPECT_EQ(server_->requestCount(Endpoint::Weather), 0u);
    EXPECT_EQ(server_->requestCount(Endpoint::LiveTraffic), 0u);
    EXPECT_TRUE(weatherReader.metarIcao.empty());
    EXPECT_EQ(panelQnh, 0);
    EXPECT_TRUE(nothingHandedOver());
    // Nor do they report a stop, stop the next run's readers or change their lights.
    EXPECT_FALSE(readerError);
    EXPECT_FALSE(exitInProgress);
    EXPECT_FALSE(weatherReader.stopRequested);
    EXPECT_FALSE(trafficReader.stopRequested);
    EXPECT_EQ(weatherLight, 2);
    EXPECT_EQ(trafficLight, 2);
    EXPECT_EQ(liveThreadCount, 0);
}

// The machinery starts the readers with its own run's number: a restart reset that ends that run before
// they first run leaves them out of the next run, whose session they never use.
TEST_F(HostileServiceTest, ReadersStartedJustBeforeARestartResetStayOutOfTheNextRun) {
    const std::uint32_t startersRun = runGeneration;
    lf_resetRunState();
    signIn(); // the next run's session
    weatherLight = 2;
    trafficLight = 2;
    const std::size_t requests = server_->requests().size();
    for (void (*reader)(std::uint32_t) : {gf_weatherReaderThread, gf_trafficReaderThread})
        gf_startCountedThread<std::thread>(reader, startersRun).detach();
    ASSERT_TRUE(ozk::test::eventually([] { return liveThreadCount == 0; }));
    EXPECT_EQ(server_->requests().size(), requests);
    EXPECT_EQ(weatherLight, 2);
    EXPECT_EQ(trafficLight, 2);
    EXPECT_FALSE(readerError);
    EXPECT_EQ(log().find("Reader connected"), std::string::npos) << log();
}

TEST_F(HostileServiceTest, SignOutsWhileParkedQueriesRun) {
    std::atomic<bool> done{false};
    std::thread parked([&done] {
        while (!done)
            gf_refreshParkedTraffic();
    });
    // Each sign-out and sign-in meets queries in flight; the queries after a sign-out go without a session.
    bool answered = true;
    for (int round = 0; round < 5 && answered; ++round) {
        if (round > 0) signIn();
        answered =
            server_->waitForRequests(Endpoint::ParkedTraffic, server_->requestCount(Endpoint::ParkedTraffic) + 2);
        gf_rtDeauthenticate();
        answered = answered && server_->waitForRequests(Endpoint::ParkedTraffic,
                                                        server_->requestCount(Endpoint::ParkedTraffic) + 2);
    }
    done = true;
    parked.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(server_->sessionCount(), 0u);
    EXPECT_FALSE(rtAuthenticated);
    EXPECT_EQ(server_->requests().back().body.rfind("GUID=&top=", 0), 0u);
    EXPECT_NE(log().find("===> RT Parked traffic: re-authentication to RT API is needed"), std::string::npos);
}

TEST_F(HostileServiceTest, ARequestEndsWithinItsLimits) {
    struct Case {
        const char *name;
        Endpoint endpoint;
        Fault fault;
        long requestSeconds; // the limit of every request but the parked query
        void (*run)();
        const char *line;
    };
    rtReplyMaxBytes = 1 << 16;
    const std::string flood = R"({"status": 200, "data": {"4840d6": ")" + std::string(1 << 16, 'x') + R"("}})";
    // One byte every 100 ms keeps a transfer above the low-speed limit: only the whole limit ends it.
    const auto trickle = Fault::trickle(std::chrono::milliseconds(100));
    const Case cases[] = {
        {"a trickling live reply", Endpoint::LiveTraffic, trickle, 1, [] { runThread(gf_trafficReaderThread); },
         " curl traffic code_t: Timeout was reached"},
        {"a trickling weather reply", Endpoint::Weather, trickle, 1, [] { runThread(gf_weatherReaderThread); },
         " weather code_w: Timeout was reached"},
        {"a live reply too large", Endpoint::LiveTraffic, Fault::reply(flood), 600,
         [] { runThread(gf_trafficReaderThread); }, " curl traffic code_t: Failed writing received data"},
        // The engine's aircraft wait for the parked query: it ends by its own, shorter limit.
        {"a stalled parked query", Endpoint::ParkedTraffic, Fault::stall(), 600,
         [] { EXPECT_FALSE(gf_refreshParkedTraffic()); }, " curl parkedtraffic code_pt: Timeout was reached"},
    };
    rtParkedRequestSeconds = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        rtRequestSeconds = c.requestSeconds;
        server_->queueFault(c.endpoint, c.fault);
        // The reader goes on after the failed request; the next reply of the same kind ends it.
        server_->queueFault(c.endpoint, Fault::withStatus(402));
        const std::size_t mark = log().size();
        c.run();
        const std::string lines = log().substr(mark);
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    }
}

TEST_F(HostileServiceTest, ANameLookupThatNeverAnswersHoldsNoRequestPastItsLimit) {
    struct Case {
        const char *name;
        void (*run)();
        bool stop;                       // the reader is asked to stop once its lookup is held
        std::chrono::milliseconds bound; // from the start, or from the stop: the limit, libcurl's second, a margin
        const char *line;
    };
    rtRequestSeconds = 1;
    const Case cases[] = {
        {"a request with a whole limit", [] { gf_rtAuthenticate(); }, false, 1s + 1s + 2s,
         " Authentication code: Timeout was reached"},
        // The buffered query has no whole limit; its connection limit is 10 s.
        {"the buffered query of a reader asked to stop", [] { gf_trafficReaderThread(runGeneration.load()); }, true,
         1s + 2s, nullptr},
    };
    RT_API_URL.set(fmt::format("http://{}", ozk::test::unansweredHost));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trafficReader.stopRequested = false;
        const std::size_t mark = log().size();
        std::future<void> done;
        {
            const ozk::test::UnansweredLookups lookups;
            Clock::time_point from = Clock::now();
            done = std::async(std::launch::async, c.run);
            ASSERT_TRUE(lookups.waitForLookup()) << "the request never reached the name lookup";
            if (c.stop) {
                from = Clock::now();
                trafficReader.stopRequested = true;
            }
            EXPECT_EQ(done.wait_until(from + c.bound), std::future_status::ready) << "it waits for the lookup";
        }
        done.get();
        const std::string lines = log().substr(mark);
        if (c.line)
            EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find("===>"), std::string::npos) << lines;
        EXPECT_FALSE(readerError);
    }
}

TEST_F(HostileServiceTest, ABufferedReplyThatTricklesInSteadilyArrives) {
    ozk::rtstandin::Scenario scenario = ozk::rtstandin::gf_defaultScenario();
    scenario.start = 1700000000 - 300; // every snapshot finds the aircraft under way
    server_->setScenario(scenario);
    // It takes three times the whole limit of a request and longer than the stall limit, but never stalls.
    rtRequestSeconds = 1;
    rtStallSeconds = 2;
    server_->queueFault(Endpoint::BufferedTraffic, Fault::spread(3s));
    server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(402));
    runThread(gf_trafficReaderThread);
    const std::string lines = log();
    EXPECT_EQ(lines.find("buffer traffic code_t"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("buffer failed"), std::string::npos) << lines;
    EXPECT_FALSE(nothingHandedOver()) << lines;
}

TEST_F(HostileServiceTest, AStopEndsAReadersTransferMidway) {
    // A held or trickling reply would hold the reader until the whole limit of a request, 8 s, ran out, or,
    // for the buffered reply that has none, for ever.
    struct Case {
        const char *name;
        Endpoint held;
        Fault fault;
        void (*reader)(std::uint32_t);
        ozk::RtApiClient &client, &other;
    };
    const Case cases[] = {
        {"the buffered reply", Endpoint::BufferedTraffic, Fault::trickle(100ms), gf_trafficReaderThread, trafficReader,
         weatherReader},
        {"the live reply", Endpoint::LiveTraffic, Fault::stall(), gf_trafficReaderThread, trafficReader, weatherReader},
        {"the nearest station", Endpoint::NearestMetar, Fault::stall(), gf_weatherReaderThread, weatherReader,
         trafficReader},
        {"the weather", Endpoint::Weather, Fault::stall(), gf_weatherReaderThread, weatherReader, trafficReader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        server_->queueFault(c.held, c.fault);
        const std::size_t mark = log().size();
        std::future<void> done = startReader(c.reader);
        const bool transferring = server_->waitForRequests(c.held, 1);
        const Clock::time_point stop = Clock::now();
        c.client.stopRequested = true;
        const bool ended = done.wait_until(stop + 1s + 2s) == std::future_status::ready;
        server_->stop(); // ends a transfer that the stop missed
        done.get();
        ASSERT_TRUE(transferring);
        EXPECT_TRUE(ended) << "the reader waited for the reply";
        // A transfer the stop ended is no failure: nothing logged, nothing reported, no further query.
        const std::string lines = log().substr(mark);
        EXPECT_EQ(lines.find("===>"), std::string::npos) << lines;
        EXPECT_FALSE(readerError);
        EXPECT_FALSE(c.other.stopRequested);
        if (c.held == Endpoint::BufferedTraffic) {
            EXPECT_EQ(server_->requestCount(Endpoint::LiveTraffic), 0u);
            EXPECT_TRUE(nothingHandedOver());
        }
        if (c.held == Endpoint::NearestMetar) {
            EXPECT_EQ(server_->requestCount(Endpoint::Weather), 0u);
        }
    }
}

TEST_F(HostileServiceTest, AHugeWeatherReplyIsLoggedInPart) {
    const std::string metar(1 << 20, 'M');
    server_->queueFault(Endpoint::Weather, Fault::reply(R"({"status": 200, "data": {"METAR": ")" + metar + R"("}})"));
    server_->queueFault(Endpoint::Weather, Fault::withStatus(402));
    const std::size_t mark = log().size();
    runThread(gf_weatherReaderThread);
    const std::string lines = log().substr(mark);
    EXPECT_NE(lines.find(R"(===> No QNH found in {"status":200,"data":{"METAR":"MMMM)"), std::string::npos);
    EXPECT_LT(lines.size(), 8000u);
}

TEST_F(HostileServiceTest, AReplyNestedTooDeepIsRefusedAndTheReaderGoesOn) {
    const std::string nest = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        Endpoint endpoint;
        std::string reply;
        void (*run)();
        const char *line;
        Endpoint next; // its next reply ends the reader, which went on
        Fault ending;
        const char *endLine;
    };
    const Case cases[] = {
        {Endpoint::LiveTraffic, R"({"status": 200, "data": {"4840d6": )" + nest + "}}",
         [] { runThread(gf_trafficReaderThread); }, "===> traffic exception: reply nested deeper than 16 levels",
         Endpoint::LiveTraffic, Fault::withStatus(402), "===> Traffic RT API error: 402"},
        {Endpoint::BufferedTraffic, R"({"status": 200, "data": {"buffer_4": {"4840d6": )" + nest + "}}}",
         [] { runThread(gf_trafficReaderThread); }, "===> buffer traffic exception: reply nested deeper",
         Endpoint::LiveTraffic, Fault::withStatus(402), "===> Traffic RT API error: 402"},
        {Endpoint::NearestMetar, R"({"status": 200, "data": [)" + nest + "]}",
         [] { runThread(gf_weatherReaderThread); }, "===> nearestmetar exception: reply nested deeper",
         Endpoint::NearestMetar, Fault::withStatus(401), "===> re-authentication to RT API is needed"},
        {Endpoint::Weather, R"({"status": 200, "data": {"QNH": )" + nest + "}}",
         [] { runThread(gf_weatherReaderThread); }, "===> weather exception: reply nested deeper", Endpoint::Weather,
         Fault::withStatus(402), "===> Weather RT API error: 402"},
        {Endpoint::ParkedTraffic, R"({"status": 200, "data": {"4840d6": )" + nest + "}}",
         [] { EXPECT_FALSE(gf_refreshParkedTraffic()); }, "===> parkedtraffic exception: reply nested deeper",
         Endpoint::ParkedTraffic, Fault::withStatus(402), ""},
        {Endpoint::Auth, R"({"status": 200, "GUID": "x", "data": )" + nest + "}",
         [] {
             rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
             gf_rtAuthenticate();
         },
         "===> authentication exception: reply nested deeper", Endpoint::Auth, Fault::withStatus(402), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        freshRun();
        server_->queueFault(c.endpoint, Fault::reply(c.reply));
        server_->queueFault(c.next, c.ending);
        const std::size_t mark = log().size();
        c.run();
        const std::string lines = log().substr(mark, 4000);
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        EXPECT_NE(lines.find(c.endLine), std::string::npos) << lines;
    }
    // Brackets inside a text are no nesting, and an escaped quote does not end the text.
    freshRun();
    const std::string stand = R"(\"D4)" + std::string(40, '[');
    server_->queueFault(Endpoint::ParkedTraffic, Fault::reply(R"({"status": 200, "data": {"4840d6": [52.31, 4.76, ")" +
                                                              stand + R"(", "B738", "", 1700000000, ""]}})"));
    EXPECT_TRUE(gf_refreshParkedTraffic());
}

} // namespace
} // namespace rt_test

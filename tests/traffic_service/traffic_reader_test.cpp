// The traffic reader against the stand-in service: query boxes, the buffered then live hand-over with
// its due ticks, the parked-traffic query with its filters, and how each fault ends.
#include "tests/traffic_service/rt_fixture.h"

#include "core/errors.h"
#include "core/program_clock.h"
#include "liveries/dbase.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/traffic_handover.h"
#include "traffic_service/credential.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace rt_test {
namespace {

using ozk::Json;

// A live entry of an airliner near the park airport reported at the time.
Json lf_entry(const std::string &hex, double time) {
    // The time is element 10, which the time shift test overwrites by its index. It is a double,
    // so a whole second still goes out as a floating-point number. The callsign takes the first
    // three digits of the hex id, so 484101 and 484102 are both KLM484.
    return Json::array({hex,    52.35,
                        4.80,   90.0,
                        12000,  280.0,
                        "1000", "",
                        "B738", "PH-BXA",
                        time,   "AMS",
                        "LHR",  "KLM" + hex.substr(0, 3),
                        0,      0.0,
                        "",     "X_adsb_icao",
                        12000,  0,
                        300.0,  0,
                        0,      0,
                        0,      90.0,
                        0,      0,
                        "A3"});
}

Json lf_data(const std::vector<std::pair<std::string, double>> &entries) {
    Json data = Json::object();
    // The id is both the key and element 0 of its entry. An id given twice would keep its later
    // entry alone.
    for (const auto &[hex, time] : entries)
        data[hex] = lf_entry(hex, time);
    return data;
}

// Keyed by aircraft, so the result does not depend on the order of the records, and a second
// record of one aircraft would replace the first. Where that matters, a test checks the size of
// the list as well.
std::map<std::int32_t, std::int32_t> lf_dueTicks(const std::vector<ozk::TrafficRecord> &records) {
    std::map<std::int32_t, std::int32_t> ticks;
    for (const ozk::TrafficRecord &record : records)
        ticks[record.key] = record.point.dueTick;
    return ticks;
}

class TrafficReaderTest : public RtTest {
protected:
    void SetUp() override {
        RtTest::SetUp();
        signIn();
    }
    // Returns a copy made while the mutex is held, so a caller can walk through the records
    // without the lock.
    static std::vector<ozk::TrafficRecord> queue() {
        std::lock_guard lock(trafficBufferMutex);
        return trafficIntakeQueue;
    }
    static std::vector<ozk::TrafficRecord> buffer() {
        std::lock_guard lock(trafficBufferMutex);
        return trafficBuffer;
    }
};

TEST_F(TrafficReaderTest, QueryBoxFollowsTheUserAndTheRange) {
    struct Step {
        double lat, lon, range;
        bool moved; // a new box
    };
    // Each step is judged against the last box computed. From 52.0 a move of 0.0001 degree keeps
    // the box and one of 0.0002 gives a new one, so the step lies between them. The fourth row has
    // the position of the second, so the range alone causes its new box.
    const Step steps[] = {
        {0.0005, 0.01, 40, false},                            // no position yet
        {52.0, 4.5, 40, true},     {52.0001, 4.5, 40, false}, // moved less than the step
        {52.0, 4.5, 8, true},                                 // the range changed
        {52.0002, 4.5, 8, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.lat);
        setUserPosition(step.lat, step.lon);
        lateralRangeNm = step.range;
        // A copy, since the update changes liveBox in place; the reference taken after it sees the
        // new values.
        const ozk::QueryBox before = trafficReader.liveBox;
        gf_updateTrafficBox();
        const ozk::QueryBox &box = trafficReader.liveBox;
        if (!step.moved) {
            EXPECT_EQ(box.top, before.top);
            EXPECT_EQ(box.left, before.left);
            continue;
        }
        // Nautical miles become kilometres by 1.852 and degrees by 111.2 km each: 40 nm either way
        // is 148.16 / 111.2 = 1.3324 degrees from bottom to top.
        EXPECT_NEAR(box.top - box.bottom, 2 * step.range * 1.852 / 111.2, 1e-9);
        EXPECT_NEAR((box.top + box.bottom) / 2, step.lat, 1e-9);
        // The width is checked with 60 nm to a degree, where the height has 111.2 / 1.852 = 60.04.
        // On the 2.17 degrees of a 40 nm box at 52 north that difference comes to 0.0016, within
        // the 2e-3 allowed.
        EXPECT_NEAR(box.right - box.left, 2 * step.range / (60 * std::cos(step.lat * 0.017453292519943295)), 2e-3);
    }
    setUserPosition(52.0, 4.5);
    lateralRangeNm = 40;
    gf_updateTrafficBox();
    EXPECT_NEAR(trafficReader.liveBox.top - trafficReader.liveBox.bottom, 1.3323, 1e-4);
    // Without a key the box is never computed.
    hasRtCredential = false;
    setUserPosition(50.0, 4.5);
    gf_updateTrafficBox();
    // The top still belongs to the box around 52.0, about 52.67; a box around 50.0 would have its
    // top near 50.67.
    EXPECT_NEAR(trafficReader.liveBox.top, 52.0 + 40 * 1.852 / 111.2, 1e-9);
}

TEST_F(TrafficReaderTest, BufferedThenLiveReachTheEngineWithTheirDueTicks) {
    // The tick the due ticks below count from: a batch is spread around its own middle stamp at
    // 100 ticks a second.
    engineTickCount = 1000;
    {
        std::lock_guard lock(trafficBufferMutex);
        readerFlightRunning = true;
    }
    const double t = 1700000000 - 400; // the stamps lie behind the service's clock
    Json buffered = Json::object();
    buffered["status"] = 200;
    buffered["rrl"] = 1500;
    Json &data = buffered["data"];
    // buffer_2 is left out and buffer_1 is empty, yet both keep their place in time: buffer_0 is
    // still due four intervals after buffer_4.
    data["buffer_4"] = lf_data({{"4840d1", t + 100.0}, {"4840d2", t + 100.4}, {"4840d3", t + 101.37}});
    data["buffer_3"] =
        lf_data({{"4840e1", t + 200.0}, {"4840e2", t + 200.5}, {"4840e3", t + 201.0}, {"4840e4", t + 201.5}});
    data["buffer_1"] = Json::object();
    data["buffer_0"] = lf_data({{"4840f1", t + 250.0}});
    // A null and an empty array must be passed over without taking 4840f1, from the same buffer,
    // with them.
    data["buffer_0"]["4840f2"] = nullptr;
    data["buffer_0"]["4840f3"] = Json::array();
    Json live = Json::object();
    live["status"] = 200;
    live["data"] = lf_data({{"484101", t + 300.0}, {"484102", t + 300.05}});
    server_->queueFault(Endpoint::BufferedTraffic, Fault::reply(buffered.dump()));
    server_->queueFault(Endpoint::LiveTraffic, Fault::reply(live.dump()));
    // Ends the thread; without it the reader would go on asking and runThread would wait for it.
    server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(403));
    runThread(gf_trafficReaderThread);

    const auto requests = server_->requests();
    const auto first = std::find_if(requests.begin(), requests.end(),
                                    [](const auto &r) { return r.endpoint == Endpoint::BufferedTraffic; });
    ASSERT_NE(first, requests.end());
    // No position was set, so the query has the box the reader starts with. The five buffers of 6
    // s asked for here are the 600-tick steps in the due ticks below.
    EXPECT_EQ(first->body, fmt::format("GUID={}&top=52.44&bottom=52.17&left=4.54&right=4.98&querytype=locationtraffic"
                                       "&toffset=0&buffercount=5&buffertime=6",
                                       trafficReader.guid));
    // The newest buffer runs at once (median of three: its middle), the others and the live batch later.
    EXPECT_EQ(lf_dueTicks(buffer()),
              (std::map<std::int32_t, std::int32_t>{{0x4840d1, 960}, {0x4840d2, 1000}, {0x4840d3, 1090}}));
    // buffer_3 is due 600 ticks after the start with its third stamp, the upper middle of four, at
    // 1000 + 600 = 1600 and the others 50 apart. buffer_0 follows at 1000 + 4 * 600 = 3400 and the
    // live batch at 1000 + 5 * 600 = 4000. Offsets lose what is below a tenth of a second: 0.97 s
    // gave 1090 in buffer_4, and the 0.05 s between the live stamps vanishes.
    EXPECT_EQ(lf_dueTicks(queue()), (std::map<std::int32_t, std::int32_t>{{0x4840e1, 1500},
                                                                          {0x4840e2, 1550},
                                                                          {0x4840e3, 1600},
                                                                          {0x4840e4, 1650},
                                                                          {0x4840f1, 3400},
                                                                          {0x484101, 4000},
                                                                          {0x484102, 4000}}));
    // The map would hide a record queued twice; the size does not. The two positions show that the
    // batches stand in the queue in the order they are due.
    ASSERT_EQ(queue().size(), 7u);
    EXPECT_EQ(queue()[0].key, 0x4840e1);
    EXPECT_EQ(queue()[4].key, 0x4840f1);
    // Counts the two records of the live batch, not the buffered ones.
    EXPECT_EQ(trafficReader.batchCount, 2);
    EXPECT_EQ(latestTrafficEpoch, t + 300.05);
    EXPECT_EQ(trafficReader.rrlMs, 2000);
    EXPECT_TRUE(trafficReader.recordSeen);
    EXPECT_TRUE(trafficReader.seenHexIds.contains(0x4840d1));
    EXPECT_NE(log().find("===> Traffic RT API: No data for this license type"), std::string::npos);
    // The end of the traffic reader on a refused licence also stops the weather reader.
    EXPECT_TRUE(weatherReader.stopRequested);
    EXPECT_TRUE(readerError);
    EXPECT_EQ(trafficLight, 3);
    EXPECT_EQ(liveThreadCount, 0);
}

TEST_F(TrafficReaderTest, UnderATimeShiftTheClockFollowsTheSoundStampsOnly) {
    constexpr std::int32_t threeDaysMin = 3 * 24 * 60;
    struct Case {
        const char *name;
        double error; // of the last line's stamp from the service's time; NaN: given as an integer
    };
    const Case cases[] = {{"reads 0", std::numeric_limits<double>::quiet_NaN()},
                          {"the unshifted time", threeDaysMin * 60.0},
                          {"an hour ahead", 3600},
                          {"a day behind", -86400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        timeShiftActive = true;
        trafficReader.timeOffsetMin = threeDaysMin;
        latestTrafficEpoch = 0;
        // The traffic asked for is three days old: 4320 minutes, or 259200 s, before the machine's
        // time.
        const double service = static_cast<double>(gf_systemSeconds()) - threeDaysMin * 60.0;
        Json live = Json::object();
        live["status"] = 200;
        live["data"] = lf_data({{"484101", service - 10}, {"484102", service - 8.5}, {"484103", service - 9}});
        // Comes last in the reply, after three sound lines. For "the unshifted time" the error is
        // +259200 s, which puts the stamp back at the present.
        live["data"]["4841ff"] = lf_entry("4841ff", service + (std::isnan(c.error) ? 0 : c.error));
        // The right second, but as an integer: the kind of the number alone makes this stamp
        // unsound.
        if (std::isnan(c.error)) live["data"]["4841ff"][10] = static_cast<std::int64_t>(service);
        // A 406 to the buffered query does not end the reader; it goes on to the live queries.
        server_->queueFault(Endpoint::BufferedTraffic, Fault::withStatus(406));
        server_->queueFault(Endpoint::LiveTraffic, Fault::reply(live.dump()));
        server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(403));
        runThread(gf_trafficReaderThread);
        // The last sound line sets the clock, its weekday and half hour.
        const auto expected = static_cast<std::int64_t>(service - 9);
        EXPECT_EQ(gf_programClock(), expected);
        // The slot values are worked out from the program clock only on this call, so it has to
        // come before the two checks.
        gf_refreshSlotNow();
        EXPECT_EQ(slotNow.load(), gf_slotTimeAt(expected));
        EXPECT_EQ(halfHoursNow.load(), gf_halfHoursAt(expected));
    }
    // Both are globals that outlive the test; left set, they would shift the traffic of whichever
    // test runs next.
    timeShiftActive = false;
    trafficReader.timeOffsetMin = 0;
}

// The buffered and live replies of a service whose clock the PC's is off by seconds to hours, with their
// "dataepoch" or without it from the first on (each batch then judged on its own stamps): every aircraft
// the replies hold reaches the engine, as on a right clock.
TEST_F(TrafficReaderTest, EveryAircraftIsTakenOnAnyPcClock) {
    const double pcNow = static_cast<double>(gf_systemSeconds());
    const auto keysTaken = [&](double clockError, bool dataEpoch) {
        // Each run starts like a new process. The reset also empties the GUID, so signIn has to
        // follow it, and follow the restart of the server too.
        gf_resetTrafficReader();
        // The default scenario 150 s in by the service's clock: a departure taxiing, an arrival on its
        // approach, a helicopter.
        const double service = pcNow - clockError;
        restartServer([&](ozk::rtstandin::RtOptions &options) {
            options.clockOffsetSeconds = -clockError;
            options.scenario.start = service - 150;
        });
        const auto replyAt = [&](double at) {
            ozk::rtstandin::Json reply = {{"status", 200}, {"rrl", 2000}};
            if (dataEpoch) reply["dataepoch"] = static_cast<std::int64_t>(at);
            return reply;
        };
        const auto dataAt = [&](double at) { return server_->liveReply(at, 52.44, 52.17, 4.54, 4.98)["data"]; };
        ozk::rtstandin::Json buffered = replyAt(service);
        // buffer_4 is the oldest, 30 s before the service's time, and buffer_0 the youngest at 6
        // s.
        for (int k = 4; k >= 0; --k)
            buffered["data"][fmt::format("buffer_{}", k)] = dataAt(service - 6 * (k + 1));
        server_->queueFault(Endpoint::BufferedTraffic, Fault::reply(buffered.dump()));
        for (const double at : {service, service + 2}) {
            ozk::rtstandin::Json live = replyAt(at);
            live["data"] = dataAt(at);
            server_->queueFault(Endpoint::LiveTraffic, Fault::reply(live.dump()));
        }
        server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(403));
        signIn();
        // The 403 that ended the previous run left the error flag and the weather reader's stop
        // request set, so they are cleared by hand.
        readerError = false;
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        weatherReader.stopRequested = false;
        {
            std::lock_guard lock(trafficBufferMutex);
            // Aircraft left over from the run before would stand in for ones this run lost.
            trafficBuffer.clear();
            trafficIntakeQueue.clear();
            readerFlightRunning = true;
        }
        runThread(gf_trafficReaderThread);
        EXPECT_EQ(trafficReader.refusedRecords, 0);
        EXPECT_GT(trafficReader.batchCount, 0);
        std::set<std::int32_t> keys;
        // The buffer due at once goes to trafficBuffer and later batches to the intake queue, so
        // an aircraft counts as shown when either holds it.
        for (const auto &record : buffer())
            keys.insert(record.key);
        for (const auto &record : queue())
            keys.insert(record.key);
        return keys;
    };
    // The run on a right clock is the yardstick. Its size is checked first, since two empty sets
    // would also be equal.
    const std::set<std::int32_t> shown = keysTaken(0, true);
    EXPECT_EQ(shown.size(), 3u);
    for (const bool dataEpoch : {true, false}) {
        for (const double error : {-3600.0, -120.0, -30.0, -10.0, -6.0, -2.0, 0.0, 30.0, 120.0, 700.0, 3600.0}) {
            SCOPED_TRACE(::testing::Message() << error << (dataEpoch ? " s, dataepoch" : " s, no dataepoch"));
            EXPECT_EQ(keysTaken(error, dataEpoch), shown);
        }
    }
}

// Every record of a reply refused: the engine has nothing, and the light does not say it receives.
TEST_F(TrafficReaderTest, ARefusedReplyLeavesTheLightWaiting) {
    const double now = static_cast<double>(gf_systemSeconds());
    Json live = Json::object();
    live["status"] = 200;
    live["dataepoch"] = static_cast<std::int64_t>(now);
    // A day ahead of the reply's own "dataepoch", so both records are refused although the reply
    // itself is sound.
    live["data"] = lf_data({{"484101", now + 86400}, {"484102", now + 86400.5}});
    server_->queueFault(Endpoint::BufferedTraffic, Fault::withStatus(406));
    server_->queueFault(Endpoint::LiveTraffic, Fault::reply(live.dump()));
    server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(403));
    runThread(gf_trafficReaderThread);
    EXPECT_TRUE(queue().empty());
    // Refused records do not count as a batch; they show up in refusedRecords alone.
    EXPECT_EQ(trafficReader.batchCount, 0);
    EXPECT_EQ(trafficReader.refusedRecords, 2);
    // The lights as the reader threads of a new process turn them on, before any data came.
    const ozk::TrafficReader freshTraffic;
    const ozk::WeatherReader freshWeather;
    // Taken from newly built readers rather than written out, so the check follows whatever state
    // those start with.
    trafficReader.receiving = freshTraffic.receiving;
    weatherReader.receiving = freshWeather.receiving;
    weatherReader.weatherOk = false;
    trafficLight = 1;
    weatherLight = 1;
    rtAuthenticated = true;
    gf_updateReaderLights();
    // Signed in but without data, both lights have to read 2.
    EXPECT_EQ(trafficLight, 2);
    EXPECT_EQ(weatherLight, 2);
}

TEST_F(TrafficReaderTest, ScenarioTrafficInTheBoxPassesTheFilters) {
    const double t = 1700000000;
    // Three aircraft are to come through: an airliner in flight, one standing and a helicopter.
    // The glider (B1) and the ground vehicle (C1) fall to the filters, and 3c6444 at 55.0 north
    // lies above the box's top of 52.44. Doubled braces are fmt's way of writing one; the single
    // pair takes the start time, 100 s back, which puts the query well inside the tracks of 1000
    // s.
    server_->setScenario(ozk::rtstandin::gf_parseScenario(fmt::format(R"({{
        "start": {}, "aircraft": [
        {{"hex": "484506", "callsign": "KLM1023", "type": "B738", "registration": "PH-BXE",
          "track": [[0, 52.35, 4.80, 5000, 250, 90, 0], [1000, 52.35, 4.90, 5000, 250, 90, 0]]}},
        {{"hex": "4845a1", "callsign": "KLM1342", "type": "E190", "registration": "PH-EZA",
          "track": [[0, 52.3110, 4.7650, -11, 0, 240, 0], [1000, 52.3110, 4.7650, -11, 0, 240, 0]]}},
        {{"hex": "4851c2", "callsign": "PHULP", "type": "EC35", "category": "A7",
          "track": [[0, 52.30, 4.70, 1200, 110, 0, 0], [1000, 52.35, 4.70, 1200, 110, 0, 0]]}},
        {{"hex": "485f01", "callsign": "PH1234", "type": "GLID", "category": "B1",
          "track": [[0, 52.28, 4.82, 2000, 50, 45, 0], [1000, 52.30, 4.84, 1900, 50, 45, 0]]}},
        {{"hex": "48ff01", "callsign": "FOLLOWME", "type": "GRND", "category": "C1",
          "track": [[0, 52.309, 4.760, -11, 20, 90, 0], [1000, 52.309, 4.780, -11, 20, 90, 0]]}},
        {{"hex": "3c6444", "callsign": "DLH4CK", "type": "A321",
          "track": [[0, 55.0, 4.80, 35000, 450, 270, 0], [1000, 55.0, 3.80, 35000, 450, 270, 0]]}}]}})",
                                                                      t - 100)));
    {
        std::lock_guard lock(trafficBufferMutex);
        readerFlightRunning = true;
    }
    // The last argument lets one live query through before the fault; the second one meets the
    // 500, which ends the thread.
    server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(500), 1);
    // The buffered query and the live query before the fault answer from the scenario.
    Json none;
    runThread(gf_trafficReaderThread);
    std::set<std::int32_t> keys;
    for (const auto &record : buffer())
        keys.insert(record.key);
    for (const auto &record : queue())
        keys.insert(record.key);
    EXPECT_EQ(keys, (std::set<std::int32_t>{0x484506, 0x4845a1, 0x4851c2}));
    for (const auto &record : buffer()) {
        if (record.key == 0x4845a1) {
            EXPECT_FALSE(record.point.airborne);
            // Standing at 0 kt there is no movement to take a direction from, so the reported 240
            // degrees has to count as a heading.
            EXPECT_TRUE(record.point.headingUsable);
        }
    }
    EXPECT_NE(log().find("===> Traffic RT API error: 500"), std::string::npos);
}

TEST_F(TrafficReaderTest, LiveFaultsEndAsTheyShould) {
    struct Case {
        const char *name;
        std::vector<std::pair<Endpoint, Fault>> faults; // live faults end with the last one
        const char *logged;
        const char *endLine; // empty: a stop request, nothing reported
        bool restart;
    };
    const auto live = Endpoint::LiveTraffic;
    const auto buffered = Endpoint::BufferedTraffic;
    // Statuses such as 400, 401, 402 and 500 on a live query end the thread, and so does a reply
    // without a status, which is logged as 100. An empty reply, malformed JSON, a 406 or wrong
    // element types are only logged and asked again, so those cases need a second live fault to
    // end. A failed buffered query does not keep the reader from the live ones.
    const Case cases[] = {
        {"an empty reply",
         {{live, Fault::empty()}, {live, Fault::withStatus(500)}},
         "===> traffic receive: empty content",
         "===> Traffic RT API error: 500",
         false},
        {"malformed JSON",
         {{live, Fault::malformed()}, {live, Fault::withStatus(500)}},
         "===> traffic exception: ",
         "===> Traffic RT API error: 500",
         false},
        {"406 is asked again",
         {{live, Fault::withStatus(406)}, {live, Fault::withStatus(400)}},
         "===> curl traffic msg stand-in status 406",
         "===> Traffic RT API: parameter fault",
         false},
        {"no status", {{live, Fault::reply(R"({"data": {}})")}}, "", "===> Traffic RT API error: 100", false},
        {"401",
         {{live, Fault::withStatus(401)}},
         "",
         "===> re-authentication to RT API is needed, restart VLMR_P3D",
         true},
        {"a failed buffered query",
         {{buffered, Fault::withStatus(500)}, {live, Fault::withStatus(402)}},
         "===> buffer failed 500",
         "===> Traffic RT API error: 402",
         false},
        {"buffered 406",
         {{buffered, Fault::withStatus(406)}, {live, Fault::withStatus(402)}},
         "===>  buffer traffic msg stand-in status 406",
         "===> Traffic RT API error: 402",
         false},
        {"a buffered empty reply",
         {{buffered, Fault::empty()}, {live, Fault::withStatus(402)}},
         "===> buffer traffic: empty content",
         "===> buffer failed 0",
         false},
        {"wrong element types",
         {{live, Fault::wrongTypes()}, {live, Fault::withStatus(402)}},
         "exception in processLine: traffic entry is not an array",
         "===> Traffic RT API error: 402",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the reader's globals, so each needs a fresh start: an error flag left by
        // one would pass for the result of the next.
        freshRun();
        for (const auto &[endpoint, fault] : c.faults)
            server_->queueFault(endpoint, fault);
        // The log grows over all cases; only what is written after this mark belongs to this one.
        const std::size_t mark = log().size();
        runThread(gf_trafficReaderThread);
        const std::string lines = log().substr(mark);
        if (*c.logged) {
            EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        }
        EXPECT_NE(lines.find(c.endLine), std::string::npos) << lines;
        // A 401 asks for a restart of the program instead of reporting an error, so exactly one of
        // the two is set in each case.
        EXPECT_EQ(readerError, !c.restart);
        EXPECT_EQ(exitReason == ExitReason::RESTART, c.restart);
        EXPECT_TRUE(weatherReader.stopRequested);
    }
}

TEST_F(TrafficReaderTest, AnEmptyLiveReplyHandsOverAnEmptyBatch) {
    // A count left by an earlier batch: the 0 below shows that the empty reply was handed over as
    // a batch and not skipped.
    trafficReader.batchCount = 7;
    server_->queueFault(Endpoint::LiveTraffic, Fault::reply(R"({"status": 200, "data": {}})"));
    server_->queueFault(Endpoint::LiveTraffic, Fault::withStatus(403));
    runThread(gf_trafficReaderThread);
    EXPECT_EQ(trafficReader.batchCount, 0);
    EXPECT_EQ(latestTrafficEpoch, 0);
    EXPECT_TRUE(queue().empty());
}

TEST_F(TrafficReaderTest, AStopRequestEndsTheThreadWithoutAReport) {
    // Set before the thread starts, so it ends without a live query. Unlike an end by status, it
    // raises no error and leaves the weather reader running.
    trafficReader.stopRequested = true;
    runThread(gf_trafficReaderThread);
    EXPECT_FALSE(readerError);
    EXPECT_FALSE(weatherReader.stopRequested);
    EXPECT_EQ(log().find("buffer failed"), std::string::npos);
    EXPECT_EQ(server_->requestCount(Endpoint::LiveTraffic), 0u);
}

class ParkedTrafficTest : public TrafficReaderTest {
protected:
    void SetUp() override {
        TrafficReaderTest::SetUp();
        // The parked query drops types it does not know, so these lists decide which aircraft of a
        // reply can be kept. They are globals, hence the clearing in TearDown.
        knownTypes = {"B744", "B738"};
        heavyTypes = {"B744"};
        largeTypes = {"B738"};
    }
    void TearDown() override {
        knownTypes.clear();
        heavyTypes.clear();
        largeTypes.clear();
        TrafficReaderTest::TearDown();
    }
    // A parked reply: hex id, stand, callsign, minutes before now (22:13:20 UTC, half hour 44).
    static std::string reply(const std::vector<std::tuple<std::string, std::string, std::string, int>> &rows) {
        Json data = Json::object();
        // Seven elements, with the time at index 5 and the callsign at 6. The parked time is an
        // integer, where a live entry has a floating-point stamp.
        for (const auto &[hex, stand, callsign, minutes] : rows)
            data[hex] = Json::array({52.31, 4.76, stand, "B738", "", 1700000000 - minutes * 60, callsign});
        Json root = Json::object();
        root["status"] = 200;
        root["data"] = data;
        return root.dump();
    }
    // Writes each record as hex id and age in half hours, in the order of parkedRecords, so one
    // comparison covers the choice, the age and the sorting.
    static std::vector<std::string> hexes() {
        std::vector<std::string> list;
        for (const auto &record : trafficReader.parkedRecords)
            list.push_back(fmt::format("{:x}/{}", record.key, record.slot));
        return list;
    }
};

TEST_F(ParkedTrafficTest, AgesAndDuplicateFilters) {
    struct Case {
        const char *name;
        std::string reply;
        bool parkedOnly;
        std::vector<std::string> kept; // hex/age, youngest first
    };
    // Of two aircraft on one stand, or two with one callsign, the younger stays; empty callsigns
    // do not count as equal. Ages are differences of half-hour marks: 90 minutes before 22:13 is
    // 20:43, mark 41, and 44 - 41 = 3. For 23 hours it is 23:13 of the day before, mark 46, and 44
    // + 48 - 46 = 46.
    const Case cases[] = {
        {"one stand, ages 3 and 1", reply({{"4840a1", "D4", "", 90}, {"4840a2", "D4", "", 30}}), false, {"4840a2/1"}},
        {"one callsign on two stands",
         reply({{"4840a1", "D4", "KLM1", 30}, {"4840a2", "D6", "KLM1", 90}}),
         false,
         {"4840a1/1"}},
        {"no callsigns on two stands",
         reply({{"4840a1", "D4", "", 90}, {"4840a2", "D6", "", 30}}),
         false,
         {"4840a2/1", "4840a1/3"}},
        {"older than MAX_FIT", reply({{"4840a1", "D4", "", 10}, {"4840a2", "D6", "", 23 * 60}}), false, {"4840a1/0"}},
        {"older than MAX_FIT, parked traffic only",
         reply({{"4840a1", "D4", "", 10}, {"4840a2", "D6", "", 23 * 60}}),
         true,
         {"4840a1/0", "4840a2/46"}},
    };
    // Puts the aircraft of 23 hours over the limit and leaves those of 90 minutes under it. With
    // parked traffic only, the limit does not apply.
    MAX_FIT.set(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RT_PARKTRAFFIC_ONLY.set(c.parkedOnly);
        server_->queueFault(Endpoint::ParkedTraffic, Fault::reply(c.reply));
        EXPECT_TRUE(gf_refreshParkedTraffic());
        EXPECT_EQ(hexes(), c.kept);
    }
    const std::string body = server_->requests().back().body;
    EXPECT_EQ(body, fmt::format("GUID={}&top=52.36&bottom=52.26&left=4.68&right=4.85&querytype=parkedtraffic&toffset=0",
                                trafficReader.guid));
    // The box reaches 3 nm either way from the centre at 52.3086: 3 * 1.852 / 111.2 = 0.04996
    // degrees. Top and bottom, 52.3586 and 52.2586, round to the 52.36 and 52.26 of the query.
    EXPECT_NEAR(trafficReader.parkedBox.top, 52.3086 + 0.04996402877697842, 1e-12);
}

TEST_F(ParkedTrafficTest, TheStandInsParkedAircraftAndTheFailures) {
    EXPECT_TRUE(gf_refreshParkedTraffic()); // the default scenario: B747 renamed, B772 and A332 unknown here
    // Fatal, because the next lines read the first record.
    ASSERT_EQ(hexes().size(), 2u);
    EXPECT_EQ(trafficReader.parkedRecords[0].identity.type, "B744");
    EXPECT_EQ(trafficReader.parkedRecords[0].standId, "D4");

    struct Case {
        Fault fault;
        std::int32_t thrown; // 0: none
        const char *logged;
    };
    // Only 400 and 403 leave the call as an exception; the others are logged and return false. A
    // reply without a status counts as 100, as it does for live traffic.
    const Case cases[] = {
        {Fault::withStatus(400), 400, ""},
        {Fault::withStatus(403), 403, ""},
        {Fault::withStatus(401), 0, "===> RT Parked traffic: re-authentication to RT API is needed VLMR_P3D"},
        {Fault::withStatus(500), 0, "===> RT parkedtraffic error status: 500"},
        {Fault::reply("{}"), 0, "===> RT parkedtraffic error status: 100"},
        {Fault::malformed(), 0, "===> parkedtraffic exception: "},
        {Fault::empty(), 0, "===> parkedtraffic exception: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        server_->queueFault(Endpoint::ParkedTraffic, c.fault);
        const std::size_t mark = log().size();
        try {
            // When the call throws, the next line is skipped and the catch judges the code; when
            // it returns, the next line fails the cases that should have thrown.
            EXPECT_FALSE(gf_refreshParkedTraffic());
            EXPECT_EQ(c.thrown, 0);
        } catch (const ozk::SysErrorException &error) {
            // "sys error 400:" is 14 characters long, so the comparison takes in the code and its
            // colon and leaves out the text that follows.
            EXPECT_EQ(std::string(error.what()).substr(0, 14), fmt::format("sys error {}:", c.thrown));
        }
        // A failed query must not leave the records of an earlier answer; the first case finds the
        // two of the default scenario there.
        EXPECT_TRUE(trafficReader.parkedRecords.empty());
        if (*c.logged) {
            EXPECT_NE(log().substr(mark).find(c.logged), std::string::npos) << log().substr(mark);
        }
    }
    // The wrong element types drop their entries alone, the answer stands.
    server_->queueFault(Endpoint::ParkedTraffic, Fault::wrongTypes());
    EXPECT_TRUE(gf_refreshParkedTraffic());
    EXPECT_TRUE(trafficReader.parkedRecords.empty());
    EXPECT_NE(log().find("exception in processLine: parked time is no number"), std::string::npos);

    // With no server the transfer itself fails: the curl line is logged, the status reads 0, and
    // the call returns false without throwing.
    server_->stop();
    EXPECT_FALSE(gf_refreshParkedTraffic());
    EXPECT_NE(log().find("curl parkedtraffic code_pt: "), std::string::npos);
    EXPECT_NE(log().find("===> RT parkedtraffic error status: 0"), std::string::npos);
}

TEST_F(TrafficReaderTest, ResetForARestart) {
    // Gives the members values other than those a reset leaves, so that each check below can tell
    // a reset member from an untouched one.
    latestTrafficEpoch = 5;
    trafficReader.seenCallsigns = {"A"};
    trafficReader.seenHexIds = {70000};
    trafficReader.recordSeen = true;
    trafficReader.liveRecord.identity.callsign = "X";
    trafficReader.batchCount = 3;
    parkAirportAltitude = 12;
    trafficReader.qnh = 1020;
    trafficReader.lastRange = 10;
    trafficReader.liveBox = {1, 2, 3, 4};
    trafficReader.blockNoticeArmed = false;
    trafficReader.timeOffsetMin = 60;
    trafficReader.rrlMs = 1234;
    gf_resetTrafficReader();
    EXPECT_EQ(latestTrafficEpoch, 0);
    EXPECT_TRUE(trafficReader.seenCallsigns.empty());
    // The set does not end up empty: a reset leaves one entry in it.
    EXPECT_EQ(trafficReader.seenHexIds.size(), 1u);
    EXPECT_FALSE(trafficReader.recordSeen);
    EXPECT_EQ(trafficReader.liveRecord.identity.callsign, "");
    EXPECT_EQ(trafficReader.batchCount, 0);
    EXPECT_FALSE(parkAirportAltitude);
    EXPECT_EQ(trafficReader.qnh, 1013);
    EXPECT_EQ(trafficReader.lastRange, -1);
    // Back to the box the reader starts with, the same top as in the first buffered query of a run
    // without a position.
    EXPECT_EQ(trafficReader.liveBox.top, 52.44);
    EXPECT_TRUE(trafficReader.blockNoticeArmed);
    EXPECT_TRUE(trafficReader.receiving);
    EXPECT_TRUE(trafficReader.guid.empty());
    EXPECT_EQ(trafficReader.timeOffsetMin, 0);
    // The one value set above that the reset leaves alone.
    EXPECT_EQ(trafficReader.rrlMs, 1234);
}

} // namespace
} // namespace rt_test

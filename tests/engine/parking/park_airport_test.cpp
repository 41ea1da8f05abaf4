/*
 * Checks the life of the park airport: how it is chosen from the user's position, when its parking
 * file is loaded, when it is left and what its learned file keeps between visits.
 * gf_manageParkAirport is one run of the choice; tests that need a given airport skip it and call
 * lf_setParkAirport, then lf_startParkAirport or lf_loadParkAirport. Starting fills stands and
 * staticCandidates, learning adds entries to the stands, and lf_leaveParkAirport saves the learned
 * file and empties the stands. All of this is global state, so resetCycle runs around each test
 * and between the cases of several.
 */
#include "airports/park_airports.h"
#include "airports/park_data.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/lateral_range.h"
#include "core/program_clock.h"
#include "engine/parking/adjustments.h"
#include "engine/parking/park_airport.h"
#include "platform/clock.h"
#include "run_state/status_line.h"
#include "tests/engine/parking/statics_fixture.h"
#include "tests/support/parking_builder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace ozk::test {
namespace {

// The test airports lie due north of this position on the same meridian, so their distance depends
// on the latitude alone.
constexpr double userLat = 50.0;
constexpr double userLon = 8.0;

// The farthest latitude north of the user whose gf_distanceNm is still at most the distance: the boundary
// that an inclusive limit must keep.
double latitudeAtBoundary(double nm) {
    // The bisection keeps lo within the distance and hi beyond it: lo starts at the user, hi at
    // about twice the distance. It ends when no double lies between the two, after about 45
    // halvings for 5 nm; the 200 is just an upper bound.
    const auto distance = [](double lat) { return gf_distanceNm({userLat, userLon}, {lat, userLon}); };
    double lo = userLat;
    double hi = userLat + 2 * nm / 60.0;
    for (int i = 0; i < 200 && std::nextafter(lo, 90.0) < hi; ++i) {
        const double mid = (lo + hi) / 2;
        (distance(mid) <= nm ? lo : hi) = mid;
    }
    // The next double north of this one is already too far. GroundChoice uses the two as its cases
    // at 5 nm and just beyond.
    return lo;
}

// Counts 60 nm to a degree, which is close enough where a case is well clear of a limit. For the
// limit itself latitudeAtBoundary asks gf_distanceNm.
Airport airportAt(const std::string &code, double northNm) {
    return {code, "", userLat + northNm / 60.0, userLon, 300};
}

std::string statusMessage() {
    // The lock is released after the return value has been built, so the message is copied while
    // the mutex is held.
    std::lock_guard lock(gui.statusMutex);
    return gui.message;
}

class ParkAirportCycle : public StaticsTest {
protected:
    ParkAirportCycle() {
        for (const auto &folder : {learnedStockFolder, learnedOrbxFolder, learnedThirdpartyFolder})
            fs::create_directories(folder);
        // Reset before a test as well as after it, so that a park airport or parameter left by a
        // test of another class does not count.
        resetCycle();
    }
    ~ParkAirportCycle() override { resetCycle(); }

    static void resetCycle() {
        if (!parkAirport.code.empty()) lf_resetParkAirport();
        {
            std::lock_guard lock(parkAirportsMutex);
            parkAirports.clear();
            parkAirportsSortedAt = {};
        }
        parkAirportLoadPending = false;
        trafficReader.recordSeen = false;
        userOnGroundKnown = false;
        gui.userStand.set("");
        for (IntParam *p : std::initializer_list<IntParam *>{&AIRPORT_RANGE, &AIRPORT_HEIGHT, &MAX_LIVE})
            p->set(p->defaultValue);
        // Kept in step with MAX_LIVE, so that a test begins with the parameter at the user's own
        // maximum.
        userMaxLive = MAX_LIVE.defaultValue;
        RT_API_URL.set("http://127.0.0.1:9"); // the parked-traffic query fails at once
        gf_clearStatusLine();
    }

    // Sets the same position at each call; the tests vary the distance by moving the airports.
    static void userAt(bool onGround, double altitudeAglFt = 0) {
        userOnGround = onGround;
        std::lock_guard lock(userAcMutex);
        userAcSnapshot.latitude = userLat;
        userAcSnapshot.longitude = userLon;
        userAcSnapshot.altitudeAgl = altitudeAglFt;
    }

    // A stock parking file of n stands 60 m apart, the first at the position.
    static void writeParking(const Airport &airport, int n = 3, int qfReal = 60, double firstLat = NAN) {
        std::vector<ParkingStand> rows;
        // NAN means that no latitude was given, since a plain number could be a real one. A given
        // latitude moves the stands but not the airport's own position. The step of 60 m is about
        // 0.00054 degrees.
        const double lat0 = std::isnan(firstLat) ? airport.lat : firstLat;
        for (int i = 0; i < n; ++i)
            rows.push_back(ParkingStand{.id = "G" + std::to_string(i + 1),
                                        .lat = lat0 + i * 60.0 / 111132.95,
                                        .lon = airport.lon,
                                        .headingDeg = 90,
                                        .radiusM = 30,
                                        .opts = {}});
        writeParkingFile(archiveStockFolder / (airport.code + ".xml"),
                         {archiveParameters(airport.code + " field", "stock", 300, n, qfReal, 20), rows});
    }

    // Adds to the list without clearing it, so a case that needs its own list calls resetCycle
    // first.
    static void listAirports(std::initializer_list<Airport> list) {
        std::lock_guard lock(parkAirportsMutex);
        for (const Airport &a : list)
            parkAirports.push_back({a.code, "", {a.lat, a.lon}, 0});
    }
};

// On the ground the nearest airport alone decides: if it has no file, none is taken, even with
// BBBB and its file at 4 nm. The limit of 5 nm is inclusive, which the two neighbouring latitudes
// pin down to the last digit.
TEST_F(ParkAirportCycle, GroundChoice) {
    struct Case {
        const char *what;
        std::vector<std::pair<Airport, bool>> airports; // with a parking file
        std::string parkAirportCode;
        std::string message;
    };
    const Case cases[] = {
        {"the nearer one without a file is passed over",
         {{airportAt("AAAA", 4.9), false}, {airportAt("BBBB", 3), true}},
         "BBBB",
         ""},
        {"the nearest has no file: no other is tried",
         {{airportAt("AAAA", 3), false}, {airportAt("BBBB", 4), true}},
         "",
         "User aircraft on the ground at AAAA, no airport file found"},
        {"at 5 nm", {{{"BBBB", "", latitudeAtBoundary(5.0), userLon, 300}, true}}, "BBBB", ""},
        {"just beyond 5 nm",
         {{{"BBBB", "", std::nextafter(latitudeAtBoundary(5.0), 90.0), userLon, 300}, true}},
         "",
         "User aircraft on the ground, no airport in sight"},
        {"beyond 5 nm", {{airportAt("BBBB", 5.1), true}}, "", "User aircraft on the ground, no airport in sight"},
    };
    userAt(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetCycle();
        // The archive starts empty, so an airport has a file only where its case writes one.
        fs::remove_all(archiveStockFolder);
        airportList.clear();
        for (const auto &[airport, withFile] : c.airports) {
            airportList.push_back(airport);
            if (withFile) writeParking(airport);
        }
        gf_manageParkAirport(false);
        EXPECT_EQ(parkAirport.code, c.parkAirportCode);
        EXPECT_EQ(staticParkingActive.load(), !c.parkAirportCode.empty()) << "without the service it loads at once";
        EXPECT_EQ(statusMessage(), c.message);
    }
}

// With the argument true, as at start-up, one run chooses and loads. Otherwise the first run
// chooses the airport, turns recordSeen on and leaves the load pending, and the second run loads
// it.
TEST_F(ParkAirportCycle, WithTheServiceTheLoadWaitsForTheNextRunExceptAtStartUp) {
    hasRtCredential = true;
    const Airport b = airportAt("BBBB", 1);
    airportList = {b};
    userAt(true);
    // The user stands on G1 (a position of its own: the nearest-stand lookup keeps the last one's name).
    {
        std::lock_guard lock(userAcMutex);
        // 0.0001 degrees is about 11 m. The parking file below gets the same latitude for G1, so
        // the stand lies under the user while the airport itself stays 1 nm away.
        userAcSnapshot.latitude = userLat + 0.0001;
    }
    writeParking(b, 3, 60, userLat + 0.0001);
    userOnGroundKnown = true;
    gf_manageParkAirport(true);
    EXPECT_EQ(parkAirport.code, "BBBB");
    EXPECT_TRUE(staticParkingActive.load());
    {
        // The stand under the user becomes the reserved one in three places that have to agree:
        // the airport's entry in parkAirports, the file on disk and userReservedStand.
        std::lock_guard lock(parkAirportsMutex);
        ASSERT_FALSE(parkAirports.empty());
        EXPECT_EQ(parkAirports.front().icao, "BBBB");
        EXPECT_EQ(parkAirports.front().reservedStand, "G1");
    }
    EXPECT_NE(readFileText(parkAirportsPath).find("BBBB,G1"), std::string::npos);
    EXPECT_EQ(userReservedStand.get(), "G1");

    // Back to no airport, so that the same choice can be seen in an ordinary run.
    lf_resetParkAirport();
    gf_manageParkAirport(false);
    EXPECT_EQ(parkAirport.code, "BBBB");
    EXPECT_TRUE(parkAirportLoadPending);
    EXPECT_FALSE(staticParkingActive.load());
    EXPECT_TRUE(guiBusy.load());
    EXPECT_TRUE(trafficReader.recordSeen.load());
    gf_manageParkAirport(false);
    EXPECT_FALSE(parkAirportLoadPending);
    EXPECT_TRUE(staticParkingActive.load());
    EXPECT_EQ(stands.size(), 3u);
}

// 19 nm is within the default range in both cases, so the height above ground decides: 18500 ft is
// too high, 17000 ft is not.
TEST_F(ParkAirportCycle, AirborneChoiceWithinRangeAndHeight) {
    hasRtCredential = true;
    const Airport b = airportAt("BBBB", 19);
    airportList = {b};
    writeParking(b);
    listAirports({b});
    struct Case {
        double altitudeAglFt;
        std::string parkAirportCode;
        std::string message;
    };
    const Case cases[] = {{18500, "", ""}, {17000, "BBBB", "BBBB in sight at 19.0 nm"}};
    for (const Case &c : cases) {
        resetCycle();
        // resetCycle has just emptied the list, so it is filled again for this case.
        listAirports({b});
        userAt(false, c.altitudeAglFt);
        gf_manageParkAirport(true);
        EXPECT_EQ(parkAirport.code, c.parkAirportCode) << c.altitudeAglFt;
        EXPECT_EQ(parkAirportLoadPending, !c.parkAirportCode.empty()) << "loaded at the next run, even at start-up";
        if (!c.message.empty()) {
            EXPECT_NE(logFileText().find(c.message), std::string::npos);
        }
    }
    // Carries out the load left pending by the last case, so the case that chooses BBBB has to
    // stay last.
    gf_manageParkAirport(false);
    EXPECT_TRUE(staticParkingActive.load());
}

// In the air the airport is left when it is out of range or when another listed airport is just as
// near: 10 nm against 10 is enough, against 12 it is not. On the ground it stays, even 50 nm away
// with another at 1 nm.
TEST_F(ParkAirportCycle, InSightRule) {
    struct Case {
        const char *what;
        bool onGround;
        double parkNm;
        double otherNm; // 0: no other list airport
        bool left;
        std::string line;
    };
    const Case cases[] = {
        {"out of range", false, 21, 0, true, "AAAA is out of sight (21.0 nm), parked aircraft will be removed"},
        {"another as near", false, 10, 10, true,
         "BBBB is in sight (10.0 nm), parked aircraft at AAAA will be removed first"},
        {"another farther", false, 10, 12, false, ""},
        {"on the ground nothing is left", true, 50, 1, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetCycle();
        const Airport a = airportAt("AAAA", c.parkNm);
        // With otherNm 0, BBBB gets the user's own position and is still in airportList. It stays
        // out of the comparison because it is not put into parkAirports.
        const Airport b = airportAt("BBBB", c.otherNm);
        airportList = {a, b};
        writeParking(a);
        // Set and started directly, as the choice would not take an airport at 21 nm, or at 50 nm
        // on the ground.
        ASSERT_TRUE(lf_setParkAirport("AAAA"));
        lf_startParkAirport(true);
        ASSERT_TRUE(staticParkingActive.load());
        if (c.otherNm > 0)
            listAirports({a, b});
        else
            listAirports({a});
        userAt(c.onGround, 3000);
        gf_manageParkAirport(false);
        // A run that leaves an airport does not take the next one: the code is empty afterwards,
        // even with BBBB in sight.
        EXPECT_EQ(parkAirport.code.empty(), c.left);
        EXPECT_EQ(staticParkingActive.load(), !c.left);
        if (!c.line.empty()) {
            EXPECT_NE(logFileText().find(c.line), std::string::npos);
        }
    }
}

// Soft learning is ruled out when qfReal is at least 45 and there are at least 20 stands; the
// first two cases each miss one of these limits by one. LEARN_SOFT is then switched off, and
// parkingParamsChanged is set only if it was on before.
TEST_F(ParkAirportCycle, SoftLearningRule) {
    struct Case {
        int qfReal;
        int standCount;
        bool learnSoftBefore;
        bool allowed;
        bool learnSoftAfter;
        bool paramsChanged;
    };
    const Case cases[] = {{44, 20, true, true, true, false},
                          {45, 19, true, true, true, false},
                          {-1, 25, false, true, false, false},
                          {45, 20, true, false, false, true},
                          {45, 20, false, false, false, false}};
    const Airport a = airportAt("AAAA", 1);
    airportList = {a};
    for (const Case &c : cases) {
        resetCycle();
        // A learned file saved by the case before would bring its own quality factor.
        for (const auto &folder : {learnedStockFolder, learnedOrbxFolder, learnedThirdpartyFolder}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        writeParking(a, c.standCount, c.qfReal);
        LEARN_SOFT.set(c.learnSoftBefore);
        // Starts as the opposite of the expected value, so a load that does not set it fails the
        // test.
        softLearningAllowed = !c.allowed;
        ASSERT_TRUE(lf_setParkAirport("AAAA"));
        // An empty text means that the load succeeded.
        ASSERT_EQ(lf_loadParkAirport(), "");
        EXPECT_EQ(softLearningAllowed, c.allowed) << c.qfReal << " " << c.standCount;
        EXPECT_EQ(LEARN_SOFT.get(), c.learnSoftAfter);
        EXPECT_EQ(parkingParamsChanged.load(), c.paramsChanged);
    }
}

// A learned file that switches AUTO_RANGE on: once the load is done the range follows the user's situation
// (on the ground: 8 nm), and the file's range is kept as the user's.
TEST_F(ParkAirportCycle, ALearnedAutoRangeFollowsTheUser) {
    const Airport a = airportAt("AAAA", 1);
    airportList = {a};
    writeParking(a);
    writeParkingFile(learnedStockFolder / "AAAA.xml",
                     {{{"airport_name", "AAAA field"}, {"LATERAL_RANGE", "60"}, {"AUTO_RANGE", "true"}}, {}});
    userAt(true);
    ASSERT_TRUE(lf_setParkAirport("AAAA"));
    ASSERT_EQ(lf_loadParkAirport(), "");
    // The order within the load matters: the 60 from the file has to be saved before the automatic
    // 8 nm replaces it in LATERAL_RANGE, or the user's range would be lost.
    EXPECT_EQ(savedLateralRange.load(), 60);
    EXPECT_EQ(LATERAL_RANGE.get(), 8);
    // resetCycle does not put these back itself, so they would stay changed for the tests that
    // follow.
    userOnGround = false;
    savedLateralRange = LATERAL_RANGE.defaultValue;
    gf_setLateralRange(LATERAL_RANGE.defaultValue);
    AUTO_RANGE.set(AUTO_RANGE.defaultValue);
}

// What happens to a live aircraft depends on how far its creation has come. EZY1 is dropped
// together with its request, EZY2 has to be removed from the simulator, and EZY3, whose request is
// out of the queue, is marked to be cancelled. EZY4 is taxiing, so it stays and merely loses its
// stand.
TEST_F(ParkAirportCycle, LeavingTakesEveryParkedAircraftAlong) {
    const Airport a = airportAt("AAAA", 1);
    airportList = {a};
    writeParking(a, 4);
    ASSERT_TRUE(lf_setParkAirport("AAAA"));
    lf_startParkAirport(true);
    staticOn(stands[0], "BAW1*");
    staticCandidates.push_back({});
    const auto live = [](const std::string &callsign, std::int32_t key, LifecycleState state, FlightPhase phase,
                         std::int32_t standId) {
        // An aircraft in the simulator gets an object id, 602 for EZY2; one not created yet has 0.
        LiveAircraft l = liveOf(callsign, key, state, state == LifecycleState::InSim ? 600 + key % 100 : 0);
        l.phase = phase;
        l.standId = standId;
        l.standLat = 50.1;
        liveAircraft.push_back(l);
    };
    live("EZY1", 40001, LifecycleState::CreationQueued, FlightPhase::Parked, 2); // request still queued
    live("EZY2", 40002, LifecycleState::InSim, FlightPhase::Parked, 3);
    live("EZY3", 40003, LifecycleState::CreationQueued, FlightPhase::Parked, 4); // request handed on
    live("EZY4", 40004, LifecycleState::InSim, FlightPhase::Taxi, 1);
    liveCreationQueue.push_back(requestOf("EZY1", 40001));
    keptOutAircraft.push_back({40005, "EZY5", 2, {50.1, 8.0}, 0, false}); // removed for the limit
    // A limit that differs from the user's own; leaving has to bring back 300.
    MAX_LIVE.set(100);
    lf_leaveParkAirport();
    EXPECT_TRUE(keptOutAircraft.empty());
    std::vector<std::string> left;
    for (const LiveAircraft &l : liveAircraft)
        left.push_back(l.identity.callsign);
    // The order shows how EZY1 was taken out: the last element, EZY4, moved into its place. The
    // indexes checked below rely on this.
    EXPECT_EQ(left, (std::vector<std::string>{"EZY4", "EZY2", "EZY3"}));
    EXPECT_TRUE(liveCreationQueue.empty());
    EXPECT_EQ(liveAircraft[1].state, LifecycleState::Removing);
    EXPECT_TRUE(liveAircraft[2].cancelCreation);
    EXPECT_EQ(liveAircraft[0].standId, 0);
    EXPECT_EQ(liveAircraft[0].standLat, 0);
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::Removing);
    EXPECT_TRUE(staticCandidates.empty());
    EXPECT_TRUE(parkAirport.code.empty());
    EXPECT_TRUE(stands.empty());
    EXPECT_FALSE(staticParkingActive.load());
    EXPECT_EQ(MAX_LIVE.get(), 300);
}

// The history entries of a learned file as "stand registration callsign weekday half-hours".
std::multiset<std::string> learnedEntries(const fs::path &path) {
    pugi::xml_document doc;
    // ASSERT cannot be used in a function that returns a value, so a failed load is reported here
    // and the function goes on. A file that is not there gives an empty set.
    EXPECT_TRUE(doc.load_file(path.c_str())) << path;
    // A multiset, so that an entry written twice does not pass for one.
    std::multiset<std::string> entries;
    for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos"))
        for (const pugi::xml_node opt : parkpos.children("opt"))
            entries.insert(fmt::format("{} {} {} {} {}", parkpos.attribute("id").value(), opt.attribute("reg").value(),
                                       opt.attribute("cs").value(), opt.attribute("day").value(),
                                       opt.attribute("hh").value()));
    return entries;
}

// The static candidates as "stand callsign", in stand order.
std::set<std::string> candidateStands() {
    // Call it while the airport is loaded, since the sids are looked up in its stands. The text
    // holds the first callsign alone, so the couple KLM4:KLM5 appears as KLM4.
    std::set<std::string> filled;
    for (const StaticCandidate &c : staticCandidates)
        filled.insert(fmt::format("{} {}", gf_standBySid(c.sid)->parkposId, c.callsignA));
    return filled;
}

// Refusals take an entry out of the fills and nothing more: visit after visit, with an adjustment and some
// learning in each, the learned file keeps every entry and the fills stay the same.
TEST_F(ParkAirportCycle, RefusedEntriesStayInTheLearnedFileVisitAfterVisit) {
    const Airport a = airportAt("AAAA", 1);
    airportList = {a};
    writeParking(a, 6);
    // At the fill's half-hour G1's aircraft flies live and G3's registration is G2's: both entries are
    // refused at every fill.
    const auto standWith = [](const char *id, std::vector<ParkingOpt> opts) {
        return ParkingStand{.id = id, .lat = 0, .lon = 0, .headingDeg = 0, .radiusM = 30, .opts = std::move(opts)};
    };
    // At 100 percent the wanted number holds no entry back, so an entry for half-hour 20 that is
    // missing from the fill was refused.
    writeParkingFile(learnedStockFolder / "AAAA.xml",
                     {{{"airport_name", "AAAA field"}, {"publisher", "stock"}, {"parking_percentage", "100"}},
                      {standWith("G1", {{"T-0001", "BAW", "A320", "BAW12", 3, "20"}}),
                       standWith("G2", {{"T-0002", "EZY", "A319", "EZY1", 3, "20"}}),
                       standWith("G3", {{"T-0002", "EZY", "A319", "EZY2", 3, "20"}}),
                       standWith("G4", {{"T-0004", "DLH", "A319", "DLH3", 3, "20"}}),
                       standWith("G5", {{"T-0005", "KLM", "B738", "KLM4:KLM5", 3, "20"}})}});
    // Read with the same function as after each visit, so both sides of the comparison have the
    // same form.
    std::multiset<std::string> expected = learnedEntries(learnedStockFolder / "AAAA.xml");
    // G1 and G3 are missing because they are refused, G6 because it has no entry.
    const std::set<std::string> fill{"G2 EZY1", "G4 DLH3", "G5 KLM4"};

    for (int visit = 1; visit <= 4; ++visit) {
        SCOPED_TRACE(visit);
        // BAW12 has to be in the air before the airport is started, because the fill that refuses
        // its entry runs as part of the start.
        LiveAircraft flying = liveOf("BAW12", 40001, LifecycleState::InSim, 301);
        flying.phase = FlightPhase::Airborne;
        liveAircraft = {flying};
        ASSERT_TRUE(lf_setParkAirport("AAAA"));
        lf_startParkAirport(true);
        ASSERT_TRUE(staticParkingActive.load());
        EXPECT_EQ(candidateStands(), fill);
        gf_adjustParking(false);
        EXPECT_EQ(candidateStands(), fill);
        // Learned on G1, behind its refused entry, at a half-hour no fill looks at.
        LiveAircraft parked = aircraftOf(fmt::format("AFR{}", visit), fmt::format("F-000{}", visit), 20,
                                         AircraftCategory::Large, "AFR", "A320");
        // The fills look at half-hour 20, so an entry at 30 leaves them as they are while the file
        // grows by one entry a visit, from 5 to 9.
        ASSERT_TRUE(gf_addRealOption(1, parked, false, {3, 30}, false));
        expected.insert(fmt::format("G1 F-000{} AFR{} 3 30", visit, visit));
        // Leaving writes the learned file, and the next visit starts from it, so an entry lost
        // here would be missing in every later visit as well.
        lf_leaveParkAirport();
        EXPECT_EQ(learnedEntries(learnedStockFolder / "AAAA.xml"), expected);
    }

    // Once G1's aircraft is on the ground again, its entry still fills the stand.
    liveAircraft.clear();
    ASSERT_TRUE(lf_setParkAirport("AAAA"));
    lf_startParkAirport(true);
    // G3 is still refused, as its registration T-0002 is also that of G2; only the reason for G1
    // has gone.
    EXPECT_EQ(candidateStands(), (std::set<std::string>{"G1 BAW12", "G2 EZY1", "G4 DLH3", "G5 KLM4"}));
}

// One history entry of the hub's learned file.
struct HubEntry {
    std::string stand, registration, airline, type, callsignA, callsignB;
    int weekday = 0, start = 0, length = 0;
    // The end is exclusive: start 11 with length 4 holds half-hours 11 to 14.
    bool holds(int halfHour) const { return halfHour >= start && halfHour < start + length; }
};

// 60 stands with one entry each weekday: 420 entries of 90 aircraft, each aircraft on several stands.
std::vector<HubEntry> hubEntries() {
    const char *airlines[] = {"BAW", "DLH", "KLM"};
    const char *types[] = {"A320", "A319", "B738"};
    std::vector<HubEntry> entries;
    for (int s = 0; s < 60; ++s)
        for (int d = 1; d <= 7; ++d) {
            // The steps of 3 a stand and 7 a weekday reach every number from 0 to 89. Airline,
            // type and callsigns follow from k alone, so an aircraft is the same in each of its
            // entries. G1 on weekday 1 gives k = 7: T-0007, DLH, A319, DLH107, half-hours 11 to
            // 14, and no second callsign because 7 is not a multiple of 4.
            const int k = (s * 3 + d * 7) % 90;
            // The latest start is 39 and the greatest length 8, so the last half-hour is at most
            // 46 and no entry runs into the next weekday.
            HubEntry e{fmt::format("G{}", s + 1),
                       fmt::format("T-{:04}", k),
                       airlines[k % 3],
                       types[k % 3],
                       fmt::format("{}{}", airlines[k % 3], 100 + k),
                       k % 4 == 0 ? fmt::format("{}{}", airlines[k % 3], 500 + k) : "",
                       d,
                       (s * 5 + d * 11) % 40,
                       3 + (s + d) % 6};
            entries.push_back(e);
        }
    return entries;
}

// Every half-hour of the learned entries as "stand registration weekday soft half-hour".
std::set<std::string> learnedHalfHours(const std::vector<Stand> &field) {
    std::set<std::string> halfHours;
    // Bit h of halfHours stands for half-hour h. The text must be formed just as the hub test
    // forms it from the saved file, because the two sets are compared string by string.
    for (const Stand &stand : field)
        for (const StandOption &o : stand.options)
            if (o.learned && !o.fake)
                for (int h = 0; h < 48; ++h)
                    if (o.halfHours >> h & 1u)
                        halfHours.insert(
                            fmt::format("{} {} {} {} {}", stand.parkposId, o.registration, o.weekday, o.soft, h));
    return halfHours;
}

// Ten visits of a hub at several weekdays and times, four of them with a time shift, each with a fill,
// an adjustment, aircraft that park on the stand of their own entry refused by the fill, new aircraft and
// a close: every half-hour learned in any visit is in the learned file at the end, no stand holds two
// entries of one aircraft, weekday and kind, and equal visits fill the same stands with the same aircraft.
TEST_F(ParkAirportCycle, LearnedHistoryOfAHubOverManyVisits) {
    const Airport a = airportAt("AAAA", 1);
    airportList = {a};
    writeParking(a, 60);
    const std::vector<HubEntry> entries = hubEntries();
    {
        std::vector<ParkingStand> rows;
        // The entries come stand by stand, so a new row starts where the stand changes. Entries in
        // another order would give several rows for one stand.
        for (const HubEntry &e : entries) {
            if (rows.empty() || rows.back().id != e.stand)
                rows.push_back(
                    ParkingStand{.id = e.stand, .lat = 0, .lon = 0, .headingDeg = 0, .radiusM = 30, .opts = {}});
            std::string hours;
            for (int h = e.start; h < e.start + e.length; ++h)
                hours += (hours.empty() ? "" : ",") + std::to_string(h);
            rows.back().opts.push_back({e.registration, e.airline, e.type,
                                        e.callsignB.empty() ? e.callsignA : e.callsignA + ":" + e.callsignB, e.weekday,
                                        hours});
        }
        writeParkingFile(
            learnedStockFolder / "AAAA.xml",
            {{{"airport_name", "AAAA field"}, {"publisher", "stock"}, {"parking_percentage", "50"}}, rows});
    }
    // 5 January 1970 was a Monday.
    const auto epochOf = [](int weekday, int halfHour) {
        // Monday is day 4 after 1 January 1970, hence 4 + weekday - 1. The extra minute puts the
        // time inside the half-hour and off its edge: weekday 3 at half-hour 20 gives 554460, a
        // Wednesday at 10:01.
        return static_cast<std::int64_t>(4 + weekday - 1) * 86400 + halfHour * 1800 + 60;
    };
    // The program clock: the system's time, or the traffic's while a time shift is active.
    struct ProgramClock {
        ManualClock clock;
        ProgramClock() { setClock(&clock); }
        // Runs also when an ASSERT ends the test early, so the global clock does not keep pointing
        // at one that is gone.
        ~ProgramClock() {
            timeShiftActive = false;
            latestTrafficEpoch = 0;
            setClock(nullptr);
        }
    } program;
    // In a shifted visit the system clock shows Monday 00:01 of the following week, a slot no
    // visit uses. slotNow can then be right only if it follows the traffic's time.
    const SystemTime weekLater{std::chrono::seconds(epochOf(1, 0) + 7 * 86400)};
    struct Visit {
        int weekday, halfHour;
        bool shifted;
    };
    // Weekday 3 at 20 and weekday 4 at 30 come back both with and without a shift, weekday 6 at 14
    // with a shift both times. A shift must make no difference to the fill.
    const Visit visits[] = {{3, 20, false}, {4, 30, false}, {3, 20, true}, {6, 14, true}, {1, 2, false},
                            {3, 20, false}, {7, 38, false}, {4, 30, true}, {6, 14, true}, {2, 40, false}};
    std::set<std::string> learnedEver;
    std::map<std::pair<int, int>, std::pair<std::set<std::string>, std::set<std::string>>> fills;
    for (int v = 0; v < 10; ++v) {
        const Visit &visit = visits[v];
        SCOPED_TRACE(fmt::format("visit {} at day {} half-hour {}", v + 1, visit.weekday, visit.halfHour));
        const std::int64_t at = epochOf(visit.weekday, visit.halfHour);
        program.clock.setSystemNow(visit.shifted ? weekLater : SystemTime{std::chrono::seconds(at)});
        latestTrafficEpoch = static_cast<double>(at);
        timeShiftActive = visit.shifted;
        gf_refreshSlotNow();
        ASSERT_EQ(slotNow.load(), SlotTime(visit.weekday, visit.halfHour));

        // The aircraft of the first three entries that hold this half-hour and the next fly live: the fill
        // refuses their entries.
        std::vector<const HubEntry *> flown;
        // An entry must reach into the next half-hour because the aircraft parks there then. In
        // the first visit, weekday 3 at 20, this picks G6, G14 and G30; G21 and G22 are passed
        // over, as their entries end with half-hour 20.
        for (const HubEntry &e : entries)
            if (flown.size() < 3 && e.weekday == visit.weekday && e.holds(visit.halfHour) &&
                e.holds(visit.halfHour + 1))
                flown.push_back(&e);
        ASSERT_EQ(flown.size(), 3u);
        liveAircraft.clear();
        for (const HubEntry *e : flown) {
            LiveAircraft live =
                aircraftOf(e->callsignA, e->registration, 18, AircraftCategory::Large, e->airline, e->type);
            live.key = 40001 + static_cast<std::int32_t>(liveAircraft.size());
            live.state = LifecycleState::InSim;
            live.objectId = 300 + static_cast<std::uint32_t>(live.key % 100);
            live.phase = FlightPhase::Airborne;
            liveAircraft.push_back(live);
        }

        // The same seeds in each visit make the random choices repeat; without that, two visits of
        // the same slot could not be compared.
        gf_seedRandomEngine(11);
        ASSERT_TRUE(lf_setParkAirport("AAAA"));
        lf_startParkAirport(true);
        ASSERT_TRUE(staticParkingActive.load());
        const std::set<std::string> filled = candidateStands();
        gf_seedRandomEngine(12);
        gf_adjustParking(false);
        const std::set<std::string> adjusted = candidateStands();
        EXPECT_GT(filled.size(), 20u) << "most of the 30 wanted";
        // Gives stands.end() for an unknown name. The loop below rules this out for the stands of
        // flown before later code uses the result unchecked.
        const auto standOf = [](const std::string &name) {
            return std::find_if(stands.begin(), stands.end(), [&](const Stand &s) { return s.parkposId == name; });
        };
        for (const HubEntry *e : flown) {
            const auto stand = standOf(e->stand);
            ASSERT_NE(stand, stands.end());
            // The parking further down relies on this: the aircraft has to come to a stand that
            // holds its own entry in the refused state.
            ASSERT_TRUE(
                std::any_of(stand->options.begin(), stand->options.end(),
                            [&](const StandOption &o) { return o.registration == e->registration && o.refused; }))
                << e->stand << " " << e->registration;
        }
        // The first visit of a slot stores its two sets. On a later one try_emplace leaves the
        // stored sets alone and added is false, so this visit is compared with the first.
        const auto [known, added] = fills.try_emplace({visit.weekday, visit.halfHour}, filled, adjusted);
        if (!added) {
            EXPECT_EQ(filled, known->second.first);
            EXPECT_EQ(adjusted, known->second.second);
        }

        // The live aircraft land and park on the stand of their refused entry; two new aircraft park on
        // stands no static takes. All leave within the day.
        const int arrival = std::min(visit.halfHour + 1, 46);
        const int departure = std::min(visit.halfHour + 5, 47);
        for (std::size_t i = 0; i < flown.size(); ++i) {
            LiveAircraft &live = liveAircraft[i];
            const std::int32_t sid = standOf(flown[i]->stand)->sid;
            // In the first visit T-0036 arrives on G6 at 21, within its refused entry for 18 to
            // 22. What is learned has to join that entry; a second one would make the count per
            // aircraft at the end 2.
            gf_addRealOption(sid, live, false, {visit.weekday, arrival}, false);
            gf_addRealOption(sid, live, true, {visit.weekday, departure}, true);
        }
        int newcomers = 0;
        for (const Stand &stand : stands) {
            if (newcomers == 2) break;
            // A newcomer needs a stand that is free now and also at its arrival half-hour.
            if (stand.taken || gf_standInUseAt(stand, {visit.weekday, arrival})) continue;
            // The registration depends on v % 5, so an aircraft comes back five visits later under
            // another callsign: N-000 is EZY0 in the first visit and EZY50 in the sixth, both at
            // weekday 3.
            LiveAircraft fresh =
                aircraftOf(fmt::format("EZY{}", v * 10 + newcomers), fmt::format("N-{:02}{}", v % 5, newcomers), 18);
            fresh.key = 41000 + v * 10 + newcomers;
            const std::int32_t sid = stand.sid;
            ASSERT_TRUE(gf_addRealOption(sid, fresh, false, {visit.weekday, arrival}, false));
            ASSERT_TRUE(gf_addRealOption(sid, fresh, true, {visit.weekday, departure}, true));
            ++newcomers;
        }
        ASSERT_EQ(newcomers, 2);
        // Taken before leaving, which empties the stands. The set grows over the visits, so a
        // half-hour that a later visit drops is still missed at the end.
        const std::set<std::string> now = learnedHalfHours(stands);
        learnedEver.insert(now.begin(), now.end());
        lf_leaveParkAirport();
    }

    // The learned file at the end.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((learnedStockFolder / "AAAA.xml").c_str()));
    std::set<std::string> saved;
    std::map<std::string, int> perAircraft;
    for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos"))
        for (const pugi::xml_node opt : parkpos.children("opt")) {
            const std::string stand = parkpos.attribute("id").value();
            const std::string day = opt.attribute("day").value();
            // An opt without this attribute reads as not soft.
            const bool soft = opt.attribute("soft").as_bool();
            // Counts entries and not half-hours: an aircraft may have many half-hours on a stand
            // and weekday, but they belong in one entry for each kind.
            ++perAircraft[fmt::format("{} {} {} {}", stand, opt.attribute("reg").value(), day, soft)];
            for (const std::string &h : gf_splitAtCommas(opt.attribute("hh").value()))
                saved.insert(fmt::format("{} {} {} {} {}", stand, opt.attribute("reg").value(), day, soft, h));
        }
    std::vector<std::string> lost;
    // The difference needs sorted input, which the sets give. It finds losses only; half-hours
    // that are in the file alone are ignored.
    std::set_difference(learnedEver.begin(), learnedEver.end(), saved.begin(), saved.end(), std::back_inserter(lost));
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << learnedEver.size() << " half-hours lost, first "
                              << (lost.empty() ? "" : lost.front());
    for (const auto &[aircraft, count] : perAircraft)
        EXPECT_EQ(count, 1) << aircraft;
}

TEST_F(ParkAirportCycle, ReReadMovesTheReservedStandOnlyWhileTheUserStandsOnNone) {
    const Airport a = airportAt("AAAA", 1);
    airportList = {a};
    writeParking(a, 3);
    ASSERT_TRUE(lf_setParkAirport("AAAA"));
    lf_startParkAirport(true);
    userOnGroundKnown = true;
    // Written after the airport was started, so the reservation of G2 is news to the re-read.
    writeFileText(parkAirportsPath, "AAAA,G2\n");
    gui.userStand.set("G3");
    std::string text;
    ASSERT_TRUE(gf_rereadParkAirports(true, text));
    EXPECT_EQ(text, "park airports and stands are okay");
    // While the user stands on G3 the file is accepted but nothing is reserved. The change is not
    // used up by this: the second call reads the same file and still reports it.
    EXPECT_TRUE(userReservedStand.empty());
    gui.userStand.set("");
    // Emptied so that the next check sees the text of the second call alone.
    text.clear();
    ASSERT_TRUE(gf_rereadParkAirports(true, text));
    EXPECT_EQ(text, "reserved stand changed from \"\" to \"G2\"");
    EXPECT_EQ(userReservedStand.get(), "G2");
    EXPECT_TRUE(stands[1].reservedForUser);
}

} // namespace
} // namespace ozk::test

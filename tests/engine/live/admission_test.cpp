// Traffic intake and admission: the update rules of a known aircraft, the buffer feed, and the checks a
// new aircraft passes before its creation.
#include "engine/live/admission.h"

#include "engine/engine_tick.h"
#include "engine/live/intake.h"
#include "liveries/livery_data.h"
#include "liveries/livery_index.h"
#include "liveries/matcher.h"
#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ozk;
using namespace ozk::test;

// Makes a traffic report with a fixed airline and type. Tests that need another type or track
// change the returned record before the intake sees it. The default key 40001 is the one
// ChecksBeforeCreation later expects in creationKeys, and the feed test passes its own keys to
// tell its records apart.
TrafficRecord recordOf(const std::string &callsign, double timestamp, TrackPoint point,
                       const std::string &registration = "", std::int32_t key = 40001) {
    TrafficRecord r;
    r.identity.airline = "BAW";
    r.identity.type = "A320";
    r.identity.callsign = callsign;
    r.identity.registration = registration;
    r.point = point;
    r.timestamp = timestamp;
    r.key = key;
    return r;
}

// One BAW A320 livery installed.
class Admission : public EngineTest {
protected:
    // The livery list, its index and the cache are globals that outlive a test. The list has to be
    // filled before lf_processScannedLiveries works through it, and the cache is emptied so that
    // no match from an earlier test is reused.
    Admission() {
        scannedLiveries = {LiveryData{"BAW", "A320", "Airbus A320 British Airways", "", 0, false}};
        lf_processScannedLiveries();
        liveryCache.clear();
    }
    // Processes the emptied list once more, so that the BAW livery does not stay available to the
    // tests that follow.
    ~Admission() override {
        scannedLiveries.clear();
        lf_processScannedLiveries();
        liveryCache.clear();
    }

    // A new aircraft of two ground points due now, as the intake makes it.
    static LiveAircraft &newAircraft(const std::string &callsign, std::deque<TrackPoint> points,
                                     const std::string &registration = "") {
        // The intake has to accept the record, because back() is taken to be the aircraft it just
        // added. The track is then replaced as a whole, so points must hold at least one entry.
        // The returned reference points into liveAircraft, which is why tests that need other
        // aircraft add those first.
        TrafficRecord r = recordOf(callsign, 1000, points.front(), registration);
        lf_intakeTrafficRecord(r);
        LiveAircraft &a = liveAircraft.back();
        a.track = std::move(points);
        return a;
    }
};

TEST_F(Admission, UpdateRulesOfAKnownAircraft) {
    struct Case {
        const char *what;
        double lastSpeed, speed, dt;
        bool taken;
    };
    // From 6 kt, 60 kt is exactly tenfold and refused, while 59 kt is 9.8 times and taken. At 5 kt
    // the factor does not decide: 50 kt is also tenfold, yet it is taken, and 80 kt is refused.
    const Case cases[] = {
        {"the same report", 20, 20, 0, false},   {"within a second", 20, 20, 1, false},
        {"tenfold after 6 kt", 6, 60, 5, false}, {"just below tenfold", 6, 59, 5, true},
        {"80 kt after 5 kt", 5, 80, 5, false},   {"50 kt after 5 kt", 5, 50, 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        LiveAircraft a = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, c.lastSpeed, 100)});
        a.lastTimestamp = 1000;
        liveAircraft.push_back(a);
        TrafficRecord r = recordOf("BAW12", 1000 + c.dt, pointAt(200, 0, c.speed, 200));
        r.point.trackDeg = 45; // not a straight continuation
        lf_intakeTrafficRecord(r);
        // One aircraft means that the report was matched to the known one instead of creating a
        // second. The track length then tells whether the point was appended or dropped.
        ASSERT_EQ(liveAircraft.size(), 1u);
        EXPECT_EQ(liveAircraft[0].track.size(), c.taken ? 2u : 1u);
    }
}

TEST_F(Admission, NewAircraftByCategoryAndAltitude) {
    parkAirport = Airport{"EDDF", "FRA", 50.0, 8.0, 364};
    struct Case {
        const char *type;
        double altitudeFt;
        bool added;
    };
    // An A320 is taken at 0 ft and at 500 ft but not at 400 ft in between. With light aircraft
    // switched off, the unknown type XXXX is refused just like the C172.
    for (const Case &c : {Case{"A320", 0, true}, Case{"A320", 400, false}, Case{"A320", 500, true},
                          Case{"C172", 3000, false}, Case{"XXXX", 3000, false}}) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.altitudeFt));
        resetEngine();
        LIGHT_AIRCRAFT.set(false);
        TrafficRecord r = recordOf("BAW12", 1000, pointAt(0, 0, 0, 100, c.altitudeFt));
        r.identity.type = c.type;
        lf_intakeTrafficRecord(r);
        EXPECT_EQ(liveAircraft.size(), c.added ? 1u : 0u);
    }
}

TEST_F(Admission, BufferFeedFromTheEndOneRecordPerTick) {
    // Keys 40001 to 40003 in buffer order, so the key of the first aircraft created shows from
    // which end the feed takes its records.
    for (int i = 0; i < 3; ++i)
        trafficBuffer.push_back(
            recordOf("BAW1" + std::to_string(i), 1000, pointAt(i * 100.0, 0, 0, 1000), "", 40001 + i));
    trafficFeedTicks = 200;
    // Held across all the calls below: gf_feedTrafficBuffer runs with the buffer mutex already
    // locked by its caller.
    const std::lock_guard lock(trafficBufferMutex);
    for (int tick = 0; tick < 9; ++tick)
        gf_feedTrafficBuffer();
    EXPECT_EQ(trafficFeedRemaining, 0); // the feed starts on a tick count divisible by 10
    // The tenth call only notes how many records there are to feed. The eleventh to thirteenth
    // then move one record each, so the buffer is empty after thirteen calls.
    gf_feedTrafficBuffer();
    EXPECT_EQ(trafficFeedRemaining, 3);
    EXPECT_TRUE(liveAircraft.empty());
    gf_feedTrafficBuffer();
    ASSERT_EQ(liveAircraft.size(), 1u);
    EXPECT_EQ(liveAircraft[0].key, 40003);
    gf_feedTrafficBuffer();
    gf_feedTrafficBuffer();
    EXPECT_EQ(liveAircraft.size(), 3u);
    EXPECT_TRUE(trafficBuffer.empty());
    EXPECT_EQ(trafficFeedRemaining, 0);
}

TEST_F(Admission, ChecksBeforeCreation) {
    struct Case {
        const char *what;
        std::string callsign;
        double userNorthM; // user on the ground this far from the aircraft
        std::size_t points;
        bool erased;
        LifecycleState state;
        std::int32_t tick = 0;
    };
    // The single point is due at tick 100 and 30 s are 3000 ticks of 10 ms, so the aircraft is
    // still kept at tick 3100 and erased at 3101. Rows that are not about the user's distance put
    // the user 10 km away, so that this check cannot decide them.
    const Case cases[] = {
        // One report waits for the next one, for 30 s past its due tick.
        {"one point left", "BAW12", 10000, 1, false, LifecycleState::NotCreated},
        {"one point left 30 s after it was due", "BAW12", 10000, 1, false, LifecycleState::NotCreated, 3100},
        {"one point left longer", "BAW12", 10000, 1, true, LifecycleState::NotCreated, 3101},
        {"callsign of 9 characters", "BAW123456", 10000, 2, true, LifecycleState::NotCreated},
        {"callsign of 8 characters", "BAW12345", 10000, 2, false, LifecycleState::CreationQueued},
        {"user 140 m away", "BAW12", 140, 2, false, LifecycleState::NotCreated},
        {"user 160 m away", "BAW12", 160, 2, false, LifecycleState::CreationQueued},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        engineTickCount = c.tick;
        userOnGround = true;
        COLLISION_USER_GND.set(true);
        {
            // The inner block releases the mutex before the admission below, which depends on the
            // user's position.
            const std::lock_guard lock(userAcMutex);
            userAcSnapshot.latitude = 50.0 + c.userNorthM / 111132.95;
            userAcSnapshot.longitude = 8.0;
        }
        std::deque<TrackPoint> points{pointAt(0, 0, 0, 100), pointAt(0, 0, 0, 200), pointAt(0, 0, 0, 300)};
        // Cuts the list to its first one or two points, so the earliest due tick stays 100 in each
        // case.
        points.resize(c.points);
        LiveAircraft &a = newAircraft(c.callsign, points);
        lf_admitLiveAircraft(a);
        EXPECT_EQ(a.removeFlag, c.erased);
        EXPECT_EQ(a.state, c.state);
        if (c.state == LifecycleState::CreationQueued) {
            // Comparing the whole vector also proves that the key was queued once and not twice.
            EXPECT_EQ(creationKeys, std::vector<std::uint32_t>{40001});
            EXPECT_EQ(a.liveryTitle, "Airbus A320 British Airways");
            EXPECT_EQ(a.phase, FlightPhase::Taxi);
        }
        if (c.userNorthM == 140) {
            EXPECT_EQ(a.track.size(), 1u); // waiting drops the oldest point
        }
    }
}

TEST_F(Admission, NoLiveryIsTriedOnce) {
    LiveAircraft &a = newAircraft("KLM12", {pointAt(0, 0, 0, 100), pointAt(0, 0, 0, 200)}, "PH-BXA");
    lf_admitLiveAircraft(a);
    EXPECT_EQ(a.state, LifecycleState::NotCreated);
    EXPECT_FALSE(a.removeFlag);
    // The record was made with BAW and A320, but the key reads KLM and B738, so the identity is
    // corrected before the livery search. The failed search is remembered under this key, and the
    // second admission erases the aircraft.
    EXPECT_TRUE(noMatchKeys.contains("KLM B738 PH-BXA"));
    lf_admitLiveAircraft(a);
    EXPECT_TRUE(a.removeFlag);
}

TEST_F(Admission, MaxLiveDropsTheFarthest) {
    // Two aircraft at 5 km and 10 km already fill the limit, so the newcomer would be the third
    // and one has to give way. They hold index 0 and 1, the newcomer index 2.
    MAX_LIVE.set(2);
    for (int i = 0; i < 2; ++i) {
        LiveAircraft far =
            inSimAircraft(AircraftCategory::Large, {pointAt(5000.0 * (i + 1), 0, 0, 0)}, "FAR" + std::to_string(i));
        far.key = 41000 + i;
        far.objectId = 500 + static_cast<std::uint32_t>(i);
        liveAircraft.push_back(far);
    }
    LiveAircraft &a = newAircraft("BAW12", {pointAt(0, 0, 0, 100), pointAt(0, 0, 0, 200)});
    lf_admitLiveAircraft(a);
    EXPECT_EQ(liveAircraft[1].state, LifecycleState::Removing); // 10 km away, the farthest
    EXPECT_EQ(liveAircraft[2].state, LifecycleState::CreationQueued);

    // Lowered while the admitted one is still on its way in: it counts, so the one in the simulator goes.
    MAX_LIVE.set(1);
    gf_reduceLiveToMax();
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::Removing);
    EXPECT_EQ(liveAircraft[2].state, LifecycleState::CreationQueued);
}

TEST_F(Admission, GhostsGoWhenTheirOriginalIsAdmitted) {
    // The trailing underscore marks a ghost of BAW12. Admitting the original removes the ghost and
    // also records its callsign, which gf_isGhost then finds.
    LiveAircraft ghost = inSimAircraft(AircraftCategory::Large, {pointAt(0, 0, 0, 0)}, "BAW12_");
    ghost.key = 42000;
    liveAircraft.push_back(ghost);
    LiveAircraft &a = newAircraft("BAW12", {pointAt(0, 0, 0, 100), pointAt(0, 0, 0, 200)});
    lf_admitLiveAircraft(a);
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::Removing);
    EXPECT_EQ(ghostCallsigns, std::vector<std::string>{"BAW12_"});
    EXPECT_TRUE(gf_isGhost("BAW12_"));
}

TEST_F(Admission, StartingOnAStand) {
    parkAirport = Airport{"EDDF", "FRA", 50.0, 8.0, 364};
    stands.push_back(standAt("A1", 0, 30));
    stands.push_back(standAt("A2", 100, 30));
    numberStands();
    struct Case {
        const char *reserved;
        bool erased;
    };
    for (const Case &c : {Case{"", false}, Case{"A1", true}}) {
        SCOPED_TRACE(c.reserved);
        resetEngine();
        // The stands are set up once and keep their state over both cases. Without this line the
        // first case would leave A1 occupied, and the second would no longer test the reservation
        // alone.
        stands[0].occupiedByLive = false;
        userReservedStand.set(c.reserved);
        TrackPoint p = pointAt(5, 0, 0, 100);
        LiveAircraft &a = newAircraft("BAW12", {p, p});
        lf_admitLiveAircraft(a);
        EXPECT_EQ(a.removeFlag, c.erased);
        if (c.erased) continue;
        EXPECT_EQ(a.phase, FlightPhase::Parked);
        EXPECT_EQ(a.standId, 1);
        EXPECT_TRUE(stands[0].occupiedByLive);
        // The report lies 5 m north of the stand, so exact equality shows that the aircraft was
        // moved onto the stand's own position and heading.
        EXPECT_DOUBLE_EQ(a.lat, stands[0].lat);
        EXPECT_DOUBLE_EQ(a.heading, stands[0].heading);
        EXPECT_EQ(a.track.size(), 1u);
    }
}

} // namespace

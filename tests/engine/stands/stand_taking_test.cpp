// Stand taking, statics replaced by live aircraft, and collision avoidance with statics and the user.
#include "engine/stands/stand_taking.h"

#include "core/geodesy.h"
#include "engine/removal.h"
#include "tests/engine/parking/parked_fixture.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

// A nautical mile is 1852 m, and 1852 / 0.3048 gives this number of feet.
constexpr double feetPerNm = 6076.11549;
const LatLon user{50.0, 8.0};

// A point `aheadNm` along the heading from the user and `sideFt` to its right.
LatLon offsetFromUser(double headingRad, double aheadNm, double sideFt) {
    // gf_destinationPoint takes its distance in feet, so the miles are converted here and the side
    // offset is passed as it is. A negative aheadNm gives a point behind the user, a negative
    // sideFt one to the left.
    const LatLon ahead = gf_destinationPoint(user, headingRad, aheadNm * feetPerNm);
    return gf_destinationPoint(ahead, headingRad + std::numbers::pi / 2, sideFt);
}

// Callers take the length of the log before the call under test and pass it here, so that text
// written by earlier cases cannot satisfy a check. A position beyond the end of the log makes
// substr throw.
std::string newLog(std::size_t from) {
    return logFileText().substr(from);
}

class StandTaking : public ParkedTest {
protected:
    StandTaking() {
        // Three stands in a row, 40 m between neighbours. The adjacent list holds stand numbers,
        // which start at 1, so {2, 3} names A2 and A3, at index 1 and 2.
        stands = {standAt("A1", 0, 40), standAt("A2", 40, 40), standAt("A3", 80, 40)};
        numberStands();
        stands[0].adjacent = {2, 3};
    }
};

TEST_F(StandTaking, StaticOnTheStandMakesPlaceByState) {
    struct Case {
        const char *what;
        LifecycleState state;
        // Whether the static's request still waits in staticCreationQueue; this tells a request
        // that can be dropped from one already sent, which has the same state.
        bool requestQueued;
        std::size_t staticsLeft;
        // Compared only while both statics are left; after an erase the first place holds the
        // other static.
        LifecycleState stateAfter;
        bool cancelCreation;
        const char *logged; // empty: nothing
    };
    const Case cases[] = {
        {"in the simulator: removed", LifecycleState::InSim, false, 2, LifecycleState::Removing, false,
         "A1      : BAW1*    G-STAT makes place for DLH4 D-LIVE"},
        {"queued: its request dropped and the aircraft erased", LifecycleState::CreationQueued, true, 1,
         LifecycleState::InSim, false, "queued A1      : BAW1*    G-STAT makes place for DLH4 D-LIVE"},
        {"sent but not reported: cancelled", LifecycleState::CreationQueued, false, 2, LifecycleState::CreationQueued,
         true, ""},
        {"already removing: the walk stops there", LifecycleState::Removing, false, 2, LifecycleState::Removing, false,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        AiAircraft first = staticOf("BAW1*", 1, 1, northOf(0), c.state);
        first.identity.registration = "G-STAT";
        staticAircraft = {first, staticOf("BAW2*", 2, 1, northOf(0))}; // a second one on the stand stays
        if (c.requestQueued) staticCreationQueue.push_back(requestOf("BAW1*", 1));
        LiveAircraft live = liveAt("DLH4", 40001, northOf(-500));
        live.identity.registration = "D-LIVE";
        const std::size_t logged = logFileText().size();

        gf_takeStand(live, stands[0]);

        ASSERT_EQ(staticAircraft.size(), c.staticsLeft);
        EXPECT_EQ(staticAircraft.back().state, LifecycleState::InSim); // the second static
        if (c.staticsLeft == 2) {
            EXPECT_EQ(staticAircraft[0].state, c.stateAfter);
            EXPECT_EQ(staticAircraft[0].cancelCreation, c.cancelCreation);
        }
        EXPECT_TRUE(staticCreationQueue.empty());
        const std::string log = newLog(logged);
        // An empty string starts with its terminating zero, so this is false when no message is
        // expected.
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_EQ(log.find("same live version"), std::string::npos);
        } else {
            EXPECT_EQ(log.find("makes place"), std::string::npos) << log;
        }
    }
}

TEST_F(StandTaking, SameLiveVersionIsNamed) {
    AiAircraft parked = staticOf("BAW1*", 1, 1, northOf(0));
    // The live callsign matches the first callsign of the static's couple, which gives the log
    // line its other wording.
    parked.identity.coupleCallsignA = "DLH4";
    staticAircraft = {parked};
    LiveAircraft live = liveAt("DLH4", 40001, northOf(-500));
    live.identity.registration = "D-LIVE";
    const std::size_t logged = logFileText().size();
    gf_takeStand(live, stands[0]);
    EXPECT_NE(newLog(logged).find("makes place for the same live version DLH4"), std::string::npos);
}

TEST_F(StandTaking, AdjacentStaticGoesWhenTheWingsWouldTouch) {
    // A2 is 40 m from A1, A3 80 m.
    struct Case {
        const char *what;
        std::string liveType;
        std::string staticType;
        std::int32_t staticSid;
        bool removed;
    };
    // The half spans are added and compared with the distance: two A388 need about 80 m, so one
    // gives way at 40 m and stays at 80 m. The E190 and C172 together need far less than 40 m.
    const Case cases[] = {
        {"40 m half span beside a small one 40 m away", "A388", "C172", 2, true},
        {"two large ones 80 m apart", "A388", "A388", 3, false},
        {"a regional jet and a small one 40 m apart", "E190", "C172", 2, false},
        {"two 40 m half spans 40 m apart", "A388", "A388", 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        staticAircraft = {staticOf("ABC1*", 1, c.staticSid, northOf(c.staticSid == 2 ? 40 : 80), LifecycleState::InSim,
                                   c.staticType)};
        LiveAircraft live = liveAt("DLH4", 40001, northOf(-500));
        live.identity.type = c.liveType;
        const std::size_t logged = logFileText().size();
        gf_takeStand(live, stands[0]);
        EXPECT_EQ(staticAircraft[0].state == LifecycleState::Removing, c.removed);
        EXPECT_EQ(newLog(logged).find("ABC1*    removed by adjacent parking DLH4 at 1") != std::string::npos,
                  c.removed);
    }
}

TEST_F(StandTaking, AdjacentWalkTakesTheFirstStaticInTheSimulator) {
    stands[0].adjacent = {2, 99}; // 99: no such stand
    // Q1* is already being removed and is passed over, unlike on the taken stand itself, where
    // such an aircraft ends the walk. S2* is then the first to go, S3* stays although it is just
    // as close, and S4* stays since its stand number leads nowhere.
    staticAircraft = {staticOf("Q1*", 1, 2, northOf(40), LifecycleState::Removing, "C172"),
                      staticOf("S2*", 2, 2, northOf(40), LifecycleState::InSim, "C172"),
                      staticOf("S3*", 3, 2, northOf(40), LifecycleState::InSim, "C172"),
                      staticOf("S4*", 4, 99, northOf(0), LifecycleState::InSim, "A388")};
    LiveAircraft live = liveAt("DLH4", 40001, northOf(-500));
    live.identity.type = "A388";
    gf_takeStand(live, stands[0]);
    EXPECT_EQ(staticAircraft[1].state, LifecycleState::Removing);
    EXPECT_EQ(staticAircraft[2].state, LifecycleState::InSim);
    EXPECT_EQ(staticAircraft[3].state, LifecycleState::InSim);
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{102}));
}

TEST_F(StandTaking, StaticReplacedByTheSameAircraft) {
    struct Case {
        const char *what;
        std::string liveCallsign, liveCoupleB, liveRegistration;
        // Zero means the static does not come from parked traffic; 40001 is the key that the live
        // aircraft gets below.
        std::int32_t parkedTrafficKey;
        std::string staticCoupleA, staticCoupleB, staticRegistration;
        LifecycleState state;
        const char *logged; // empty: not replaced
    };
    // The expected text shows which comparison matched. Two empty registrations must not count as
    // equal, nor may the callsign "_", which is empty once its underscore is dropped, match the
    // empty second callsign of a couple.
    const Case cases[] = {
        {"same hex id", "XYZ9", "", "", 40001, "", "", "", LifecycleState::InSim, "has same hexid"},
        {"same registration", "XYZ9", "", "G-ABCD", 0, "", "", "G-ABCD", LifecycleState::InSim,
         "G-ABCD removed, new on ground XYZ9 has same regcode G-ABCD"},
        {"no registrations are not the same", "XYZ9", "", "", 0, "", "", "", LifecycleState::InSim, ""},
        {"its couple's callsign A", "ABC123", "", "", 0, "ABC123", "ABC124", "", LifecycleState::InSim,
         "has same callsign"},
        {"callsign with a trailing _", "ABC123_", "", "", 0, "ABC123", "ABC124", "", LifecycleState::InSim,
         "has coupled callsign"},
        {"its couple's callsign B", "ABC124", "", "", 0, "ABC123", "ABC124", "", LifecycleState::InSim,
         "has coupled callsign"},
        {"through the live couple's callsign B", "XYZ1", "XYZ2", "", 0, "XYZ2", "XYZ3", "", LifecycleState::InSim,
         "\"XYZ2 XYZ3\" removed, new on ground XYZ1 \" XYZ2\" has coupled callsign"},
        {"an empty couple callsign names nobody", "_", "", "", 0, "ABC123", "", "", LifecycleState::InSim, ""},
        {"not in the simulator", "ABC123", "", "G-ABCD", 40001, "ABC123", "", "G-ABCD", LifecycleState::Removing, ""},
        {"queued for creation", "XYZ9", "", "G-ABCD", 0, "", "", "G-ABCD", LifecycleState::CreationQueued,
         "has same regcode G-ABCD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft live = liveAt(c.liveCallsign, 40001, northOf(-500));
        live.identity.coupleCallsignB = c.liveCoupleB;
        live.identity.registration = c.liveRegistration;
        // Its own callsign fits none of the live ones, so a match has to come from the key, the
        // registration or the couple's callsigns set below.
        AiAircraft parked = staticOf("OLD1*", 1, 1, northOf(0), c.state);
        parked.fromParkedTraffic = c.parkedTrafficKey != 0;
        parked.parkedTrafficKey = c.parkedTrafficKey;
        parked.identity.coupleCallsignA = c.staticCoupleA;
        parked.identity.coupleCallsignB = c.staticCoupleB;
        parked.identity.registration = c.staticRegistration;
        const std::size_t logged = logFileText().size();
        EXPECT_EQ(gf_isStaticReplacedByLive(live, parked), *c.logged != 0);
        const std::string log = newLog(logged);
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

TEST_F(StandTaking, ReplacementRemovesTheFirstMatchingStatic) {
    LiveAircraft live = liveAt("ABC123", 40001, northOf(-500), FlightPhase::Airborne);
    AiAircraft other = staticOf("OTH1*", 1, 1, northOf(0));
    AiAircraft twin = staticOf("ABC123*", 2, 2, northOf(40));
    twin.identity.coupleCallsignA = "ABC123";
    // The same static twice, both matching, shows that one call removes the first in the list and
    // leaves the second alone.
    staticAircraft = {other, twin, twin};
    const std::size_t logged = logFileText().size();
    EXPECT_TRUE(gf_removeStaticReplacedByLive(live));
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::InSim);
    EXPECT_EQ(staticAircraft[1].state, LifecycleState::Removing);
    EXPECT_EQ(staticAircraft[2].state, LifecycleState::InSim);
    EXPECT_NE(newLog(logged).find("removed, new airborne ABC123"), std::string::npos);
    // With a callsign no static carries the call must report false, although a twin matching the
    // old callsign is still in the list.
    live.identity.callsign = "NONE1";
    EXPECT_FALSE(gf_removeStaticReplacedByLive(live));
    // A twin still queued for creation is withdrawn from the queue.
    live.identity.callsign = "ABC123";
    staticAircraft = {other, twin};
    staticAircraft[1].state = LifecycleState::CreationQueued;
    // A foreign request stands before the matching one, so the withdrawal has to pick the right
    // entry and not just the front of the queue.
    staticCreationQueue = {requestOf("OTH9*", 9), requestOf("ABC123*", twin.key)};
    EXPECT_TRUE(gf_removeStaticReplacedByLive(live));
    ASSERT_EQ(staticAircraft.size(), 1u);
    EXPECT_EQ(staticAircraft[0].identity.callsign, "OTH1*");
    ASSERT_EQ(staticCreationQueue.size(), 1u);
    EXPECT_EQ(staticCreationQueue[0].callsign, "OTH9*");
}

TEST_F(StandTaking, TaxiingLiveRemovesTheStaticInItsWay) {
    // Radii of 20 m each: the limit is 1.1 x 40 m = 44 m.
    struct Case {
        double distanceM;
        LifecycleState state;
        bool removed;
    };
    // 43.5 m and 44.5 m lie on either side of the limit. The queued static is far inside it at 10
    // m but stays, since it is not in the simulator yet.
    for (const Case &c : {Case{43.5, LifecycleState::InSim, true}, Case{44.5, LifecycleState::InSim, false},
                          Case{10, LifecycleState::CreationQueued, false}}) {
        SCOPED_TRACE(c.distanceM);
        const LiveAircraft live = liveAt("DLH4", 40001, northOf(c.distanceM));
        AiAircraft parked = staticOf("S1*", 1, 1, northOf(0), c.state);
        parked.radiusNm = 20 * metre;
        EXPECT_EQ(live.avoidStaticCollision(parked), c.removed);
        EXPECT_EQ(parked.state == LifecycleState::Removing, c.removed);
    }
}

TEST_F(StandTaking, TaxiCollisionsOfTheRound) {
    COLLISION_LIVE_PARKED_GND.set(true);
    AiAircraft near = staticOf("S1*", 1, 1, northOf(0));
    near.radiusNm = 20 * metre;
    staticAircraft = {near, near, near};
    staticAircraft[1].key = 2;
    LiveAircraft onRoll = liveAt("ROLL1", 40003, northOf(10));
    onRoll.takeOffRoll = true;
    LiveAircraft parkedLive = liveAt("PARK1", 40004, northOf(10), FlightPhase::Parked);
    // All four are 10 m from the three statics, yet two statics go: the take-off roll and the
    // parked aircraft take no part, which leaves TAXI1 and TOSTAND.
    liveAircraft = {liveAt("TAXI1", 40001, northOf(10)), onRoll, parkedLive,
                    liveAt("TOSTAND", 40002, northOf(10), FlightPhase::TaxiToStand)};

    gf_avoidTaxiCollisions();
    // One static per taxiing aircraft, the next one free for the second.
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::Removing);
    EXPECT_EQ(staticAircraft[1].state, LifecycleState::Removing);
    EXPECT_EQ(staticAircraft[2].state, LifecycleState::InSim);
    EXPECT_EQ(liveAircraft[0].lastCheckLat, liveAircraft[0].lat);

    // Not moved since: not checked again.
    gf_avoidTaxiCollisions();
    EXPECT_EQ(staticAircraft[2].state, LifecycleState::InSim);
    // A change of a millionth in latitude already counts as a move from the position kept at the
    // last check, so TAXI1 is checked again.
    liveAircraft[0].lat += 1e-6;
    gf_avoidTaxiCollisions();
    EXPECT_EQ(staticAircraft[2].state, LifecycleState::Removing);

    COLLISION_LIVE_PARKED_GND.set(false);
    // Back in the simulator and with the taxiing aircraft moved again, the static would be removed
    // as before; the setting alone prevents it.
    staticAircraft[2].state = LifecycleState::InSim;
    liveAircraft[0].lat += 1e-6;
    gf_avoidTaxiCollisions();
    EXPECT_EQ(staticAircraft[2].state, LifecycleState::InSim);
}

TEST_F(StandTaking, AirborneUserAndAiNearItsPath) {
    struct Case {
        const char *what;
        FlightPhase phase;
        double aheadNm, sideFt, aboveFt, userAglFt;
        bool removed;
    };
    // The rows set values on both sides of a limit: 800 and 1100 ft of height, 3 and 5 nm, 600 and
    // 750 ft aside. In the runway rows aboveFt is the negative of userAglFt, which puts the other
    // aircraft on the ground below the user; there 40 ft aside conflicts and 60 ft does not.
    const Case cases[] = {
        {"3 nm ahead, 800 ft above, 600 ft aside", FlightPhase::Airborne, 3, 600, 800, 3000, true},
        {"the same 1100 ft above", FlightPhase::Airborne, 3, 600, 1100, 3000, false},
        {"the same 5 nm away", FlightPhase::Airborne, 5, 600, 800, 3000, false},
        {"3 nm behind counts alike", FlightPhase::Airborne, -3, -600, -800, 3000, true},
        {"750 ft aside", FlightPhase::Airborne, 3, 750, 0, 3000, false},
        {"on the runway 0.8 nm ahead, 40 ft off, user at 400 ft", FlightPhase::Taxi, 0.8, 40, -400, 400, true},
        {"the same with the user at 600 ft", FlightPhase::Taxi, 0.8, 40, -600, 600, false},
        {"on the runway 60 ft off", FlightPhase::Taxi, 0.8, 60, -400, 400, false},
    };
    // An oblique heading in radians, about 40 degrees, so that ahead and aside both mix north and
    // east and a swap of them shows.
    const double heading = 0.7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setUser(user, heading, 2000, c.userAglFt, 0.01);
        LiveAircraft ai = liveAt("AI1", 40001, offsetFromUser(heading, c.aheadNm, c.sideFt), c.phase);
        ai.altitudeFt = 2000 + c.aboveFt;
        EXPECT_EQ(gf_avoidUserCollisionAir(ai), c.removed);
        EXPECT_EQ(ai.state == LifecycleState::Removing, c.removed);
        // Overwrites Removing where the first call set it; an aircraft not yet in the simulator
        // must not be removed, even in a conflict.
        ai.state = LifecycleState::CreationQueued;
        EXPECT_FALSE(gf_avoidUserCollisionAir(ai));
    }
}

TEST_F(StandTaking, OneAirborneConflictRemovedPerRound) {
    setUser(user, 0, 3000, 3000, 0.01);
    for (int i = 0; i < 3; ++i) {
        // The three are 1.5, 2.5 and 3.5 nm ahead at the user's own altitude, so all conflict from
        // the start and only the limit of one per round spreads the removals.
        liveAircraft.push_back(
            liveAt("AI" + std::to_string(i), 40001 + i, offsetFromUser(0, 1.5 + i, 100), FlightPhase::Airborne));
        liveAircraft.back().altitudeFt = 3000;
    }
    for (int round = 0; round < 3; ++round) {
        gf_avoidUserCollisions();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(liveAircraft[i].state == LifecycleState::Removing, i <= round) << round;
    }
    // Its position is still a conflict, so it stays in the simulator only because the setting is
    // off.
    liveAircraft[0].state = LifecycleState::InSim;
    COLLISION_USER_AIR.set(false);
    gf_avoidUserCollisions();
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::InSim);
}

TEST_F(StandTaking, UserOnTheGround) {
    // The user's half span 20 m, every AI radius 20 m: the limit is 44 m.
    userOnGround = true;
    setUser(northOf(0), 0, 300, 0, 20 * metre);
    // 40 m from the user is inside the limit, and so are the 39 m and 38 m left after the user's
    // moves below.
    const auto staticNear = [](std::int32_t key) {
        AiAircraft parked = staticOf("S*", key, 1, northOf(40));
        parked.radiusNm = 20 * metre;
        return parked;
    };
    staticAircraft = {staticNear(1), staticNear(2)};
    gf_avoidUserCollisions();
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::Removing);
    // The user has not moved: the statics are not checked again.
    gf_avoidUserCollisions();
    EXPECT_EQ(staticAircraft[1].state, LifecycleState::InSim);
    setUser(northOf(1), 0, 300, 0, 20 * metre);
    gf_avoidUserCollisions();
    EXPECT_EQ(staticAircraft[1].state, LifecycleState::Removing);

    // A live aircraft beside the user goes even while the user stands still, one per round, before statics.
    staticAircraft.push_back(staticNear(3));
    // FAR comes first in the list but is outside the limit at 200 m, so it must be passed over and
    // not use up the round.
    liveAircraft = {liveAt("FAR", 40001, northOf(200)), liveAt("L1", 40002, northOf(30)),
                    liveAt("L2", 40003, northOf(30))};
    gf_avoidUserCollisions();
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::InSim);
    EXPECT_EQ(liveAircraft[1].state, LifecycleState::Removing);
    EXPECT_EQ(liveAircraft[2].state, LifecycleState::InSim);
    // The user has moved, so the statics are due again, but L2 takes the round and the third
    // static stays.
    setUser(northOf(2), 0, 300, 0, 20 * metre);
    gf_avoidUserCollisions();
    EXPECT_EQ(liveAircraft[2].state, LifecycleState::Removing);
    EXPECT_EQ(staticAircraft[2].state, LifecycleState::InSim);
}

TEST_F(StandTaking, GroundCheckWaitsForTheUsersHalfSpan) {
    userOnGround = true;
    // Without a half span no limit can be computed, so nothing may go although both aircraft are
    // at the user's own position.
    setUser(northOf(0), 0, 300, 0, std::nullopt);
    staticAircraft = {staticOf("S*", 1, 1, northOf(0))};
    liveAircraft = {liveAt("L1", 40001, northOf(0))};
    gf_avoidUserCollisionGround();
    EXPECT_EQ(staticAircraft[0].state, LifecycleState::InSim);
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::InSim);
    // From here the half span is known, and the setting is what holds the removal back.
    COLLISION_USER_GND.set(false);
    setUser(northOf(0), 0, 300, 0, 20 * metre);
    gf_avoidUserCollisions();
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::InSim);
}

} // namespace

/*
 * Checks how a pass chooses the aircraft to put on stands: from parked-traffic records, from
 * statics already standing and from the stands' history entries. The tests fill shared global
 * state (stands, records, live aircraft, statics, settings), run lf_addParkedTraffic() alone or
 * the whole pass with lf_fillStaticParking(), and then read staticCandidates, mostly as
 * "callsign@stand" text. As that state outlives a case, the table loops put it back before the
 * next one. lf_fillStaticParking() drops the taken marks of an earlier pass itself; loops around
 * lf_addParkedTraffic() clear them by hand.
 */
#include "engine/parking/parked_traffic.h"
#include "engine/parking/static_fill.h"
#include "engine/stands/stand_text.h"
#include "run_state/busy.h"
#include "tests/engine/parking/statics_fixture.h"

#include <algorithm>
#include <functional>

namespace ozk::test {
namespace {

// Four stands 100 m apart; every record's aircraft wants a stand.
class ParkedTraffic : public StaticsTest {
protected:
    ParkedTraffic() {
        for (int i = 0; i < 4; ++i)
            addStand("A" + std::to_string(i + 1), 100.0 * i);
        // At 100 percent the wanted number never cuts the list short, so a missing candidate comes
        // from the rule under test.
        parking_percentage.set(100);
    }

    // Distances count from the same origin as the stands, so northM 0 is A1 and 100 is A2. The age
    // goes into the record's slot, in half-hours before the pass.
    static ParkedTrafficRecord &record(std::int32_t key, const std::string &callsign, double northM, int age = 0,
                                       const std::string &registration = "", const std::string &airline = "BAW",
                                       const std::string &type = "A320") {
        ParkedTrafficRecord r;
        r.identity.airline = airline;
        r.identity.type = type;
        r.identity.callsign = callsign;
        r.identity.registration = registration;
        const LatLon p = northOf(northM);
        r.lat = p.lat;
        r.lon = p.lon;
        r.key = key;
        r.slot = age;
        r.standId = "RT" + std::to_string(key);
        trafficReader.parkedRecords.push_back(r);
        return trafficReader.parkedRecords.back();
    }

    // Keeps the order of staticCandidates, so comparing with an expected list checks the order of
    // placing as well as the choice.
    static std::vector<std::string> candidates() {
        std::vector<std::string> list;
        for (const StaticCandidate &c : staticCandidates)
            list.push_back(c.callsignA + "@" + gf_standText(c.sid));
        return list;
    }
};

TEST_F(ParkedTraffic, RecordsAndTheirStands) {
    struct Case {
        const char *what;
        std::function<void()> setup;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one record per stand, the younger first",
         [] {
             // BAW1 and BAW2 both lie nearest to A1, 2 m and 3 m off. Age 1 beats age 4, and BAW2
             // gets no other stand.
             record(40001, "BAW1", 2, 1);
             record(40002, "BAW2", -3, 4);
             record(40003, "BAW3", 100, 2);
         },
         {"BAW1@A1", "BAW3@A2"}},
        {"the reserved stand",
         [] {
             userReservedStand.set("A1");
             record(40001, "BAW1", 0);
             record(40002, "BAW2", 100);
         },
         {"BAW2@A2"}},
        {"the stand under the user",
         [] {
             userOnGround = true;
             // The lock ends with the lambda, so it is free again before lf_markUserStands() runs.
             // The user stands on A2, which costs BAW2 its place.
             std::lock_guard lock(userAcMutex);
             userAcSnapshot.latitude = northOf(100).lat;
             userAcSnapshot.longitude = northOf(100).lon;
             record(40001, "BAW1", 0);
             record(40002, "BAW2", 100);
         },
         {"BAW1@A1"}},
        {"no callsign", [] { record(40001, "", 0); }, {}},
        {"callsign seen live",
         [] {
             // A trailing "_" does not make a different callsign: "BAW2_" seen live also rules out
             // the record BAW2.
             seenLiveCallsigns = {"BAW1", "BAW2_"};
             record(40001, "BAW1", 0);
             record(40002, "BAW2", 100);
             record(40003, "BAW3", 200);
         },
         {"BAW3@A3"}},
        {"hex id seen live",
         [] {
             // Only the key matches here; BAW1 is not among the callsigns seen live.
             seenLiveKeys = {40001};
             record(40001, "BAW1", 0);
         },
         {}},
        {"the aircraft flies live",
         [] {
             // The same hex id, callsign, callsign with "_" and registration.
             liveAircraft.push_back(liveOf("XX1", 40001, LifecycleState::InSim));
             liveAircraft.push_back(liveOf("BAW2", 9, LifecycleState::InSim));
             liveAircraft.push_back(liveOf("BAW3_", 8, LifecycleState::InSim));
             liveAircraft.push_back(liveOf("ZZ9", 7, LifecycleState::InSim));
             liveAircraft.back().identity.registration = "G-EUUD";
             // Each record shares one trait with one live aircraft, so losing any of the four
             // comparisons would let a candidate through.
             record(40001, "BAW1", 0);
             record(40002, "BAW2", 100);
             record(40003, "BAW3", 200);
             record(40004, "BAW4", 300, 0, "G-EUUD");
         },
         {}},
        {"no stand within 110 m", [] { record(40001, "BAW1", 420); }, {}},
        {"the wanted number",
         [] {
             // Half of four stands is two. The records are equally old, and the first two in the
             // list get the places.
             parking_percentage.set(50);
             for (int i = 0; i < 4; ++i)
                 record(40001 + i, "BAW" + std::to_string(i + 1), 100.0 * i);
         },
         {"BAW1@A1", "BAW2@A2"}},
        {"parked traffic only: beyond the wanted number",
         [] {
             // Zero percent would want no aircraft at all. With the setting on and a credential
             // present, all three records are placed regardless.
             parking_percentage.set(0);
             RT_PARKTRAFFIC_ONLY.set(true);
             hasRtCredential = true;
             for (int i = 0; i < 3; ++i)
                 record(40001 + i, "BAW" + std::to_string(i + 1), 100.0 * i);
         },
         {"BAW1@A1", "BAW2@A2", "BAW3@A3"}},
    };
    for (const auto &c : cases) {
        // The loop itself does not clear the records, the reserved stand or the callsigns and keys
        // seen live; later cases count on resetStatics() for that, since they use A1 and key 40001
        // again.
        resetStatics();
        staticCandidates.clear();
        liveAircraft.clear();
        userOnGround = false;
        parking_percentage.set(100);
        for (Stand &s : stands)
            s.taken = s.reservedForUser = s.adjacentTaken = false;
        c.setup();
        // The user's stands must be marked first, as lf_addParkedTraffic() goes by these marks
        // when it passes over a stand.
        lf_markUserStands();
        lf_addParkedTraffic();
        EXPECT_EQ(candidates(), c.expected) << c.what;
    }
    // The record at 420 m lies 120 m beyond A4, past the 110 m limit, so it is one that finds no
    // stand.
    EXPECT_NE(logFileText().find("===> could not find a stand for PT's"), std::string::npos);
}

// Three capitals followed by digits give the airline, so ABC1234 becomes ABC. A callsign of
// another shape gives PVT, and an airline already in the record wins over the callsign.
TEST_F(ParkedTraffic, CandidateFieldsAndTheAirlineFromTheCallsign) {
    struct Case {
        const char *callsign, *airline, *expected;
    };
    const Case cases[] = {{"ABC1234", "", "ABC"},
                          {"N123AB", "", "PVT"},
                          {"ABC", "", "PVT"},
                          {"Abc123", "", "PVT"},
                          {"ABC123", "KLM", "KLM"}};
    for (const auto &c : cases) {
        staticCandidates.clear();
        trafficReader.parkedRecords.clear();
        for (Stand &s : stands)
            s.taken = s.adjacentTaken = false;
        record(40001, c.callsign, 0, 5, "G-EUUA", c.airline);
        lf_addParkedTraffic();
        ASSERT_EQ(staticCandidates.size(), 1u) << c.callsign;
        const StaticCandidate &k = staticCandidates[0];
        EXPECT_EQ(k.airline, c.expected) << c.callsign;
        // The airline found is also written back to the record, not only to the candidate.
        EXPECT_EQ(trafficReader.parkedRecords[0].identity.airline, c.expected);
        EXPECT_EQ(k.hexId, 40001);
        EXPECT_EQ(k.offset, 5);
        EXPECT_EQ(k.sid, 1);
        EXPECT_EQ(k.callsignA, c.callsign);
        EXPECT_TRUE(k.callsignB.empty());
        EXPECT_EQ(k.registration, "G-EUUA");
        EXPECT_TRUE(k.fromParkedTraffic);
        EXPECT_TRUE(k.useCallsignA);
        EXPECT_TRUE(stands[0].taken);
    }
}

// Ages are compared in half-hours before the pass. With a record of age 2, an arrival at {3, 17}
// is 3 old and gives way, {3, 18} ties and gives way too, and {3, 19} is 1 old and stays. {2, 47}
// is 1 + 20 = 21 old, younger than 22. {4, 30} lies later in the week than the pass, so it counts
// from the week before: 336 - 58 = 278.
TEST_F(ParkedTraffic, OlderStaticsMakePlaceYoungerOnesStay) {
    struct Case {
        const char *what;
        SlotTime arrival;
        std::string callsign;
        bool fromParkedTraffic;
        LifecycleState state;
        int age;
        std::vector<std::string> expected;
        bool removed;
    };
    // The pass runs at day 3, half-hour 20.
    const Case cases[] = {
        {"older report replaced", {3, 17}, "KLM9*", true, LifecycleState::InSim, 2, {"BAW1@A1"}, true},
        {"same arrival replaced", {3, 18}, "KLM9*", true, LifecycleState::InSim, 2, {"BAW1@A1"}, true},
        {"younger report stays", {3, 19}, "KLM9*", true, LifecycleState::InSim, 2, {"KLM9@A1"}, false},
        {"its own static", {3, 19}, "BAW1*", true, LifecycleState::InSim, 2, {"BAW1@A1"}, false},
        {"a history static", {3, 19}, "KLM9*", false, LifecycleState::InSim, 2, {"BAW1@A1"}, false},
        {"a static being removed", {3, 19}, "KLM9*", true, LifecycleState::Removing, 2, {"BAW1@A1"}, false},
        {"over midnight", {2, 47}, "KLM9*", true, LifecycleState::InSim, 22, {"KLM9@A1"}, false},
        {"standing since last Thursday", {4, 30}, "KLM9*", true, LifecycleState::InSim, 2, {"BAW1@A1"}, true},
    };
    for (const auto &c : cases) {
        staticAircraft.clear();
        staticCandidates.clear();
        staticRemovals.clear();
        removalQueue.clear();
        trafficReader.parkedRecords.clear();
        for (Stand &s : stands)
            s.taken = s.adjacentTaken = false;
        AiAircraft &t = staticOn(stands[0], c.callsign, "KLM", "B738", c.state, c.fromParkedTraffic);
        arriveAt(t, c.arrival);
        // Differs from the keys of both records, so the hexId check below proves that the
        // candidate was made from the static.
        t.parkedTrafficKey = 50001;
        record(40001, "BAW1", 0, c.age);
        record(40002, "BAW2", 3, 0); // a second report on the same stand never doubles it
        lf_addParkedTraffic();
        EXPECT_EQ(candidates(), c.expected) << c.what;
        // Counts only statics that the pass itself moved to Removing, not the one that began in
        // that state.
        EXPECT_EQ(staticAircraft[0].state == LifecycleState::Removing && c.state == LifecycleState::InSim, c.removed)
            << c.what;
        EXPECT_EQ(staticRemovals.size(), c.removed ? 1u : 0u) << c.what;
        EXPECT_EQ(removalQueue.size(), c.removed ? 1u : 0u) << c.what;
        // A static that stays is listed again as a candidate, without the "*" of its callsign,
        // with its own key and with its age as the offset: 1 for {3, 19}, 21 for {2, 47}.
        if (candidates() == std::vector<std::string>{"KLM9@A1"}) {
            EXPECT_EQ(staticCandidates[0].hexId, 50001);
            EXPECT_EQ(staticCandidates[0].offset, gf_slotDistance({3, 20}, c.arrival));
        }
    }
}

// A static whose creation is still queued is erased at once together with its request, instead of
// going through removal. It is 10 half-hours old against the record's 1, so it has to give way.
TEST_F(ParkedTraffic, AReplacedStaticStillQueuedIsWithdrawn) {
    // The pass erases this element, so t must not be used after it.
    AiAircraft &t = staticOn(stands[0], "KLM9*", "KLM", "B738", LifecycleState::CreationQueued, true);
    arriveAt(t, {3, 10});
    staticCreationQueue.push_back(requestOf("KLM9*", t.key));
    record(40001, "BAW1", 0, 1);
    lf_addParkedTraffic();
    EXPECT_TRUE(staticAircraft.empty());
    EXPECT_TRUE(staticCreationQueue.empty());
    EXPECT_EQ(candidates(), std::vector<std::string>{"BAW1@A1"});
}

// The stands are 30 m apart: too close for two A320s, which are about 34 m across, but enough for
// two C172s of about 11 m.
TEST_F(ParkedTraffic, ANeighbourIsRefusedOnlyWhenTheWingsOverlap) {
    Stand &near = addStand("B1", 30);
    makeAdjacent(stands[0], near);
    struct Case {
        const char *type;
        bool placed;
    };
    for (const auto &c : {Case{"A320", false}, Case{"C172", true}}) {
        staticCandidates.clear();
        trafficReader.parkedRecords.clear();
        for (Stand &s : stands)
            s.taken = s.adjacentTaken = false;
        record(40001, "BAW1", 0, 0, "", "BAW", c.type);
        record(40002, "BAW2", 30, 0, "", "BAW", c.type);
        lf_addParkedTraffic();
        // One candidate means that BAW2 was refused outright; it is not moved on to A2, 70 m away.
        EXPECT_EQ(staticCandidates.size(), c.placed ? 2u : 1u) << c.type;
    }
}

TEST_F(ParkedTraffic, ThePassFromTheHistoryAlone) {
    // Arrival slots run from 20 on A1 down to 17 on A4, which makes BAW0 the latest arrival.
    for (int i = 0; i < 4; ++i)
        stands[i].options = {entryOf("BAW", "A320", "BAW" + std::to_string(i), "", 3, {20 - i})};
    for (Stand &s : stands)
        s.options[0].id = 1;
    stands[0].taken = true;        // marks of an earlier pass go
    RT_PARKTRAFFIC_ONLY.set(true); // as a learned file may set it: off without a service key
    parking_percentage.set(75);
    // Takes BAW3's stand out of the choice. The three stands left are just the 75 percent of four
    // that are wanted.
    userReservedStand.set("A4");
    lf_fillStaticParking();
    // The latest arrivals are placed first: they are at the end.
    EXPECT_EQ(candidates(), (std::vector<std::string>{"BAW2@A3", "BAW1@A2", "BAW0@A1"}));
    // Stays set while candidates wait to be placed; the pass without stands below ends with it
    // cleared.
    EXPECT_TRUE(guiBusy);
    EXPECT_TRUE(stands[3].reservedForUser);
    const std::string log = logFileText();
    EXPECT_NE(log.find("3 positions (75% vs wanted 75%, with Max fit=24 hours)\r\n"), std::string::npos);
    EXPECT_EQ(log.find("from PT"), std::string::npos);

    // With no stands the pass must also drop the three candidates left from the run before.
    stands.clear();
    lf_fillStaticParking();
    EXPECT_TRUE(staticCandidates.empty());
    EXPECT_FALSE(guiBusy);
    EXPECT_NE(logFileText().find("no parking positions found"), std::string::npos);
}

TEST_F(ParkedTraffic, StandsHeldByLiveAircraftGetNoStatic) {
    struct Case {
        const char *what;
        FlightPhase phase;
        double northM; // of the live aircraft; stand A1 lies at 0
        bool held;
    };
    const Case cases[] = {
        {"parked", FlightPhase::Parked, 0, true},
        {"pushing back", FlightPhase::PushBack, -40, true},
        {"pushed back", FlightPhase::PushBackDone, -75, true},
        {"taxiing to it", FlightPhase::TaxiToStand, -120, true},
        {"pulling out", FlightPhase::Taxi, 36, true},
        {"gone on its way", FlightPhase::Taxi, 1000, false},
    };
    for (Stand &s : stands) {
        s.options = {entryOf("BAW", "A320", "BAW" + s.parkposId, "", 3, {20})};
        s.options[0].id = 1;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        staticAircraft.clear();
        staticCreationQueue.clear();
        LiveAircraft live = liveOf("LIVE1", 40001, LifecycleState::InSim);
        live.groundMode = true;
        live.phase = c.phase;
        // The stand id stays set in every case, also at 1000 m, so the id alone does not hold the
        // stand; phase and position count too.
        live.standId = 1;
        live.standLat = stands[0].lat;
        live.standLon = stands[0].lon;
        live.lat = northOf(c.northM).lat;
        live.lon = northOf(c.northM).lon;
        liveAircraft.push_back(live);
        lf_fillStaticParking();
        const std::vector<std::string> all{"BAWA1@A1", "BAWA2@A2", "BAWA3@A3", "BAWA4@A4"};
        std::vector<std::string> made = candidates();
        // All history entries have the same arrival, so the order among them is not part of this
        // test.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.held ? std::vector<std::string>(all.begin() + 1, all.end()) : all);
        // Nor does a candidate for the stand from an earlier pass get placed.
        staticCandidates = {{0, 0, "BAW", "A320", 1, "BAWA1", "", "", false, true}};
        lf_placeNextStatic();
        // staticAircraft was emptied at the start of the case, so it is still empty only if
        // lf_placeNextStatic() turned the candidate down. The live aircraft is thus checked again
        // at placing, not just when the list is made.
        EXPECT_EQ(staticAircraft.empty(), c.held);
    }
}

} // namespace
} // namespace ozk::test

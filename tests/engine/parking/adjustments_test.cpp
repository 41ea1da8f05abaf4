/*
 * Checks how an adjustment of the parking decides which parked static aircraft go, which stay and
 * which candidates take their place. A test puts history entries, statics and, where needed,
 * parked reports of the test traffic service in place, calls gf_adjustParking and then reads the
 * engine's shared lists: staticAircraft, removalQueue, staticCandidates and stayingStatics. Where
 * the next step matters too, lf_placeNextStatic turns a candidate into a static. These lists are
 * global, so tests with several cases empty the ones they reuse. The time is Wednesday half-hour
 * 20 unless a test moves slotNow or the clock.
 */
#include "core/program_clock.h"
#include "engine/engine_round.h"
#include "engine/parking/adjustments.h"
#include "engine/parking/parked_traffic.h"
#include "engine/parking/static_fill.h"
#include "engine/round_requests.h"
#include "engine/stands/stand_text.h"
#include "platform/clock.h"
#include "run_state/round_state.h"
#include "standins/traffic_service/rt_server.h"
#include "tests/engine/parking/statics_fixture.h"
#include "traffic_service/rt_client.h"

#include <algorithm>
#include <memory>
#include <set>

namespace ozk::test {
namespace {

// Wednesday 10:00 UTC: day 3, half-hour 20.
constexpr std::int64_t wednesdayTen = 1797206400 + 2 * 86400 + 10 * 3600;

// Six stands 100 m apart; the service, when a test starts it, reports the parked aircraft given.
class Adjustments : public StaticsTest {
protected:
    Adjustments() {
        setClock(&clock_);
        // A1 lies at 0 m and A6 at 500 m, so a report made by parkedAt with 100 m is on A2, which
        // is stands[1].
        for (int i = 0; i < 6; ++i)
            addStand("A" + std::to_string(i + 1), 100.0 * i);
        std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{"EDDF", "FRA", 50.0, 8.0, 364};
    }
    ~Adjustments() override {
        server_.reset();
        hasRtCredential = false;
        trafficReader.seenHexIds.clear();
        trafficReader.seenCallsigns.clear();
        {
            std::lock_guard lock(parkAirportMutex);
            parkAirport = Airport{};
        }
        // clock_ is a member and is destroyed right after this body, so the global clock must stop
        // pointing at it first.
        setClock(nullptr);
    }

    // The service on 127.0.0.1, signed in; no server at all when `running` is false (the query fails).
    void startService(std::vector<rtstandin::ParkedAircraft> parked, bool running = true) {
        // Set even when the service is to fail, so that a test sees a query without an answer and
        // not a program without a credential.
        hasRtCredential = true;
        // The URL moves to a local port where the query fails. A server started earlier in the
        // same test stays in server_, but the URL no longer leads to it.
        if (!running) {
            RT_API_URL.set("http://127.0.0.1:9");
            return;
        }
        rtstandin::RtOptions options;
        // Without the scenario's flights, live aircraft do not get mixed into tests about parked
        // ones.
        options.scenario.flights.clear();
        options.scenario.parked = std::move(parked);
        server_ = std::make_unique<rtstandin::RtServer>(std::move(options));
        RT_API_URL.set(server_->baseUrl());
        rtCredential = "9f3c2a7e-5b1d-4e8f-a0c6-1d2e3f4a5b6c";
        gf_rtAuthenticate();
        // A fatal assertion returns from this helper alone; the calling test would still go on,
        // without a sign-in.
        ASSERT_FALSE(trafficReader.guid.empty());
    }

    static rtstandin::ParkedAircraft parkedAt(const std::string &hex, const std::string &callsign, double northM) {
        const LatLon p = northOf(northM);
        return {hex, p.lat, p.lon, "S" + hex, "B738", "", callsign, 600};
    }

    // A history static on the stand that arrived at the slot.
    static AiAircraft &historyStatic(std::size_t stand, const std::string &callsign, SlotTime arrival,
                                     const std::string &coupleA = "", const std::string &coupleB = "") {
        AiAircraft &s = staticOn(stands[stand], callsign);
        arriveAt(s, arrival);
        // The couple matters in two ways: its second callsign seen live takes the static away, and
        // at the end of the entry's half-hours the static is replaced to show the second callsign.
        s.identity.coupleCallsignA = coupleA;
        s.identity.coupleCallsignB = coupleB;
        return s;
    }

    ManualClock clock_{SystemTime{std::chrono::seconds(wednesdayTen)}, true};
    std::unique_ptr<rtstandin::RtServer> server_;
};

// The history static goes, while KLM9* stays because its key 0x50001 is the hex id 50001 of the
// report on the same stand, A2. The report must not become a candidate as well, or the log would
// count an addition.
TEST_F(Adjustments, ParkedTrafficOnlyJustSwitchedOn) {
    startService({parkedAt("50001", "KLM9", 100)});
    RT_PARKTRAFFIC_ONLY.set(true);
    historyStatic(0, "BAW1*", {3, 10});
    AiAircraft &pt = staticOn(stands[1], "KLM9*", "KLM", "B738", LifecycleState::InSim, true);
    pt.parkedTrafficKey = 0x50001;
    arriveAt(pt, {3, 19});
    gf_adjustParking(true);
    EXPECT_EQ(removedCallsigns(), std::vector<std::string>{"BAW1*"});
    EXPECT_TRUE(staticCandidates.empty()); // the report pairs with the static that stands for it
    ASSERT_EQ(stayingStatics.size(), 1u);
    EXPECT_EQ(stayingStatics[0].callsign, "KLM9*");
    EXPECT_NE(logFileText().find("ParkTraffic changes: 1 to be removed, 0 to be added"), std::string::npos);
}

// A failed query must not be read as an answer that nobody is parked, which would clear the
// stands. The call returns false and leaves the statics alone.
TEST_F(Adjustments, ParkedTrafficOnlyWithoutAnAnswerChangesNothing) {
    startService({}, false);
    RT_PARKTRAFFIC_ONLY.set(true);
    historyStatic(0, "BAW1*", {3, 10});
    EXPECT_FALSE(gf_adjustParking(true));
    EXPECT_TRUE(removedCallsigns().empty());
    EXPECT_TRUE(removalQueue.empty());
}

// The request and the switch are separate flags. A run uses up adjustmentRequested with or without
// an answer, but parkTrafficOnlyChanged stays set until a run gets one. In the second case the
// first run removes nothing and keeps the switch pending; the second removes BAW1*.
TEST_F(Adjustments, TheSwitchToParkedTrafficOnlyWaitsForAnAnswer) {
    struct Case {
        const char *what;
        std::vector<bool> answers; // of the parked-traffic query, one per adjustment
        bool removed;
    };
    const Case cases[] = {
        {"no answer", {false}, false},
        {"no answer, then one", {false, true}, true},
        {"an answer at once", {true}, true},
    };
    RT_PARKTRAFFIC_ONLY.set(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        staticAircraft.clear();
        removalQueue.clear();
        historyStatic(0, "BAW1*", {3, 10});
        parkTrafficOnlyChanged = true;
        for (const bool answer : c.answers) {
            startService({}, answer);
            adjustmentRequested = true;
            for (const std::int32_t r : {15, 30}) { // armed, then run
                roundCount = r;
                gf_engineRound();
            }
            EXPECT_FALSE(adjustmentRequested.load());
        }
        EXPECT_EQ(removedCallsigns().size(), c.removed ? 1u : 0u);
        EXPECT_EQ(parkTrafficOnlyChanged.load(), !c.removed); // still to be carried out
    }
    // The destructor of Adjustments does not reset these globals, so the test does it here.
    parkTrafficOnlyChanged = false;
    trafficReader.recordSeen = false;
    roundCount = 0;
}

TEST_F(Adjustments, StaticsWhoseAircraftFliesLiveGo) {
    startService({parkedAt("50001", "KLM9", 100)});
    // 0x50003 is the key of KLM8* and 0x50002 that of KLM7*, while BAW8 is the second callsign of
    // the couple shown as BAW7*. All three statics therefore have an aircraft that flies.
    trafficReader.seenHexIds = {0x50002, 0x50003};
    trafficReader.seenCallsigns = {"BAW8"};
    // First in the list, still queued: it is withdrawn, and the statics after it are still checked.
    AiAircraft &queued = staticOn(stands[4], "KLM8*", "KLM", "B738", LifecycleState::CreationQueued, true);
    queued.parkedTrafficKey = 0x50003;
    staticCreationQueue.push_back(requestOf("KLM8*", queued.key));
    historyStatic(3, "BAW7*", {3, 10}, "BAW7", "BAW8");
    // The entry covers the current half-hour 20 and the next one, so BAW7* has no other reason to
    // go than BAW8 flying.
    stands[3].options = {entryOf("BAW", "A320", "BAW7", "BAW8", 3, {10, 20, 21})};
    stands[3].options[0].id = 1;
    AiAircraft &flying = staticOn(stands[2], "KLM7*", "KLM", "B738", LifecycleState::InSim, true);
    flying.parkedTrafficKey = 0x50002;
    gf_adjustParking(false);
    EXPECT_EQ(removedCallsigns(), (std::vector<std::string>{"KLM7*", "BAW7*"}));
    EXPECT_EQ(removalQueue.size(), 2u);
    // KLM8* was not created yet, so it leaves the list together with its request. The other two
    // stay listed while their removal is under way.
    EXPECT_EQ(staticAircraft.size(), 2u);
    EXPECT_TRUE(staticCreationQueue.empty());
}

// Three aircraft are parked on six stands. At 33 percent 1.98 are wanted, rounded to 2, so one
// goes: BAW1*, there since half-hour 10, and not BAW2*, there since 15. At 0 percent both statics
// go and the live aircraft with them, unless INITIAL_LOAD_ONLY is set.
TEST_F(Adjustments, OverTheWantedNumberStaticsGoBeforeLiveAircraft) {
    struct Case {
        int percent;
        bool initialLoadOnly;
        std::vector<std::string> removed;
        bool liveRemoved;
    };
    const Case cases[] = {
        {33, false, {"BAW1*"}, false},
        {0, false, {"BAW1*", "BAW2*"}, true},
        {0, true, {"BAW1*", "BAW2*"}, false},
    };
    startService({}, false);
    for (const auto &c : cases) {
        staticAircraft.clear();
        liveAircraft.clear();
        removalQueue.clear();
        realFit = 0;
        softFit = -1;
        parking_percentage.set(c.percent);
        INITIAL_LOAD_ONLY.set(c.initialLoadOnly);
        // The third stand has an entry for half-hour 20 but no static. It must not yield a
        // candidate, as the wanted number is already met without it.
        for (int i = 0; i < 3; ++i)
            stands[i].options = {entryOf("BAW", "A320", "BAW" + std::to_string(i + 1), "", 3, {10, 15, 20, 21})};
        historyStatic(0, "BAW1*", {3, 10});
        historyStatic(1, "BAW2*", {3, 15});
        LiveAircraft live = liveOf("LIVE1", 40001, LifecycleState::InSim, 900);
        live.phase = FlightPhase::Parked;
        live.standId = 6;
        live.seenAtStand = true;
        liveAircraft.push_back(live);
        gf_adjustParking(false);
        EXPECT_EQ(removedCallsigns(), c.removed) << c.percent;
        EXPECT_EQ(liveAircraft[0].state == LifecycleState::Removing, c.liveRemoved) << c.percent;
        EXPECT_TRUE(staticCandidates.empty()) << c.percent;
    }
    EXPECT_NE(logFileText().find("Parking adjustments: 2 to be removed, 0 to be added"), std::string::npos);
}

// An aircraft of another airline that arrives at half-hour 20 replaces a static from 19, but not
// one that arrived at 20 as well. An entry of the static's own airline and callsign leaves it in
// place although the static came earlier.
TEST_F(Adjustments, CandidatesOnTheStandOfAHistoryStatic) {
    struct Case {
        SlotTime arrival;
        const char *candidateAirline;
        bool replaced;
    };
    // The fill finds a DLH entry on the static's stand at the current half-hour.
    const Case cases[] = {{{3, 19}, "DLH", true}, {{3, 20}, "DLH", false}, {{3, 19}, "BAW", false}};
    // 17 percent of six stands is 1.02, so the static already fills the number and a candidate can
    // come in only by replacing it.
    parking_percentage.set(17); // one parked aircraft wanted
    for (const auto &c : cases) {
        staticAircraft.clear();
        stands[0].options = {entryOf(c.candidateAirline, "A320", "BAW1", "", 3, {20})};
        historyStatic(0, "BAW1*", c.arrival);
        gf_adjustParking(false);
        EXPECT_EQ(removedCallsigns().size(), c.replaced ? 1u : 0u) << c.arrival.text() << c.candidateAirline;
        EXPECT_EQ(staticCandidates.size(), c.replaced ? 1u : 0u);
    }
}

// A couple is replaced when the entries do not carry it into the next half-hour: at 20 an entry
// for 19 and 20 ends, one for 20 and 21 goes on. After half-hour 47 comes half-hour 0 of the next
// weekday, and after weekday 7 comes weekday 1, so an entry there keeps the static.
TEST_F(Adjustments, CoupleChangeAtTheNextHalfHour) {
    struct Case {
        SlotTime slot;
        std::vector<StandOption> entries;
        bool replaced;
    };
    const Case cases[] = {
        {{3, 20}, {entryOf("BAW", "A320", "BAW1", "BAW2", 3, {19, 20})}, true},
        {{3, 20}, {entryOf("BAW", "A320", "BAW1", "BAW2", 3, {20, 21})}, false},
        {{3, 47}, {entryOf("BAW", "A320", "BAW1", "BAW2", 3, {47})}, true},
        {{3, 47}, {entryOf("BAW", "A320", "BAW1", "BAW2", 3, {47}), entryOf("BAW", "A320", "BAW1", "", 4, {0})}, false},
        {{7, 47}, {entryOf("BAW", "A320", "BAW1", "BAW2", 7, {47}), entryOf("BAW", "A320", "BAW1", "", 1, {0})}, false},
    };
    parking_percentage.set(17);
    for (const auto &c : cases) {
        staticAircraft.clear();
        removalQueue.clear();
        // Set directly while the clock stays at Wednesday 10:00, so the adjustment has to work
        // from slotNow.
        slotNow = c.slot;
        stands[0].options = c.entries;
        historyStatic(0, "BAW1*", {c.slot.weekday(), 10}, "BAW1", "BAW2");
        gf_adjustParking(false);
        EXPECT_EQ(removedCallsigns().size(), c.replaced ? 1u : 0u) << c.slot.text();
        ASSERT_EQ(staticCandidates.size(), c.replaced ? 1u : 0u) << c.slot.text();
        if (!c.replaced) continue;
        const StaticCandidate &k = staticCandidates[0];
        EXPECT_EQ(k.sid, 1);
        EXPECT_EQ(k.callsignA, "BAW1");
        EXPECT_EQ(k.callsignB, "BAW2");
        EXPECT_FALSE(k.useCallsignA);
        // The replacement keeps the arrival at half-hour 10: the offset is 10 at half-hour 20 and
        // 37 at half-hour 47.
        EXPECT_EQ(k.offset, c.slot.halfHour() - 10);
    }
}

// The 66 are 8 half-hours left of Saturday, 48 of Sunday and 10 of Monday. An offset counted
// within one day would be 18 and put the arrival on Sunday.
TEST_F(Adjustments, ArrivalsMoreThanADayBack) {
    // Monday half-hour 10; the static has stood on A1 since Saturday half-hour 40, 66 half-hours back.
    struct Case {
        const char *what;
        StandOption entry;
        std::vector<std::string> removed;
        std::string candidate;
        std::int32_t offset;
    };
    const Case cases[] = {
        {"a couple change keeps the arrival", entryOf("BAW", "A320", "BAW1", "BAW2", 1, {10}), {"BAW1*"}, "BAW1", 66},
        {"a candidate that arrived later takes the stand",
         entryOf("DLH", "A320", "DLH1", "", 1, {10}),
         {"BAW1*"},
         "DLH1",
         0},
    };
    parking_percentage.set(17); // one parked aircraft wanted
    slotNow = SlotTime(1, 10);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        staticAircraft.clear();
        staticCreationQueue.clear();
        stands[0].options = {c.entry};
        historyStatic(0, "BAW1*", {6, 40}, "BAW1", "BAW2");
        gf_adjustParking(false);
        EXPECT_EQ(removedCallsigns(), c.removed);
        ASSERT_EQ(staticCandidates.size(), 1u);
        EXPECT_EQ(staticCandidates[0].callsignA, c.candidate);
        EXPECT_EQ(staticCandidates[0].offset, c.offset);
        lf_placeNextStatic();
        // Placing turns the offset back into a slot: 66 before Monday 10 is Saturday 40, and 0 is
        // Monday 10 itself.
        EXPECT_EQ(staticAircraft.back().arrival, gf_slotBefore({1, 10}, c.offset));
    }
}

TEST_F(Adjustments, AParkedTrafficStaticAgedFromItsArrivalBeyondAWeek) {
    // A parked-traffic static arrives on A1 on a Monday at 10:00; the adjustment runs on Monday at 10:30, the
    // same day or a week later, when the service reports another aircraft there an hour ago.
    const std::int64_t mondayTen = wednesdayTen - 2 * 86400;
    const auto clockAt = [this](std::int64_t t) {
        clock_.setSystemNow(SystemTime{std::chrono::seconds(t)});
        gf_refreshSlotNow();
    };
    rtstandin::ParkedAircraft report = parkedAt("50001", "KLM1", 0);
    report.seenAgo = 3600;
    startService({report});
    parking_percentage.set(17); // one parked aircraft wanted
    struct Case {
        const char *what;
        std::int64_t arrival;
        std::vector<std::string> removed, candidates, staying;
    };
    const Case cases[] = {
        {"arrived half an hour ago: it stays", mondayTen, {}, {}, {"KLM9*"}},
        {"arrived a week and half an hour ago: the report wins", mondayTen - 7 * 86400, {"KLM9*"}, {"KLM1"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        staticAircraft.clear();
        removalQueue.clear();
        // The clock has to stand at the arrival when gf_setArrival is called, and moves on to
        // Monday 10:30 only afterwards.
        clockAt(c.arrival);
        AiAircraft &t = staticOn(stands[0], "KLM9*", "KLM", "B738", LifecycleState::InSim, true);
        // The key is not the report's 0x50001, so two different aircraft compete for A1. The
        // report is an hour old: older than an arrival half an hour ago, newer than one of a week
        // ago.
        t.parkedTrafficKey = 0x50009;
        gf_setArrival(t, 0);
        clockAt(mondayTen + 1800);
        // A slot holds no week, so both cases show the same arrival and the same slotNow. The age
        // must come from something that tells the weeks apart.
        ASSERT_EQ(t.arrival, SlotTime(1, 20));
        ASSERT_EQ(slotNow.load(), SlotTime(1, 21));
        gf_adjustParking(false);
        EXPECT_EQ(removedCallsigns(), c.removed);
        std::vector<std::string> candidates, staying;
        for (const StaticCandidate &k : staticCandidates)
            candidates.push_back(k.callsignA);
        for (const StayingStatic &u : stayingStatics)
            staying.push_back(u.callsign);
        EXPECT_EQ(candidates, c.candidates);
        EXPECT_EQ(staying, c.staying);
    }
}

// A pass queues one static; an adjustment comes before the simulator has created it, and another later.
TEST_F(Adjustments, AStaticStillQueuedIsPairedAsOneInTheSimulator) {
    struct Case {
        const char *what;
        std::vector<StandOption> history;              // of A2
        std::vector<rtstandin::ParkedAircraft> parked; // the service's report at every query
        std::set<std::string> seen;                    // callsigns flying live before each adjustment
        std::vector<std::string> shown;                // after each adjustment, once placed and created
    };
    // Half-hour 21 is covered too, so no couple change gets mixed into this test.
    const StandOption baw = entryOf("BAW", "A320", "BAW12", "BAW13", 3, {20, 21}, "G-EUUA");
    rtstandin::ParkedAircraft klm = parkedAt("50001", "KLM9", 200);
    klm.registration = "PH-BXA";
    const Case cases[] = {
        {"a history static", {baw}, {}, {}, {"BAW12* G-EUUA"}},
        {"a parked-traffic static reported again", {}, {klm}, {}, {"KLM9* PH-BXA"}},
        {"a history static whose couple flies live", {baw}, {}, {"BAW13"}, {}},
    };
    // Placed and created as the engine tick and the simulator do; the removed ones are gone.
    const auto placeAndCreate = [] {
        // Statics being removed are erased before the rest become InSim; the other way round they
        // would come back to life and be counted as shown.
        while (!staticCandidates.empty())
            lf_placeNextStatic();
        std::erase_if(staticAircraft, [](const AiAircraft &s) { return s.state == LifecycleState::Removing; });
        for (AiAircraft &s : staticAircraft)
            s.state = LifecycleState::InSim;
        staticCreationQueue.clear();
    };
    const auto shown = [] {
        std::vector<std::string> statics;
        for (const AiAircraft &s : staticAircraft)
            statics.push_back(s.identity.callsign + " " + s.identity.registration);
        std::sort(statics.begin(), statics.end());
        return statics;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        staticAircraft.clear();
        staticCreationQueue.clear();
        stands[1].options = c.history;
        startService(c.parked);
        lf_fillStaticParking();
        ASSERT_EQ(staticCandidates.size(), 1u);
        lf_placeNextStatic();
        ASSERT_EQ(staticAircraft.size(), 1u);
        ASSERT_EQ(staticAircraft[0].state, LifecycleState::CreationQueued);
        // The first adjustment meets the static as CreationQueued, the second as InSim. Were the
        // queued one not paired with its own entry or report, it could be placed twice or be lost,
        // and the shown list would differ.
        for (int adjustment = 1; adjustment <= 2; ++adjustment) {
            SCOPED_TRACE(adjustment);
            // Set after the fill, so BAW13 begins to fly when its couple is already queued.
            trafficReader.seenCallsigns = c.seen;
            gf_adjustParking(false);
            placeAndCreate();
            EXPECT_EQ(shown(), c.shown);
        }
    }
}

// Half-hours 1 and 2 are not the current one, so the entries do not fill A1 here. The refused mark
// goes but the entry keeps its id, and A3, marked as taken with no aircraft on it, becomes free.
TEST_F(Adjustments, RefusedEntriesAreEnabledAgainAndUserStandsKept) {
    stands[0].options = {entryOf("BAW", "A320", "BAW1", "", 3, {1}), entryOf("BAW", "A320", "BAW2", "", 3, {2})};
    stands[0].options[1].id = 2;
    stands[0].options[1].refused = true;
    stands[2].taken = true;
    userReservedStand.set("A2");
    gf_adjustParking(false);
    EXPECT_FALSE(stands[0].options[1].refused);
    EXPECT_EQ(stands[0].options[1].id, 2);
    EXPECT_FALSE(stands[2].taken);
    EXPECT_TRUE(stands[1].reservedForUser);
}

} // namespace
} // namespace ozk::test

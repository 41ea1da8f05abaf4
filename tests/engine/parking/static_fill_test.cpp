/*
 * Checks how free stands are filled with static aircraft taken from parking history. The search
 * goes back from the current half-hour step by step through the options of each stand and puts
 * what it finds into staticCandidates. Placement then takes one candidate at a time, refuses it or
 * adds it to staticAircraft with a request in staticCreationQueue, and the engine tick passes that
 * request on to the simulator. These lists are shared state, and the search marks the stands it
 * uses as taken, so a test that runs it twice on the same stands has to clear both the marks and
 * the candidates in between.
 */
#include "engine/engine_tick.h"
#include "engine/parking/parked_traffic.h"
#include "engine/parking/static_fill.h"
#include "run_state/gui_state.h"
#include "run_state/user_aircraft_state.h"
#include "tests/engine/parking/statics_fixture.h"

#include <cmath>
#include <mutex>
#include <optional>

namespace ozk::test {
namespace {

using StaticFill = StaticsTest;

// n stands in a row 100 m apart, each with one entry of the kind at the half-hour.
void addStandsWithEntry(int n, int halfHour, bool soft = false, const std::string &prefix = "S") {
    // Numbering goes on from the stands already there, so a second call neither reuses a position
    // nor a callsign: two stands S0 and S1 are followed by T2 and T3, with callsigns BAW2 and
    // BAW3.
    const auto first = static_cast<int>(stands.size());
    for (int i = 0; i < n; ++i) {
        const std::string name = prefix + std::to_string(first + i);
        addStand(name, 100.0 * (first + i),
                 {entryOf("BAW", "A320", "BAW" + std::to_string(first + i), "", 3, {halfHour}, "", soft)});
    }
}

// Keeps the order of the list, so a comparison also checks which candidate was found first.
std::vector<std::string> candidateCallsigns() {
    std::vector<std::string> callsigns;
    for (const StaticCandidate &c : staticCandidates)
        callsigns.push_back(c.callsignA);
    return callsigns;
}

// Calculating the number also stores it as gui.maxPark, the limit that the removal of parked
// aircraft works with.
TEST_F(StaticFill, WantedNumberOfParkedAircraft) {
    struct Case {
        int stands, percent;
        std::int64_t wanted;
    };
    // Halves are rounded up: 25 % of 10 is 2.5 and gives 3, 50 % of 3 is 1.5 and gives 2, but 49 %
    // of 3 is 1.47 and gives 1. With hardly a stand and a low percentage the answer is still 1, as
    // for 0 stands at 30 % or 1 stand at 0 %, whereas 4 stands at 10 % give 0.
    const Case cases[] = {{10, 30, 3}, {10, 25, 3}, {2, 80, 2}, {2, 30, 1}, {0, 30, 1}, {0, 60, 0},
                          {1, 0, 1},   {3, 49, 1},  {3, 50, 2}, {4, 10, 0}, {7, 100, 7}};
    for (const auto &c : cases) {
        stands.clear();
        for (int i = 0; i < c.stands; ++i)
            addStand("S" + std::to_string(i), 100.0 * i);
        parking_percentage.set(c.percent);
        EXPECT_EQ(lf_wantedParkedCount(), c.wanted) << c.stands << " stands at " << c.percent << " %";
        EXPECT_EQ(gui.maxPark.load(), c.wanted);
    }
}

TEST_F(StaticFill, ClockLineAndTheSlotOfThePass) {
    // Days count from Monday as 1 and half-hours from 0, so this is the last half-hour of Friday.
    slotNow = SlotTime(5, 47);
    EXPECT_EQ(lf_logClock(), SlotTime(5, 47));
    EXPECT_NE(logFileText().find("(utc) It is day 5 (Friday), 24 hours"), std::string::npos);
}

TEST_F(StaticFill, WideningSearchLogsItsFit) {
    // Entries at half-hour 16 seen from 20 are found at the fifth step, offset 4, after four steps
    // that find nothing.
    addStandsWithEntry(7, 16);
    parking_percentage.set(100);
    lf_fillFromHistory({3, 20}, lf_wantedParkedCount(), 0);
    EXPECT_EQ(staticCandidates.size(), 7u);
    EXPECT_EQ(staticCandidates.front().offset, 4);
    EXPECT_EQ(realFit, 4);
    // -1 means that no search for soft entries was made, as opposed to 0, a search that ended at
    // its first step.
    EXPECT_EQ(softFit, -1);
    // The log turns steps into hours with the current half-hour included: offset 4 is 5 half-hours
    // or 2.5 hours, and half-hour 20 is written as 10.5.
    EXPECT_NE(logFileText().find("7 real positions found, Max fit=24 hours, day 3, hh:20 or 10.5 hrs fit: 2.5 hour"),
              std::string::npos);
    WEEK.set(true);
    // Five steps back plus the current one are 6 half-hours, the 3 hours expected in the log line.
    MAX_FIT.set(5);
    // The first search took all seven stands; without this the second would find none free.
    for (Stand &s : stands)
        s.taken = false;
    staticCandidates.clear();
    lf_fillFromHistory({3, 20}, 1, 0);
    EXPECT_NE(logFileText().find("7 real positions found, Max fit=3 hours, week, hh:20 or 10.5 hrs fit: 2.5 hour"),
              std::string::npos);
    // The log names the seven that were found, but just the one that was wanted is kept.
    EXPECT_EQ(staticCandidates.size(), 1u);
}

TEST_F(StaticFill, MaxFitZeroSearchesOneStepOnly) {
    MAX_FIT.set(0);
    PARK_SOFT.set(true);
    addStandsWithEntry(2, 19);
    addStandsWithEntry(2, 19, true, "T");
    // The fifth stand, hence BAW4. Its entry alone lies at half-hour 20; the four at 19 are one
    // step too far back, for the real and the soft search alike.
    addStandsWithEntry(1, 20, false, "U");
    parking_percentage.set(100);
    lf_fillFromHistory({3, 20}, lf_wantedParkedCount(), 0);
    EXPECT_EQ(candidateCallsigns(), std::vector<std::string>{"BAW4"});
    EXPECT_EQ(realFit, 0);
    EXPECT_EQ(softFit, 0);
    EXPECT_NE(logFileText().find("Max fit=0.5 hours"), std::string::npos);
}

// Soft entries are searched just when the real ones fall short and PARK_SOFT or PARK_FAKE allows
// it. staticMark tells whether that happened.
TEST_F(StaticFill, RealEntriesFirstThenSoftWhenShort) {
    struct Case {
        int percent;
        bool parkSoft, parkFake;
        std::size_t candidates;
        bool staticMark;
        std::int32_t realFit, softFit;
    };
    // With four stands, 50 % asks for 2 and the real entries meet that at step 0. With 100 % the
    // real search goes on for two more until its last step, 47, and the soft search then finds its
    // two at step 0.
    const Case cases[] = {
        {50, true, false, 2, false, 0, -1},   // the real entries reach the wanted number
        {100, true, false, 4, true, 47, 0},   // short: the soft entries add theirs
        {100, false, true, 4, true, 47, 0},   // fake entries are soft entries too
        {100, false, false, 2, false, 47, -1} // neither: no soft search
    };
    for (const auto &c : cases) {
        stands.clear();
        staticCandidates.clear();
        // Set back by hand, because the row before may have left it on.
        gui.staticMark = false;
        addStandsWithEntry(2, 20);
        addStandsWithEntry(2, 20, true, "T");
        parking_percentage.set(c.percent);
        PARK_SOFT.set(c.parkSoft);
        PARK_FAKE.set(c.parkFake);
        lf_fillFromHistory({3, 20}, lf_wantedParkedCount(), 0);
        EXPECT_EQ(staticCandidates.size(), c.candidates) << c.percent;
        EXPECT_EQ(gui.staticMark.load(), c.staticMark) << c.percent;
        EXPECT_EQ(softFit, c.softFit) << c.percent;
        EXPECT_EQ(realFit, c.realFit) << c.percent;
    }
}

TEST_F(StaticFill, EarlierStepsWinOverTheLastOne) {
    // Step 0 finds S0; step 1 finds S1 and S2 of which one is too many.
    addStandsWithEntry(1, 20);
    addStandsWithEntry(2, 19);
    addStandsWithEntry(3, 10); // never reached
    lf_fillFromHistory({3, 20}, 2, 0);
    EXPECT_EQ(candidateCallsigns(), (std::vector<std::string>{"BAW0", "BAW1"}));
    // Present aircraft count against the wanted number.
    for (Stand &s : stands)
        s.taken = false;
    staticCandidates.clear();
    // Stands for an aircraft already present, which is why the next call passes 1 as the number
    // parked. Of the 2 wanted just one is left to find, and step 0 supplies it, so step 1 is not
    // reached.
    stands[5].markTaken();
    lf_fillFromHistory({3, 20}, 2, 1);
    EXPECT_EQ(candidateCallsigns(), std::vector<std::string>{"BAW0"});
}

// Adds to the statics fixture a small aircraft type and two stands close enough together to be in
// each other's way.
class StaticPlacement : public StaticsTest {
protected:
    StaticPlacement() {
        // Goes on the end of the scanned liveries, so the list is sorted again before it is
        // processed. The tests that need a C172 find it under the airline PVT.
        scannedLiveries.push_back({"PVT", "C172", "PVT C172 title", "", 0, false});
        std::stable_sort(scannedLiveries.begin(), scannedLiveries.end());
        lf_processScannedLiveries();
        // Headings of stands are in radians; the simulator gets degrees, so this one has to arrive
        // there as 90.
        addStand("A1", 0).heading = M_PI / 2;
        addStand("A2", 30);
        // Adjacency is entered by hand here and does not follow from the 30 m between the stands.
        makeAdjacent(stands[0], stands[1]);
    }
    static StaticCandidate candidate(const std::string &callsignA, std::int32_t sid = 1,
                                     const std::string &airline = "BAW", const std::string &type = "A320") {
        return {0, 0, airline, type, sid, callsignA, "", "", false, true};
    }
};

// Follows one candidate into both places it ends up in, the record in staticAircraft and the
// request for the simulator, which are tied together by the same number as key and hexId.
TEST_F(StaticPlacement, ACandidateBecomesAQueuedStatic) {
    slotNow = SlotTime(1, 3);
    staticCandidates.push_back({45678, 6, "BAW", "A320", 1, "BAW12__", "BAW13", "G-EUUA", true, true});
    lf_placeNextStatic();
    EXPECT_TRUE(staticCandidates.empty());
    ASSERT_EQ(staticAircraft.size(), 1u);
    const AiAircraft &s = staticAircraft[0];
    // The underscores at the end are dropped and a star is added to mark a static, while the
    // couple callsigns below keep the text as it was given.
    EXPECT_EQ(s.identity.callsign, "BAW12*");
    EXPECT_EQ(s.identity.coupleCallsignA, "BAW12__");
    EXPECT_EQ(s.identity.coupleCallsignB, "BAW13");
    EXPECT_EQ(s.identity.registration, "G-EUUA");
    EXPECT_EQ(s.key, 1);
    EXPECT_EQ(s.standId, 1);
    EXPECT_EQ(s.state, LifecycleState::CreationQueued);
    // Six half-hours before Monday 3: 3 - 6 = -3 becomes 45 of the day before, and the day before
    // Monday is Sunday, day 7.
    EXPECT_EQ(s.arrival, SlotTime(7, 45));
    EXPECT_TRUE(s.fromParkedTraffic);
    EXPECT_EQ(s.parkedTrafficKey, 45678);
    EXPECT_EQ(s.liveryTitle, "BAW A320 title");
    ASSERT_EQ(staticCreationQueue.size(), 1u);
    const AiCreateRequest &r = staticCreationQueue.front();
    EXPECT_EQ(r.callsign, "BAW12*");
    EXPECT_EQ(r.hexId, 1);
    EXPECT_EQ(r.liveryTitle, "BAW A320 title");
    EXPECT_DOUBLE_EQ(r.initPos.Latitude, stands[0].lat);
    EXPECT_DOUBLE_EQ(r.initPos.Longitude, stands[0].lon);
    EXPECT_NEAR(r.initPos.Heading, 90.0, 1e-9);
    EXPECT_EQ(r.initPos.OnGround, 1u);
    EXPECT_EQ(r.initPos.Altitude, 0.0);
}

// Creations leave at most every 50 ticks and live ones go first. A candidate is placed on one such
// occasion and its request leaves on the next, which gives 0 for the live aircraft, placement at
// 50 and departures at 100 and 150.
TEST_F(StaticPlacement, TheTickPlacesOneCandidateEachTimeACreationMayLeave) {
    // Candidates are taken from the back, so BAW1 is created before BAW2.
    staticCandidates = {candidate("BAW2", 2), candidate("BAW1", 1)};
    liveCreationQueue.push_back(requestOf("EZY7", 40007));
    std::vector<std::pair<int, std::string>> created;
    for (int t = 0; t <= 150; ++t) {
        gf_engineTick();
        // aiCreateQueue is shared under this mutex, so it is held while reading and clearing. The
        // clearing makes each request appear once, with the tick at which it left.
        const std::lock_guard lock(simRequestMutex);
        for (const AiCreateRequest &r : aiCreateQueue)
            created.emplace_back(t, r.callsign);
        aiCreateQueue.clear();
        if (t == 0) {
            EXPECT_EQ(staticCandidates.size(), 2u) << "no placement while a live creation leaves";
        }
        if (t == 50) {
            EXPECT_EQ(staticCreationQueue.size(), 1u);
        }
    }
    EXPECT_EQ(created, (std::vector<std::pair<int, std::string>>{{0, "EZY7"}, {100, "BAW1*"}, {150, "BAW2*"}}));
    EXPECT_TRUE(staticCandidates.empty());
}

// Keys run from 1 to 9999 and then start again, so an old static may still hold the next number.
// The search goes on until one is free: after 9999 with 1 and 2 in use it gives 3.
TEST_F(StaticPlacement, KeysWrapAfter9999AndSkipKeysInUse) {
    struct Case {
        std::uint32_t counter;
        std::vector<std::int32_t> inUse;
        std::int32_t key;
    };
    const Case cases[] = {{16, {}, 17}, {9998, {}, 9999}, {9999, {}, 1}, {9999, {1, 2}, 3}, {4, {5}, 6}};
    for (const auto &c : cases) {
        staticAircraft.clear();
        staticCreationQueue.clear();
        // Put on A2, so that the stand of the candidate, A1, stays free.
        for (const std::int32_t key : c.inUse)
            staticOn(stands[1], "X*").key = key;
        staticKeyCounter = c.counter;
        // Has no callsign of its own, so the name is made up from airline and key, for example
        // PVT17*.
        staticCandidates.push_back(candidate("", 1, "PVT", "C172"));
        lf_placeNextStatic();
        ASSERT_FALSE(staticCreationQueue.empty());
        EXPECT_EQ(staticCreationQueue.back().hexId, c.key) << c.counter;
        EXPECT_EQ(staticAircraft.back().identity.callsign, "PVT" + std::to_string(c.key) + "*");
    }
}

// A candidate that is refused is taken out of the list and not tried again, and it leaves neither
// a record nor a request behind.
TEST_F(StaticPlacement, CandidatesThatCannotBePlacedAreDropped) {
    struct Case {
        const char *what;
        std::int32_t sid;
        FlightPhase livePhase;
        std::int32_t liveStand;
        const char *type;
        const char *logLine;
    };
    // In the last two rows the live aircraft just taxies, so the refusal has to come from the
    // unknown stand or the missing livery and not from the aircraft.
    const Case cases[] = {
        {"live standing here", 1, FlightPhase::Parked, 1, "A320",
         "A1      : no static parking for BAW1, live aircraft LIVE1 standing here"},
        {"live taxiing to it", 1, FlightPhase::TaxiToStand, 1, "A320", "live aircraft LIVE1 standing here"},
        {"live adjacent", 1, FlightPhase::Parked, 2, "A320",
         "A1      : no static parking for BAW1, live aircraft LIVE1 is adjacent at A2, possibly colliding"},
        {"unknown stand", 9, FlightPhase::Taxi, 1, "A320", "stand with id 9 not found"},
        {"no livery", 1, FlightPhase::Taxi, 1, "A388", "no livery match"},
    };
    for (const auto &c : cases) {
        liveAircraft.clear();
        LiveAircraft live = liveOf("LIVE1", 40001, LifecycleState::InSim);
        live.phase = c.livePhase;
        live.standId = c.liveStand;
        live.standLat = stands[c.liveStand - 1].lat;
        // Stand ids start at 1 and the vector at 0.
        live.standLon = stands[c.liveStand - 1].lon;
        liveAircraft.push_back(live);
        staticCandidates.push_back(candidate("BAW1", c.sid, "BAW", c.type));
        lf_placeNextStatic();
        EXPECT_TRUE(staticCandidates.empty()) << c.what;
        EXPECT_TRUE(staticAircraft.empty()) << c.what;
        EXPECT_TRUE(staticCreationQueue.empty()) << c.what;
        EXPECT_NE(logFileText().find(c.logLine), std::string::npos) << c.what;
    }
    // A live aircraft that only taxis past is no obstacle.
    staticCandidates.push_back(candidate("BAW1"));
    // The taxiing aircraft of the last row is still there with stand 1 as its own, and A1 is used
    // all the same.
    lf_placeNextStatic();
    EXPECT_EQ(staticAircraft.size(), 1u);
}

TEST_F(StaticPlacement, ACandidateWhoseAircraftAppearedLiveIsNotPlaced) {
    // The candidate stands for BAW12:BAW13, G-EUUA, reported parked as 45678; the live aircraft flies.
    struct Case {
        const char *what;
        const char *callsign;
        const char *registration;
        std::int32_t key;
        LifecycleState state;
        bool placed;
    };
    // One match is enough, be it a callsign, the registration or the hex id. Aircraft not yet
    // created block the candidate too, since they are about to appear; one being removed does not.
    const Case cases[] = {
        {"its callsign A", "BAW12", "", 40001, LifecycleState::InSim, false},
        {"its callsign A with _", "BAW12_", "", 40001, LifecycleState::InSim, false},
        {"its callsign B", "BAW13", "", 40001, LifecycleState::InSim, false},
        {"its registration", "EZY7", "G-EUUA", 40001, LifecycleState::InSim, false},
        {"its hex id", "EZY7", "", 45678, LifecycleState::InSim, false},
        {"queued for creation", "BAW12", "", 40001, LifecycleState::CreationQueued, false},
        {"waiting for admission", "BAW12", "", 40001, LifecycleState::NotCreated, false},
        {"being removed", "BAW12", "", 40001, LifecycleState::Removing, true},
        {"another aircraft", "EZY7", "G-EZAA", 40001, LifecycleState::InSim, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        staticAircraft.clear();
        staticCreationQueue.clear();
        LiveAircraft live = liveOf(c.callsign, c.key, c.state, 301);
        live.identity.registration = c.registration;
        // In the air, so it cannot be refused for standing on or beside the stand, and the
        // identity alone decides.
        live.phase = FlightPhase::Airborne;
        liveAircraft = {live};
        staticCandidates.push_back({45678, 0, "BAW", "A320", 1, "BAW12", "BAW13", "G-EUUA", true, true});
        lf_placeNextStatic();
        EXPECT_TRUE(staticCandidates.empty());
        EXPECT_EQ(staticAircraft.size(), c.placed ? 1u : 0u);
        EXPECT_EQ(staticCreationQueue.size(), c.placed ? 1u : 0u);
    }
    EXPECT_NE(logFileText().find("A1      : no static parking for BAW12, live aircraft EZY7 is the same aircraft"),
              std::string::npos);
}

// A stand reached by the user after the search must still be refused at placement, so the position
// is checked again here. On the ground the half spans are compared with the distance; in the air
// the user is no obstacle.
TEST_F(StaticPlacement, NoStaticBesideTheUser) {
    // A1 and A2 lie 30 m apart: two A320s (half spans 17.9 m) would touch.
    struct Case {
        const char *what;
        double userNorthM;
        bool onGround;
        std::optional<double> userHalfSpanM;
        std::int32_t sid;
        const char *type;
        bool placed;
    };
    // Two half spans of 17.9 m need 35.8 m and the stands are 30 m apart. When the half span is
    // not known, just the stand under the user is refused and the one beside it is allowed.
    const Case cases[] = {
        {"the user on the stand beside it", 0, true, 17.9, 2, "A320", false},
        {"the user on the stand itself, reached after the pass", 30, true, 17.9, 2, "A320", false},
        {"spans that fit", 0, true, 5.0, 2, "C172", true},
        {"the user in the air", 0, false, 17.9, 2, "A320", true},
        {"half span not known: the stand under the user", 30, true, std::nullopt, 2, "A320", false},
        {"half span not known: the stand beside it", 30, true, std::nullopt, 1, "A320", true},
    };
    for (const auto &c : cases) {
        staticAircraft.clear();
        staticCreationQueue.clear();
        userOnGround = c.onGround;
        {
            // Position and half span are changed together under the mutex, and the inner block
            // lets go of it before the placement runs.
            const std::lock_guard lock(userAcMutex);
            userAcSnapshot.latitude = northOf(c.userNorthM).lat;
            userAcSnapshot.longitude = northOf(c.userNorthM).lon;
            userHalfSpanNm = c.userHalfSpanM ? std::optional(*c.userHalfSpanM * metre) : std::nullopt;
        }
        // The C172 has its livery under PVT, so the airline has to change with the type or the
        // candidate would fail for want of a livery.
        staticCandidates.push_back(candidate("BAW1", c.sid, c.type == std::string("C172") ? "PVT" : "BAW", c.type));
        lf_placeNextStatic();
        EXPECT_EQ(staticAircraft.size(), c.placed ? 1u : 0u) << c.what;
    }
    // The pass keeps the user's stand and its neighbours free of history statics.
    addStand("A3", 500);
    for (Stand &s : stands)
        s.options = {entryOf("BAW", "A320", "BAW" + s.parkposId, "", 3, {20})};
    userOnGround = true;
    {
        const std::lock_guard lock(userAcMutex);
        userAcSnapshot.latitude = northOf(0).lat;
        userAcSnapshot.longitude = northOf(0).lon;
        // Even without a half span the search leaves out A2 beside the user, which is stricter
        // than the placement above. Just A3, 500 m away, remains.
        userHalfSpanNm.reset();
    }
    parking_percentage.set(100);
    lf_fillStaticParking();
    ASSERT_EQ(staticCandidates.size(), 1u);
    EXPECT_EQ(staticCandidates[0].sid, 3);
}

// Underscores go from the end alone, and the star is not doubled.
TEST_F(StaticPlacement, StaticCallsigns) {
    struct Case {
        std::string a, b;
        bool useA;
        std::string callsign;
    };
    // A_B keeps the underscore inside it, DEF1* keeps its single star, and a callsign that is
    // empty or made of underscores ends as a bare star. The second case shows callsign B being
    // used when the flag says so.
    for (const Case &c : {Case{"ABC123__", "ABC124", true, "ABC123*"}, Case{"ABC123", "ABC124_", false, "ABC124*"},
                          Case{"DEF1*", "", true, "DEF1*"}, Case{"___", "", true, "*"}, Case{"", "", true, "*"},
                          Case{"A_B", "", true, "A_B*"}}) {
        StaticCandidate candidate;
        candidate.callsignA = c.a;
        candidate.callsignB = c.b;
        candidate.useCallsignA = c.useA;
        EXPECT_EQ(gf_staticCallsign(candidate), c.callsign) << c.a << " " << c.b;
    }
}

} // namespace
} // namespace ozk::test

// Parking limits: live aircraft parked too long, the wanted number of parked aircraft, the flush of the
// statics, the user's reserved stand, the panel counts and the callsign of a static aircraft.
#include "engine/parking/parking_limits.h"

#include "platform/clock.h"
#include "tests/engine/parking/parked_fixture.h"
#include "tests/support/work_folder.h"
#include "traffic_service/credential.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

// Parking times are counted in steps of 100 ns, so one minute is 60 x 10,000,000 of them.
constexpr std::int64_t minute100ns = 600'000'000;

// Gives each test three stands 100 m apart and a clock that the test moves itself. Stand ids start
// at 1, so A1 is 1, A2 is 2 and A3 is 3, and the helpers below name the stands by those ids.
class ParkingLimits : public ParkedTest {
protected:
    // The stands are listed before numberStands() runs, because it works on the finished list and
    // the helpers rely on the ids that result.
    ParkingLimits() {
        setClock(&clock_);
        stands = {standAt("A1", 0, 40), standAt("A2", 100, 40), standAt("A3", 200, 40)};
        numberStands();
    }
    // The engine holds a plain pointer to clock_, a member that is destroyed right after this
    // body, so the pointer has to be dropped here.
    ~ParkingLimits() override { setClock(nullptr); }

    // A live aircraft on stand sid (its position that of A1), Parked and in the simulator since `minutes` ago
    // (by the wall clock).
    static LiveAircraft parkedFor(const std::string &callsign, std::int32_t key, double minutes,
                                  AircraftCategory category = AircraftCategory::Large, std::int32_t sid = 1) {
        // The position stays that of A1 whatever sid says. Tests that pass sid 2 or 3 depend on
        // the id alone, not on where the aircraft stands.
        LiveAircraft aircraft = liveAt(callsign, key, northOf(0), FlightPhase::Parked);
        aircraft.category = category;
        aircraft.standId = sid;
        aircraft.standLat = northOf(0).lat;
        aircraft.standLon = northOf(0).lon;
        // Fractions of a minute survive: 90.9 minutes becomes 54,540,000,000 steps before the cast
        // cuts off what is left.
        aircraft.parkedAt = gf_wallTime100ns() - static_cast<std::int64_t>(minutes * minute100ns);
        // The last report at the stand and the moment of parking start out equal. A test that
        // needs them to differ overwrites both afterwards.
        aircraft.parkedSince = aircraft.parkedAt;
        return aircraft;
    }

    // Every static made here gets stand 2, even several in one test, because those tests choose
    // between statics by arrival and state and not by stand.
    static AiAircraft arrivedAt(const std::string &callsign, std::int32_t key, SlotTime arrival,
                                LifecycleState state = LifecycleState::InSim) {
        AiAircraft parked = staticOf(callsign, key, 2, northOf(100), state);
        arriveAt(parked, arrival);
        return parked;
    }

    // Packs each aircraft into one string so that a whole list is compared at once: MON*:2 is in
    // the simulator, MON*:4 is being removed, SUN*:1c is queued with its creation cancelled. The
    // digits are the values of LifecycleState, so reordering that enum changes the expected
    // strings.
    static std::vector<std::string> states(const std::vector<AiAircraft> &list) {
        std::vector<std::string> out;
        for (const AiAircraft &a : list)
            out.push_back(a.identity.callsign + ":" + std::to_string(static_cast<int>(a.state)) +
                          (a.cancelCreation ? "c" : ""));
        return out;
    }

    // Some tests compare a result with the wall time for equality, which works just because time
    // stands still between two calls.
    ManualClock clock_;
};

// The limit depends on the category, and two things suspend it: INITIAL_LOAD_ONLY and having been
// seen at the stand. The first still lists the true minutes, the second lists 0.
TEST_F(ParkingLimits, LiveParkedTooLongAreRemovedAndTheRestListed) {
    struct Case {
        AircraftCategory category;
        double minutes;
        bool seenAtStand;
        bool initialLoadOnly;
        bool removed;
        std::int32_t listedMinutes;
    };
    // The rows sit on either side of each limit. A Large aircraft at 90.9 minutes stays and is
    // listed with 90, at 91 it goes; a Heavy one has until 181. The listed minutes are whole ones,
    // cut and not rounded. Where the aircraft is removed the last column is not read.
    const Case cases[] = {
        {AircraftCategory::Large, 90.9, false, false, false, 90},
        {AircraftCategory::Large, 91, false, false, true, 0},
        {AircraftCategory::Heavy, 180.9, false, false, false, 180},
        {AircraftCategory::Heavy, 181, false, false, true, 0},
        {AircraftCategory::Large, 91, false, true, false, 91},
        {AircraftCategory::Light, 500, true, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutes << " min, category " << static_cast<int>(c.category));
        // Set in every pass, also to false, so that the one row that turns it on does not affect
        // the row after it.
        INITIAL_LOAD_ONLY.set(c.initialLoadOnly);
        LiveAircraft aircraft = parkedFor("P1", 40001, c.minutes, c.category);
        aircraft.seenAtStand = c.seenAtStand;
        liveAircraft = {aircraft};
        // This loop does not call resetEngine(), so the list of the previous case is emptied by
        // hand.
        liveParkedList.clear();
        gf_listLiveParked();
        EXPECT_EQ(liveAircraft[0].state == LifecycleState::Removing, c.removed);
        // An ASSERT and not an EXPECT, because the checks below read element 0.
        ASSERT_EQ(liveParkedList.size(), c.removed ? 0u : 1u);
        if (!c.removed) {
            EXPECT_EQ(liveParkedList[0].callsign, "P1");
            EXPECT_EQ(liveParkedList[0].standId, 1);
            EXPECT_EQ(liveParkedList[0].minutesParked, c.listedMinutes);
        }
    }
}

// The order goes by the minutes listed and not by the real stay: SEEN has stood for 80 minutes but
// counts as 0, so it comes before SHORT with 10 and LONG with 60.
TEST_F(ParkingLimits, LiveParkedListLongestLastAndOnlyParkedInSim) {
    LiveAircraft seen = parkedFor("SEEN", 40001, 80);
    seen.seenAtStand = true;
    LiveAircraft taxiing = parkedFor("TAXI", 40004, 30);
    taxiing.phase = FlightPhase::Taxi;
    LiveAircraft leaving = parkedFor("GONE", 40005, 30);
    leaving.state = LifecycleState::Removing;
    // Listed out of order on purpose: keeping the order of liveAircraft would give LONG, SEEN,
    // SHORT and fail. The taxiing aircraft and the one being removed have to be missing from the
    // result.
    liveAircraft = {parkedFor("LONG", 40002, 60), seen, taxiing, parkedFor("SHORT", 40003, 10), leaving};
    gf_listLiveParked();
    std::vector<std::string> order;
    for (const auto &entry : liveParkedList)
        order.push_back(entry.callsign);
    EXPECT_EQ(order, (std::vector<std::string>{"SEEN", "SHORT", "LONG"}));
}

// One call takes at most one live and one static aircraft, however far the limit is exceeded:
// eight aircraft over a limit of five still lose just two. Live aircraft are measured alone
// against the limit, statics together with the live ones.
TEST_F(ParkingLimits, MaxParkRemovesLongestLiveAndEarliestStatic) {
    struct Case {
        const char *what;
        std::int32_t maxPark;
        int liveParked;
        int statics;
        bool initialLoadOnly;
        bool parkTrafficOnly;
        bool liveRemoved;
        bool staticRemoved;
        // Has a default so that the rows above the last can leave it out; the last one turns it
        // off to show that parked traffic only has no effect without the key.
        bool serviceKey = true;
    };
    // With 6 live and 2 statics, a limit of 7 is kept by the live ones (6) but not by the total
    // (8), so a static alone goes; a limit of 8 is just met. A limit of 0 never costs the live
    // aircraft here, but it does cost the static.
    const Case cases[] = {
        {"six live and two statics over five", 5, 6, 2, false, false, true, true},
        {"the same with initial load only", 5, 6, 2, true, false, false, true},
        {"the same with parked traffic only", 5, 6, 2, false, true, false, false},
        {"within the limit", 8, 6, 2, false, false, false, false},
        {"statics alone over the limit", 7, 6, 2, false, false, false, true},
        {"max park 0 with one parked", 0, 1, 1, false, false, false, true},
        {"max park 0 without statics", 0, 1, 0, false, false, false, false},
        {"parked traffic only without a service key counts as off", 5, 6, 2, false, true, true, true, false},
    };
    slotNow = SlotTime{3, 20};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        gui.maxPark = c.maxPark;
        INITIAL_LOAD_ONLY.set(c.initialLoadOnly);
        RT_PARKTRAFFIC_ONLY.set(c.parkTrafficOnly);
        hasRtCredential = c.serviceKey;
        // The minutes parked come out as 10, 11, 12, 60, 14 and 15, so L3 has stood longest
        // without being first or last in the list.
        for (int i = 0; i < c.liveParked; ++i)
            liveAircraft.push_back(parkedFor("L" + std::to_string(i), 40001 + i, 10 + (i == 3 ? 50 : i)));
        // Arrivals run backwards, half-hour 10 for S0* and 9 for S1*, which makes the last static
        // the earliest one.
        for (int i = 0; i < c.statics; ++i)
            staticAircraft.push_back(arrivedAt("S" + std::to_string(i) + "*", 1 + i, SlotTime{3, 10 - i}));
        // The log grows across the cases. Remembering its length lets the check below search just
        // what this case wrote.
        const std::size_t logged = logFileText().size();

        gf_enforceMaxPark(0);

        for (int i = 0; i < c.liveParked; ++i)
            EXPECT_EQ(liveAircraft[i].state == LifecycleState::Removing, c.liveRemoved && i == 3) << i;
        for (int i = 0; i < c.statics; ++i)
            EXPECT_EQ(staticAircraft[i].state == LifecycleState::Removing, c.staticRemoved && i == c.statics - 1) << i;
        EXPECT_EQ(logFileText().substr(logged).find("A1: L3       max park exceeded, removed") != std::string::npos,
                  c.liveRemoved);
    }
    // Leaves the flag off for the tests that follow, whichever row ran last.
    hasRtCredential = false;
}

// The argument is the number of aircraft about to park. Two parked under a limit of 2 are within
// it, but with one more to come the total is 3, and L1 with 30 minutes goes before L2 with 20.
TEST_F(ParkingLimits, MaxParkNewcomerCounts) {
    gui.maxPark = 2;
    liveAircraft = {parkedFor("L1", 40001, 30), parkedFor("L2", 40002, 20)};
    gf_enforceMaxPark(0);
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::InSim);
    gf_enforceMaxPark(1);
    EXPECT_EQ(liveAircraft[0].state, LifecycleState::Removing);
    EXPECT_EQ(liveAircraft[1].state, LifecycleState::InSim);
}

// The choice goes by parkedSince and not by parkedAt, which moves on with each report at the
// stand. Ties are settled by the lower key, so the result does not depend on the order of the
// list.
TEST_F(ParkingLimits, MaxParkRemovesTheOneStandingLongestSinceItParked) {
    constexpr std::int64_t second100ns = 10'000'000;
    struct Parked {
        std::int32_t key;
        std::int64_t parkedAgo; // 100 ns
        std::int64_t reportedAgo;
    };
    // Each row has three aircraft under a limit of 2, so exactly one must go, and removed holds
    // its key.
    struct Case {
        const char *what;
        std::vector<Parked> parked; // in list order; the last has just parked
        std::int32_t removed;
    };
    // In the second row the times are 0.2 s and 0.8 s ago. Compared in whole seconds they would be
    // equal and 40001 would go by its key; compared in full, 40002 is the earlier. In the third
    // row 40001 goes although it is listed second.
    const Case cases[] = {
        {"a report at the stand just now does not count",
         {{40001, 10 * minute100ns, 0}, {40002, 30 * minute100ns, 0}, {40003, 0, 0}},
         40002},
        {"within one second the earlier goes, not the first listed",
         {{40001, second100ns / 5, 0}, {40002, 4 * second100ns / 5, 0}, {40003, 0, 0}},
         40002},
        {"equal times go by key, not by the list", {{40002, 0, 0}, {40001, 0, 0}, {40003, 0, 0}}, 40001},
    };
    // Set once before the loop, so the test relies on resetEngine() leaving the limit as it is.
    gui.maxPark = 2;
    // Read once, so that the ages of one case are measured from the same instant and equal ages
    // give equal times.
    const std::int64_t now = gf_wallTime100ns();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        for (const Parked &p : c.parked) {
            // Made with a stay of 0 minutes, after which both times are replaced by those of the
            // row.
            liveAircraft.push_back(parkedFor(fmt::format("L{}", p.key), p.key, 0));
            liveAircraft.back().parkedSince = now - p.parkedAgo;
            liveAircraft.back().parkedAt = now - p.reportedAgo;
        }
        gf_enforceMaxPark(0);
        for (const LiveAircraft &a : liveAircraft)
            EXPECT_EQ(a.state == LifecycleState::Removing, a.key == c.removed) << a.identity.callsign;
    }
}

// gf_keepParkedTimes() notes the parking times before the live list is lost, and
// gf_parkedSinceOnStand() looks them up when an aircraft is placed again. A time is handed back
// when key and stand agree and the reset is recent: one minute is accepted, eleven are not.
// Otherwise parking starts now.
TEST_F(ParkingLimits, APlacementAfterARestartKeepsTheTimeItParked) {
    struct Case {
        const char *what;
        std::int32_t key;
        double standNorthM;
        int minutesAfterReset;
        bool kept;
    };
    const Case cases[] = {
        {"on the stand it stood on", 40001, 0, 1, true},
        {"on another stand", 40001, 100, 1, false},
        {"another aircraft", 40002, 0, 1, false},
        {"eleven minutes after the reset", 40001, 0, 11, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        liveAircraft = {parkedFor("KLM1", 40001, 30)};
        const std::int64_t parkedSince = liveAircraft[0].parkedSince;
        // Has to come before the clear below, since it takes the times from liveAircraft.
        gf_keepParkedTimes();
        liveAircraft.clear();
        // The clock is not turned back between cases. That does no harm, because parkedFor()
        // counts back from the current time in each one.
        clock_.advance(std::chrono::minutes(c.minutesAfterReset));
        LiveAircraft placed = liveAt("KLM1", c.key, northOf(c.standNorthM), FlightPhase::Parked);
        placed.standLat = northOf(c.standNorthM).lat;
        placed.standLon = northOf(c.standNorthM).lon;
        // With the time kept the answer lies 31 minutes back, the 30 it had been parked plus the
        // one since the reset.
        EXPECT_EQ(gf_parkedSinceOnStand(placed), c.kept ? parkedSince : gf_wallTime100ns());
        // Used once: placed again later it parks then.
        placed.key = 40001;
        placed.standLat = northOf(0).lat;
        placed.standLon = northOf(0).lon;
        // Checked just where the time was handed back. What a failed lookup does to the noted
        // entry is left open by this test.
        if (c.kept) {
            EXPECT_EQ(gf_parkedSinceOnStand(placed), gf_wallTime100ns());
        }
    }
}

// Arrivals carry no date, so their age is counted backwards from now around the week. From
// Wednesday 10, Sunday 40 is 8 + 48 + 48 + 10 = 114 half-hours ago, Monday 5 is 101 and Tuesday 20
// is 38. A plain comparison of day numbers would take Sunday's for the latest.
TEST_F(ParkingLimits, EarliestStaticChosenByStateAroundTheWeek) {
    // Now Wednesday: a Sunday arrival is the earliest, then Monday, then Tuesday.
    const SlotTime sunday{7, 40}, monday{1, 5}, tuesday{2, 20};
    struct Case {
        const char *what;
        LifecycleState sundayState;
        bool sundayRequestQueued;
        bool sundayCancelled;
        std::vector<std::string> after;
    };
    // What happens to the chosen static depends on how far its creation has got. In the simulator
    // it is marked for removal; with its request still waiting, both request and record vanish;
    // with the request already sent, the record stays and is marked cancelled. One that is already
    // leaving is skipped and the next earliest is taken.
    const Case cases[] = {
        {"all in the simulator: Sunday's", LifecycleState::InSim, false, false, {"TUE*:2", "SUN*:4", "MON*:2"}},
        {"Sunday's removing: passed over for Monday's",
         LifecycleState::Removing,
         false,
         false,
         {"TUE*:2", "SUN*:4", "MON*:4"}},
        {"Sunday's queued: its request dropped", LifecycleState::CreationQueued, true, false, {"TUE*:2", "MON*:2"}},
        {"Sunday's sent: cancelled", LifecycleState::CreationQueued, false, false, {"TUE*:2", "SUN*:1c", "MON*:2"}},
        {"Sunday's already cancelled: passed over",
         LifecycleState::CreationQueued,
         false,
         true,
         {"TUE*:2", "SUN*:1c", "MON*:4"}},
    };
    slotNow = SlotTime{3, 10};
    gui.maxPark = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        AiAircraft sun = arrivedAt("SUN*", 2, sunday, c.sundayState);
        sun.cancelCreation = c.sundayCancelled;
        // The earliest stands in the middle, so taking the first or the last of the list would
        // fail.
        staticAircraft = {arrivedAt("TUE*", 1, tuesday), sun, arrivedAt("MON*", 3, monday)};
        // The state is CreationQueued in both cases. The request still being in this queue is what
        // tells a waiting creation from one already sent.
        if (c.sundayRequestQueued) staticCreationQueue.push_back(requestOf("SUN*", 2));
        gf_enforceMaxPark(1);
        EXPECT_EQ(states(staticAircraft), c.after);
        // Holds for each row: the queue was either empty from the start or held just the request
        // that had to be dropped.
        EXPECT_TRUE(staticCreationQueue.empty());
    }
}

// The argument is how many to remove, longest stay first: 0 removes none, 2 takes OLD (60 minutes)
// and MID (30), and 5 takes the three that are parked and then stops.
TEST_F(ParkingLimits, LongestParkedLiveRemoved) {
    for (const std::int64_t n : {0, 2, 5}) {
        SCOPED_TRACE(n);
        resetEngine();
        // With 500 minutes it would be the first to go if the phase were not looked at.
        LiveAircraft taxiing = parkedFor("TAXI", 40009, 500);
        taxiing.phase = FlightPhase::TaxiToStand;
        liveAircraft = {parkedFor("MID", 40001, 30), parkedFor("NEW", 40002, 5), taxiing,
                        parkedFor("OLD", 40003, 60, AircraftCategory::Large, 2)};
        const std::size_t logged = logFileText().size();
        gf_removeLongestParkedLive(n);
        const auto removed = [](const LiveAircraft &a) { return a.state == LifecycleState::Removing; };
        EXPECT_EQ(removed(liveAircraft[3]), n >= 1);
        EXPECT_EQ(removed(liveAircraft[0]), n >= 2);
        EXPECT_EQ(removed(liveAircraft[1]), n >= 3);
        EXPECT_FALSE(removed(liveAircraft[2]));
        EXPECT_EQ(logFileText().substr(logged).find("live parked OLD") != std::string::npos, n >= 1);
    }
}

// Removing an aircraft for the limit also notes where it stood, so that its next reports do not
// bring it straight back. gf_keptOutAtStand() answers from that note and drops it once the track
// shows the aircraft leaving.
TEST_F(ParkingLimits, AnAircraftRemovedForTheLimitStaysOutWhileReportedStandingOnItsStand) {
    struct Case {
        const char *what;
        TrackPoint report; // after one on the stand
        bool keptOut;
    };
    // The distance limit lies between 80 and 90 m. Movement ends it sooner: the aircraft pushing
    // back is just 12 m off and is let in, while one standing still 80 m off is not.
    const Case cases[] = {{"standing on it", pointAt(3, 0, 0, 0), true},
                          {"standing 80 m off", pointAt(80, 0, 0, 0), true},
                          {"pushing back", pointAt(12, 0, 3, 0), false},
                          {"standing 90 m off", pointAt(90, 0, 0, 0), false},
                          {"airborne", pointAt(0, 0, 150, 0, 800), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        liveAircraft = {parkedFor("KLM1", 40001, 10)};
        const std::size_t logged = logFileText().size();
        gf_removeForParkLimit(liveAircraft[0]);
        EXPECT_EQ(liveAircraft[0].state, LifecycleState::Removing);
        // A fresh record under the same key, as it would arrive with new reports. The note is
        // found by the key, since the removed record is a different object.
        LiveAircraft back = aircraftOf("KLM1", "", 20);
        back.key = 40001;
        back.track = {pointAt(0, 0, 0, 0), c.report};
        EXPECT_EQ(gf_keptOutAtStand(back), c.keptOut);
        // It stood on its stand until the reports showed it leave: it comes in leaving the stand.
        EXPECT_EQ(back.leavingStand, !c.keptOut);
        // Once it has moved it may stand again; one that stands is told in the log once.
        back.track = {pointAt(0, 0, 0, 0), pointAt(0, 0, 0, 0)};
        // A second call with reports of standing still. Those kept out stay out, whereas those let
        // in before are no longer noted and may stand on the very same spot.
        EXPECT_EQ(gf_keptOutAtStand(back), c.keptOut);
        const std::string log = logFileText().substr(logged);
        EXPECT_EQ(log.find("KLM1     kept out while it stands where it was removed") != std::string::npos, c.keptOut);
        // First and last occurrence are the same place when the line was written once, and both
        // are npos when it was not written, so this covers both kinds of case.
        EXPECT_EQ(log.find("kept out"), log.rfind("kept out"));
    }
    // Reports that begin elsewhere are of an aircraft that is not leaving this stand.
    liveAircraft = {parkedFor("KLM1", 40001, 10)};
    gf_removeForParkLimit(liveAircraft[0]);
    LiveAircraft elsewhere = aircraftOf("KLM1", "", 20);
    elsewhere.key = 40001;
    // Compare the row standing 90 m off: there the track begins on the stand and leavingStand is
    // set. Here even the first point is 400 m away, so the aircraft is let in without being
    // treated as leaving.
    elsewhere.track = {pointAt(400, 0, 15, 0), pointAt(450, 0, 15, 0)};
    EXPECT_FALSE(gf_keptOutAtStand(elsewhere));
    EXPECT_FALSE(elsewhere.leavingStand);
}

// When the wanted number changes, those kept out longest come back first, as many as fit. They are
// entered in the list of parked aircraft, and their notes are removed.
TEST_F(ParkingLimits, AnAdjustmentLetsBackAsManyKeptOutAsThereIsRoomFor) {
    // Three removed in turn on stands 1 to 3, the middle one not reported for eleven minutes.
    const auto keptOut = [] {
        resetEngine();
        for (std::int32_t k = 0; k < 3; ++k) {
            // Replaces the list each time, so just one live aircraft exists at each removal while
            // the notes pile up in keptOutAircraft.
            liveAircraft = {parkedFor(fmt::format("KLM{}", k), 40001 + k, 10, AircraftCategory::Large, 1 + k)};
            gf_removeForParkLimit(liveAircraft[0]);
        }
        // Relies on the notes being in the order of removal, index 1 being KLM1 with key 40002.
        // Eleven minutes are 660 s, so 66,000 ticks are steps of 10 ms.
        keptOutAircraft[1].seenTick -= 66000;
    };
    struct Case {
        std::int64_t room;
        std::vector<std::string> back;      // listed as parked, in the list's order
        std::vector<std::int32_t> stillOut; // keys
    };
    // The stale 40002 disappears in each row, even with no room or a negative number, and is never
    // listed. With room for one, KLM0 returns as the first removed. With room for five both
    // return, and KLM2 stands before KLM0 because each is put at the front.
    const Case cases[] = {
        {0, {}, {40001, 40003}}, {-2, {}, {40001, 40003}}, {1, {"KLM0"}, {40003}}, {5, {"KLM2", "KLM0"}, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.room);
        keptOut();
        // An entry that was there before, with 12 minutes, to show where the returning ones are
        // put.
        liveParkedList = {{"PARKED", 7, 12}};
        gf_letBackKeptOut(c.room);
        std::vector<std::string> listed;
        for (const LiveParkedEntry &entry : liveParkedList) {
            if (entry.callsign == "PARKED") continue;
            listed.push_back(entry.callsign);
            EXPECT_EQ(entry.minutesParked, 0);
        }
        EXPECT_EQ(listed, c.back);
        // Those let back count as 0 minutes, and the list runs from short to long, so the older
        // entry has to stay at the end.
        EXPECT_EQ(liveParkedList.back().callsign, "PARKED");
        std::vector<std::int32_t> out;
        for (const KeptOutAircraft &k : keptOutAircraft)
            out.push_back(k.key);
        EXPECT_EQ(out, c.stillOut);
    }
}

// The half-hour of arrival counts as a full one, so an aircraft that has just arrived already adds
// 0.5 hours. Both counts use the same rule, which is why one expected average serves live and
// static alike.
TEST_F(ParkingLimits, ParkedCountsAndAverages) {
    struct Case {
        const char *what;
        SlotTime now;
        std::vector<SlotTime> arrivals;
        float average;
    };
    // Sunday 46 to Monday 1 is 3 half-hours across the end of the week, plus the current one makes
    // 4, or 2.0 hours. In the last row the stays are 4 + 1 and 0 + 1 half-hours, together 6, which
    // over two aircraft is 3 half-hours or 1.5 hours. With no aircraft the average is 0.
    const Case cases[] = {
        {"none", {3, 10}, {}, 0.0f},
        {"arrived in the current half-hour", {3, 10}, {{3, 10}}, 0.5f},
        {"Sunday 46 seen on Monday 1", {1, 1}, {{7, 46}}, 2.0f},
        {"a Monday arrival seen on Sunday adds nothing", {7, 10}, {{1, 10}}, 0.5f},
        {"later the same day adds nothing", {3, 10}, {{3, 12}}, 0.5f},
        {"two: 4 and 0 half-hours", {3, 10}, {{3, 6}, {4, 1}}, 1.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        slotNow = c.now;
        for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
            LiveAircraft live = parkedFor("L", 40001 + static_cast<int>(i), 1);
            live.arrival = c.arrivals[i];
            liveAircraft.push_back(live);
            staticAircraft.push_back(arrivedAt("S*", 1 + static_cast<int>(i), c.arrivals[i]));
        }
        // Not counted: a live aircraft not parked, one not in the simulator, a static not yet created.
        liveAircraft.push_back(parkedFor("T", 40100, 1));
        liveAircraft.back().phase = FlightPhase::Taxi;
        liveAircraft.push_back(parkedFor("R", 40101, 1));
        liveAircraft.back().state = LifecycleState::Removing;
        // Arrived long before now, so counting it by mistake would change the average as well as
        // the number.
        staticAircraft.push_back(arrivedAt("Q*", 100, {3, 0}, LifecycleState::CreationQueued));

        // Passing true also writes the average to the panel, so the count has to run before the
        // value is checked.
        EXPECT_EQ(gf_countLiveParked(true), static_cast<int>(c.arrivals.size()));
        EXPECT_FLOAT_EQ(gui.avgParkHoursLive, c.average);
        EXPECT_EQ(gf_countStatics(true), static_cast<int>(c.arrivals.size()));
        EXPECT_FLOAT_EQ(gui.avgParkHoursStatic, c.average);
    }
}

// A static being removed still counts, unlike a live aircraft in that state. The averages are
// expected at -1 as long as nothing has written them.
TEST_F(ParkingLimits, StaticCountIncludesRemovingAndLeavesPanelsAlone) {
    slotNow = SlotTime{3, 10};
    staticAircraft = {arrivedAt("A*", 1, {3, 0}), arrivedAt("B*", 2, {3, 0}, LifecycleState::Removing)};
    liveAircraft = {parkedFor("L", 40001, 1)};
    liveAircraft[0].arrival = {3, 0};
    EXPECT_EQ(gf_countStatics(false), 2);
    EXPECT_EQ(gf_countLiveParked(false), 1);
    EXPECT_FLOAT_EQ(gui.avgParkHoursStatic, -1.0f);
    EXPECT_FLOAT_EQ(gui.avgParkHoursLive, -1.0f);
    // With WEEK on, the count is returned as before, but the average for statics stays unwritten
    // although the panels are asked for.
    WEEK.set(true);
    EXPECT_EQ(gf_countStatics(true), 2);
    EXPECT_FLOAT_EQ(gui.avgParkHoursStatic, -1.0f);
}

// Each static leaves in the way its state allows: one in the simulator is marked for removal, a
// waiting one vanishes with its request, a sent one is cancelled, and one already leaving stays as
// it is.
TEST_F(ParkingLimits, AllStaticsLeave) {
    // The waiting ones are first, in the middle and last, so that erasing while going through the
    // list cannot skip a neighbour or run past the end unnoticed.
    staticAircraft = {staticOf("Q1*", 1, 2, northOf(100), LifecycleState::CreationQueued),
                      staticOf("IN*", 2, 2, northOf(100), LifecycleState::InSim),
                      staticOf("Q2*", 3, 2, northOf(100), LifecycleState::CreationQueued),
                      staticOf("SENT*", 4, 2, northOf(100), LifecycleState::CreationQueued),
                      staticOf("GO*", 5, 2, northOf(100), LifecycleState::Removing),
                      staticOf("Q3*", 6, 2, northOf(100), LifecycleState::CreationQueued)};
    for (const auto &[callsign, key] : {std::pair{"Q1*", 1}, {"Q2*", 3}, {"Q3*", 6}})
        staticCreationQueue.push_back(requestOf(callsign, key));
    gf_removeAllStatics();
    std::vector<std::string> left = states(staticAircraft);
    // Sorted because the order in which the survivors remain is not part of what is checked.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"GO*:4", "IN*:4", "SENT*:1c"}));
    EXPECT_TRUE(staticCreationQueue.empty());
}

// Frees the stand by removing one aircraft. A static in the simulator is looked for first, and a
// live parked one is taken just when no static is found.
TEST_F(ParkingLimits, UserStandCleared) {
    struct Case {
        const char *what;
        std::string reserved;
        bool withStatics;
        // One entry for each aircraft in list order. Left empty where the case has no statics, so
        // the loop over it does not run.
        std::vector<bool> staticsRemoved;
        std::vector<bool> liveRemoved;
    };
    // On A2 the queued Q* is passed over and S1* goes, while S2* and the live aircraft stay for
    // that call. Without statics PARK goes, but not TAXI, which is still on its way to the stand.
    const Case cases[] = {
        {"no reserved stand", "", true, {false, false, false}, {false, false}},
        {"a name no stand bears", "Z9", true, {false, false, false}, {false, false}},
        {"the first static in the simulator on it", "A2", true, {false, true, false}, {false, false}},
        {"no static: the live parked one", "A2", false, {}, {false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        userReservedStand.set(c.reserved);
        if (c.withStatics)
            staticAircraft = {staticOf("Q*", 1, 2, northOf(100), LifecycleState::CreationQueued),
                              staticOf("S1*", 2, 2, northOf(100)), staticOf("S2*", 3, 2, northOf(100))};
        LiveAircraft taxiing = parkedFor("TAXI", 40001, 5, AircraftCategory::Large, 2);
        taxiing.phase = FlightPhase::TaxiToStand;
        liveAircraft = {taxiing, parkedFor("PARK", 40002, 5, AircraftCategory::Large, 2)};
        gf_clearUserStand();
        for (std::size_t i = 0; i < c.staticsRemoved.size(); ++i)
            EXPECT_EQ(staticAircraft[i].state == LifecycleState::Removing, c.staticsRemoved[i]) << i;
        for (std::size_t i = 0; i < c.liveRemoved.size(); ++i)
            EXPECT_EQ(liveAircraft[i].state == LifecycleState::Removing, c.liveRemoved[i]) << i;
    }
}

} // namespace

// Soft learning of a live aircraft that vanished near the park airport: the guessed stand learns it once
// and extends it, and every case in which nothing is guessed.
#include "airports/park_state.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "engine/stands/soft_learning.h"
#include "engine/stands/stand_options.h"
#include "platform/clock.h"
#include "tests/engine/stands/stands_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

// One stand A1 at the park airport EGXX, and a live aircraft 0.6 nm north of it.
class SoftLearning : public StandsTest {
protected:
    // Wednesday 7 January 1970, 10:05 UTC: weekday 3, half-hour 20.
    SoftLearning() : clock_(SystemTime{std::chrono::hours(6 * 24 + 10) + std::chrono::minutes(5)}) {
        stands.push_back(standAt("A1", 0, 30));
        numberStands();
        setClock(&clock_);
        parkAirport = Airport{"EGXX", "", 50.0, 8.0, 100.0};
        softLearningAllowed = true;
        aircraft_.lat = 50.01;
        aircraft_.lon = 8.0;
    }
    ~SoftLearning() override { setClock(nullptr); }

    static Stand &stand() { return stands.front(); }
    void advanceHalfHours(int n) { clock_.advance(std::chrono::minutes(30 * n)); }

    ManualClock clock_;
    LiveAircraft aircraft_ = aircraftOf("BAW12", "G-EUUA", 18);
};

TEST_F(SoftLearning, GuessesAStandOnceAndExtendsIt) {
    ASSERT_EQ(gf_slotTimeNow(), SlotTime(3, 20));
    gf_learnSoftOption(aircraft_);
    ASSERT_EQ(stand().options.size(), 1u);
    EXPECT_TRUE(stand().options[0].soft);
    EXPECT_EQ(halfHoursOf(stand().options[0]), std::vector<int>{20});
    ASSERT_EQ(lastLearnedSlots.size(), 1u);
    EXPECT_EQ(lastLearnedSlots[0].halfHour, 20);

    // The same half-hour: tracked already, and the gate holds.
    gf_learnSoftOption(aircraft_);
    EXPECT_EQ(halfHoursOf(stand().options[0]), std::vector<int>{20});

    // One half-hour on the tracked option is extended without the gate.
    advanceHalfHours(1);
    gf_learnSoftOption(aircraft_);
    EXPECT_EQ(halfHoursOf(stand().options[0]), (std::vector<int>{20, 21}));
    EXPECT_EQ(lastLearnedSlots[0].halfHour, 21);
    EXPECT_EQ(learnedChangeCount, 2);
}

TEST_F(SoftLearning, NothingIsGuessed) {
    struct Case {
        const char *name;
        void (*setUp)(LiveAircraft &);
        std::size_t gateEntries;
    };
    const Case cases[] = {
        {"LEARN_SOFT off", [](LiveAircraft &) { LEARN_SOFT.set(false); }, 0},
        {"not allowed here", [](LiveAircraft &) { softLearningAllowed = false; }, 0},
        {"no park airport", [](LiveAircraft &) { parkAirport = Airport{}; }, 0},
        {"beyond 5 nm", [](LiveAircraft &a) { a.lat = 50.084; }, 0},
        {"has a stand", [](LiveAircraft &a) { a.standId = 1; }, 0},
        {"seen half an hour later", [](LiveAircraft &) { stands[0].options = {option(1, "G-EUUA", 3, {21})}; }, 1},
        {"seen half an hour before", [](LiveAircraft &) { stands[0].options = {option(1, "G-EUUA", 3, {19})}; }, 1},
        {"seen, its entry refused",
         [](LiveAircraft &) {
             stands[0].options = {option(1, "G-EUUA", 3, {20})};
             stands[0].options[0].refused = true;
         },
         1},
        {"no stand found", [](LiveAircraft &) { stands[0].heli = true; }, 1},
        // The stand's soft history from the parking file takes nothing: the gate entry is taken back.
        {"not learnable", [](LiveAircraft &) { stands[0].options = {option(1, "G-EUUA", 3, {5}, false, true)}; }, 0},
    };
    for (const Case &c : cases) {
        stands[0] = standAt("A1", 0, 30);
        stands[0].sid = 1;
        LEARN_SOFT.set(true);
        softLearningAllowed = true;
        parkAirport = Airport{"EGXX", "", 50.0, 8.0, 100.0};
        lastLearnedSlots.clear();
        LiveAircraft a = aircraft_;
        c.setUp(a);
        const std::size_t optionsBefore = stands[0].options.size();
        gf_learnSoftOption(a);
        EXPECT_EQ(stands[0].options.size(), optionsBefore) << c.name;
        EXPECT_EQ(lastLearnedSlots.size(), c.gateEntries) << c.name;
    }
    EXPECT_EQ(learnedChangeCount, 0);
}

} // namespace

/*
 * Checks the two ways an aircraft leaves the engine: gf_removeAct, and cancelling a creation that
 * is still queued. Each test fills the fixture's shared queues, aircraft lists and stands by hand,
 * makes the calls and reads the same state back, with no engine tick in between. An aircraft that
 * has an object ends with its id once in removalQueue; a cancelled one disappears from both its
 * creation queue and its aircraft list.
 */
#include "engine/removal.h"

#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

using Removal = EngineTest;

TEST_F(Removal, StateObjectIdAndStand) {
    struct Case {
        const char *what;
        LifecycleState state;
        std::uint32_t objectId;
        std::deque<std::uint32_t> queuedBefore;
        std::deque<std::uint32_t> queuedAfter;
        bool logged;
    };
    const Case cases[] = {
        {"in the simulator", LifecycleState::InSim, 7, {}, {7}, false},
        {"creation queued, no object yet", LifecycleState::CreationQueued, 0, {}, {}, true},
        {"already removing", LifecycleState::Removing, 7, {7}, {7}, false},
        {"being re-created: its removal is queued", LifecycleState::Recreate, 7, {7}, {7}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        stands.clear();
        stands.push_back(standAt("A1", 0, 30));
        numberStands();
        stands[0].occupiedByLive = true;
        removalQueue = c.queuedBefore;
        LiveAircraft aircraft = liveOf("BAW12", 40001, c.state, c.objectId);
        aircraft.standId = 1;
        // The log is only appended to here, so its length now lets the check below search just
        // what this row wrote.
        const std::size_t logged = logFileText().size();

        gf_removeAct(aircraft);
        // The second call meets an aircraft already in Removing and must not queue object 7 again.
        gf_removeAct(aircraft);

        EXPECT_EQ(aircraft.state, LifecycleState::Removing);
        EXPECT_EQ(removalQueue, c.queuedAfter);
        // Only the row that starts in Removing keeps the flag; the others give the stand up, even
        // the one without an object.
        EXPECT_EQ(stands[0].occupiedByLive, c.state == LifecycleState::Removing);
        EXPECT_EQ(logFileText().substr(logged).find("removing act BAW12") != std::string::npos, c.logged);
    }
}

TEST_F(Removal, CancelledCreationsKeepTheOthersInOrder) {
    stands.push_back(standAt("A1", 0, 30));
    numberStands();
    stands[0].occupiedByLive = true;
    for (const auto &[callsign, key] : {std::pair{"AAA1", 40001}, {"BBB2", 40002}, {"CCC3", 40003}}) {
        liveCreationQueue.push_back(requestOf(callsign, key));
        liveAircraft.push_back(liveOf(callsign, key, LifecycleState::CreationQueued));
    }
    // Stand ids count from 1, so this is stands[0], which cancelling BBB2 has to free.
    liveAircraft[1].standId = 1;

    EXPECT_FALSE(gf_cancelQueuedLiveCreation("XXX9"));
    EXPECT_TRUE(gf_cancelQueuedLiveCreation("BBB2"));

    std::vector<std::string> queued;
    for (const AiCreateRequest &r : liveCreationQueue)
        queued.push_back(r.callsign);
    EXPECT_EQ(queued, (std::vector<std::string>{"AAA1", "CCC3"}));
    ASSERT_EQ(liveAircraft.size(), 2u);
    EXPECT_EQ(liveAircraft[1].identity.callsign, "CCC3"); // the last one moved into the gap
    EXPECT_FALSE(stands[0].occupiedByLive);

    staticCreationQueue.push_back(requestOf("AAA1*", 1));
    staticAircraft.push_back(liveOf("AAA1*", 1, LifecycleState::CreationQueued));
    EXPECT_TRUE(gf_cancelQueuedStaticCreation("AAA1*"));
    EXPECT_TRUE(staticCreationQueue.empty());
    EXPECT_TRUE(staticAircraft.empty());
    // The first cancel took the entry out, so a repeat finds nothing and returns false.
    EXPECT_FALSE(gf_cancelQueuedStaticCreation("AAA1*"));
}

} // namespace

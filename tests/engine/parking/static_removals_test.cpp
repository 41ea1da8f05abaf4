// The removals a parking pass lists, carried out: a static by its callsign on its stand, else the one in the
// simulator on the stand; a static still queued goes only by its own callsign.
#include "engine/parking/static_lists.h"
#include "engine/parking/static_removals.h"
#include "tests/engine/parking/statics_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace ozk::test {
namespace {

// Six stands 100 m apart.
class StaticRemovals : public StaticsTest {
protected:
    StaticRemovals() {
        for (int i = 0; i < 6; ++i)
            addStand("A" + std::to_string(i + 1), 100.0 * i);
    }
};

TEST_F(StaticRemovals, ByCallsignAndStand) {
    staticOn(stands[0], "BAW1*");
    staticOn(stands[0], "BAW2*");
    for (const auto &[stand, callsign] : {std::pair{1, "BAW3*"}, std::pair{2, "BAW4*"}})
        staticCreationQueue.push_back(
            requestOf(callsign, staticOn(stands[stand], callsign, "BAW", "A320", LifecycleState::CreationQueued).key));
    staticRemovals = {{"BAW2*", 1}, {"BAW3*", 2}, {"NONE*", 3}, {"GONE*", 1}};
    lf_executeStaticRemovals();
    // BAW2* by its callsign, and BAW3*, still queued, withdrawn; GONE* by stand 1. NONE* takes nothing from
    // stand 3: a queued static goes only by its own callsign.
    EXPECT_EQ(removedCallsigns(), (std::vector<std::string>{"BAW1*", "BAW2*"}));
    EXPECT_EQ(staticAircraft.size(), 3u);
    ASSERT_EQ(staticCreationQueue.size(), 1u);
    EXPECT_EQ(staticCreationQueue.front().callsign, "BAW4*");
    EXPECT_TRUE(staticRemovals.empty());
}

} // namespace
} // namespace ozk::test

// The stands looked up by position and by name: the stand within 55 m of the user, answered again from its
// one-position cache, and the lookup from another thread while the stands are reloaded.
#include "airports/stand_lookup.h"
#include "airports/stands_lock.h"
#include "run_state/user_aircraft_state.h"
#include "tests/airports/stand_rows.h"
#include "tests/airports/work_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace ozk;
using namespace ozk::test;

class StandLookup : public AirportsWorkFolder {
protected:
    StandLookup() { userOnGround = false; }
    ~StandLookup() override { userOnGround = false; }
};

TEST_F(StandLookup, NearestStandName) {
    stands = {standAt("A", 0, 30), standAt("B", 40, 30), standAt("C", 40, 30)};
    numberStands();
    userOnGround = false;
    EXPECT_EQ(gf_nearestStandName(northOf(1)), "");
    userOnGround = true;
    EXPECT_EQ(gf_nearestStandName(northOf(1)), "A");
    EXPECT_EQ(gf_nearestStandName(northOf(38)), "B"); // the first of equally near stands
    EXPECT_EQ(gf_nearestStandName(northOf(100)), "");
    EXPECT_EQ(gf_nearestStandName(northOf(94)), "B");
    // The same position again is answered from the last search, also after the stands changed.
    stands = {standAt("D", 94, 30)};
    EXPECT_EQ(gf_nearestStandName(northOf(94)), "B");
    EXPECT_EQ(gf_nearestStandName(northOf(95)), "D");
    gf_clearStands();
    EXPECT_EQ(gf_nearestStandName(northOf(95)), "");

    EXPECT_EQ(gf_findStandByName("D"), stands.end());
    stands = {standAt("D", 0, 30), standAt("E", 0, 30), standAt("D", 10, 30)};
    EXPECT_EQ(gf_findStandByName("D"), stands.begin());
    EXPECT_EQ(gf_findStandByName("d"), stands.end());
}

TEST_F(StandLookup, NearestStandNameWhileTheStandsAreReloaded) {
    userOnGround = true;
    std::atomic<bool> stop{false};
    std::atomic<int> named{0};
    std::thread link([&] {
        for (int i = 0; !stop; ++i)
            if (!gf_nearestStandName(northOf(i % 2 == 0 ? 0.5 : 99.5)).empty()) ++named;
    });
    for (int round = 0; round < 300 || (named.load() < 10 && round < 100000); ++round) {
        gf_clearStands();
        for (int i = 0; i < 50; ++i) {
            std::lock_guard lock(standsMutex);
            stands.push_back(standAt("S" + std::to_string(i), i * 100.0, 30));
        }
    }
    stop = true;
    link.join();
    EXPECT_GT(named.load(), 0);
}

} // namespace

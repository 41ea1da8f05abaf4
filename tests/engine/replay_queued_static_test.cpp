// A static aircraft still waiting for its creation when its own aircraft is admitted live: the statics
// queued before it are created one every 50 ticks, the live aircraft, flying in to land or climbing out,
// is admitted meanwhile. From then on the simulator never holds two objects of that aircraft.
#include "tests/engine/parking/statics_fixture.h"
#include "tests/engine/replay_fixture.h"

#include <algorithm>
#include <string>

namespace {

using namespace ozk;
using namespace ozk::test;

class QueuedStatic : public ReplayTest {
protected:
    // The statics queued for creation on a stand of the field, `ahead` of them before the static of the
    // live aircraft, which is known by the couple callsign or the registration.
    void queueStatics(int ahead, const std::string &coupleCallsign, const std::string &registration) {
        stands.clear();
        addStand("E1", 0);
        for (int i = 0; i <= ahead; ++i) {
            const std::string callsign = i < ahead ? "TRA" + std::to_string(100 + i) + "*" : "KLM1342*";
            AiAircraft &s = staticOn(stands[0], callsign, "KLM", "B738", LifecycleState::CreationQueued);
            s.objectId = 0;
            if (i == ahead) {
                s.identity.coupleCallsignA = coupleCallsign;
                s.identity.registration = registration;
            }
            staticCreationQueue.push_back(requestOf(callsign, s.key));
        }
    }

    // Objects in the simulator of the live aircraft or of its static.
    int objectsOfTheAircraft() const {
        int n = 0;
        for (const auto &[id, request] : objects_)
            n += request.hexId == liveKey || request.callsign == "KLM1342*";
        return n;
    }

    static constexpr std::int32_t liveKey = 0x484a01;
};

TEST_F(QueuedStatic, TheLiveAircraftAdmittedLeavesNoObjectOfItsStatic) {
    struct Case {
        const char *what;
        int ahead;     // statics queued before the live aircraft's own
        bool sent;     // at the admission its creation has gone to the simulator, its object not settled
        double northM; // where the flight starts, from the field
        double altitudeFt;
        double verticalSpeedFpm;
        const char *coupleCallsign;
        const char *registration;
    };
    const Case cases[] = {
        {"flying in, the static still queued", 80, false, -15000, 4000, -700, "KLM1342", ""},
        {"climbing out, the static still queued", 80, false, 2000, 1500, 2000, "", "PH-EZA"},
        // Its request went out at tick 2850 and its object settles while the live one is admitted.
        {"flying in, the static's object reported and settling", 57, true, -15000, 4000, -700, "KLM1342", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetEngine();
        objects_.clear();
        queueStatics(c.ahead, c.coupleCallsign, c.registration);
        rtstandin::Scenario scenario;
        scenario.flights = {
            rtstandin::gf_makeFlight("484a01", "KLM1342", "B738", "PH-EZA", "CDG", "AMS", "A3",
                                     rtstandin::PathBuilder(replayLat, replayLon, 0, c.northM, 0, c.altitudeFt)
                                         .move(100, 0, 160, 160, c.verticalSpeedFpm))};
        scenario.parked.clear();
        serve(scenario);
        std::int32_t admittedAt = -1;
        bool sentBeforeAdmission = false;
        int mostObjects = 0;
        run(80, {}, [&] {
            const LiveAircraft *live = findLive(liveKey);
            if (admittedAt < 0 && live != nullptr && live->state != LifecycleState::NotCreated)
                admittedAt = engineTickCount.load();
            if (admittedAt >= 0) {
                mostObjects = std::max(mostObjects, objectsOfTheAircraft());
                return;
            }
            const auto own = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                                          [](const AiAircraft &s) { return s.identity.callsign == "KLM1342*"; });
            sentBeforeAdmission = own != staticAircraft.end() && own->state == LifecycleState::CreationQueued &&
                                  std::none_of(staticCreationQueue.begin(), staticCreationQueue.end(),
                                               [](const AiCreateRequest &r) { return r.callsign == "KLM1342*"; });
        });
        ASSERT_GE(admittedAt, 0);
        EXPECT_EQ(sentBeforeAdmission, c.sent);
        EXPECT_EQ(mostObjects, 1);
        EXPECT_EQ(objectsOfTheAircraft(), 1);
        EXPECT_EQ(objects_.size(), static_cast<std::size_t>(c.ahead) + 1); // the other statics and the live one
        ASSERT_NE(findLive(liveKey), nullptr);
        EXPECT_EQ(findLive(liveKey)->state, LifecycleState::InSim);
    }
}

} // namespace

// The engine fixture with the static parking's lists, settings and marks at their start values, a few
// installed liveries, and builders of stands with history entries and of static aircraft on them.
#pragma once

#include "core/settings.h"
#include "engine/parking/static_lists.h"
#include "liveries/livery_data.h"
#include "liveries/livery_index.h"
#include "liveries/matcher.h"
#include "run_state/busy.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_stand.h"
#include "tests/engine/engine_fixture.h"
#include "traffic_service/credential.h"
#include "traffic_service/traffic_reader.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace ozk::test {

// A history entry of the airline and type on the weekday at the half-hours.
inline StandOption entryOf(const std::string &airline, const std::string &type, const std::string &callsignA,
                           const std::string &callsignB, std::int32_t weekday, std::vector<int> halfHours,
                           const std::string &registration = "", bool soft = false) {
    StandOption o = option(1, registration, weekday, std::move(halfHours), true, soft);
    o.airline = airline;
    o.type = type;
    o.callsignA = callsignA;
    o.callsignB = callsignB;
    return o;
}

// A stand `northM` metres north of the others' origin with the entries, numbered with the others. The reference
// holds until the next stand is added.
inline Stand &addStand(const std::string &name, double northM, std::vector<StandOption> entries = {},
                       double radiusM = 40) {
    stands.push_back(standAt(name, northM, radiusM));
    std::int32_t id = 0;
    for (StandOption &o : entries)
        o.id = ++id;
    stands.back().options = std::move(entries);
    stands.back().sid = static_cast<std::int32_t>(stands.size());
    return stands.back();
}

inline void makeAdjacent(Stand &a, Stand &b) {
    a.adjacent.push_back(b.sid);
    b.adjacent.push_back(a.sid);
}

// The callsigns of the static aircraft being removed, in list order.
inline std::vector<std::string> removedCallsigns() {
    std::vector<std::string> removed;
    for (const AiAircraft &s : staticAircraft)
        if (s.state == LifecycleState::Removing) removed.push_back(s.identity.callsign);
    return removed;
}

// A static aircraft of the callsign on the stand, in the state.
inline AiAircraft &staticOn(const Stand &stand, const std::string &callsign, const std::string &airline = "BAW",
                            const std::string &type = "A320", LifecycleState state = LifecycleState::InSim,
                            bool fromParkedTraffic = false) {
    AircraftIdentity identity;
    identity.airline = airline;
    identity.type = type;
    identity.callsign = callsign;
    AiAircraft aircraft =
        gf_makeParkedAct(AiAircraft(identity), stand.sid, {stand.lat, stand.lon}, stand.heading, stand.cargo);
    aircraft.key = static_cast<std::int32_t>(staticAircraft.size()) + 1;
    aircraft.state = state;
    aircraft.fromParkedTraffic = fromParkedTraffic;
    aircraft.objectId = 100 + static_cast<std::uint32_t>(staticAircraft.size());
    staticAircraft.push_back(aircraft);
    return staticAircraft.back();
}

class StaticsTest : public EngineTest {
protected:
    StaticsTest() {
        resetStatics();
        gf_seedRandomEngine(11);
        scannedLiveries = {{"BAW", "A320", "BAW A320 title", "", 0, false},
                           {"DLH", "A319", "DLH A319 title", "", 0, false},
                           {"KLM", "B738", "KLM B738 title", "", 0, false}};
        std::stable_sort(scannedLiveries.begin(), scannedLiveries.end());
        lf_processScannedLiveries();
    }
    ~StaticsTest() override { resetStatics(); }

    static void resetStatics() {
        staticRemovals.clear();
        stayingStatics.clear();
        liveParkedList.clear();
        seenLiveCallsigns.clear();
        seenLiveKeys.clear();
        trafficReader.parkedRecords.clear();
        realFit = 0;
        softFit = 0;
        staticKeyCounter = 0;
        for (BoolParam *p : std::initializer_list<BoolParam *>{&WEEK, &PARK_SOFT, &PARK_FAKE, &RT_PARKTRAFFIC_ONLY,
                                                               &INITIAL_LOAD_ONLY, &HELICOPTERS, &LOG})
            p->set(p->defaultValue);
        MAX_FIT.set(MAX_FIT.defaultValue);
        parking_percentage.set(parking_percentage.defaultValue);
        userReservedStand.set("");
        hasRtCredential = false;
        guiBusy = false;
        slotNow = SlotTime(3, 20);
    }
};

} // namespace ozk::test

// The engine fixture with the parking settings, the user aircraft and the panel values of parked
// aircraft back at their start values around each test, and builders of static and live aircraft on
// stands.
#pragma once

#include "core/settings.h"
#include "engine/stands/stand_taking.h"
#include "run_state/gui_state.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "tests/engine/engine_fixture.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace ozk::test {

// A static aircraft of the type on the stand at the position, in the state.
inline AiAircraft staticOf(const std::string &callsign, std::int32_t key, std::int32_t sid, LatLon position,
                           LifecycleState state = LifecycleState::InSim, const std::string &type = "A320") {
    AircraftIdentity identity;
    identity.callsign = callsign;
    identity.airline = "BAW";
    identity.type = type;
    AiAircraft parked = gf_makeParkedAct(AiAircraft(identity), sid, position, 0, false);
    parked.key = key;
    parked.state = state;
    parked.objectId = state == LifecycleState::InSim ? static_cast<std::uint32_t>(100 + key) : 0;
    return parked;
}

// A live aircraft in the simulator at the position, in the phase; on the ground unless the phase is airborne.
inline LiveAircraft liveAt(const std::string &callsign, std::int32_t key, LatLon position,
                           FlightPhase phase = FlightPhase::Taxi, double radiusM = 20) {
    LiveAircraft aircraft = aircraftOf(callsign, "", radiusM);
    aircraft.key = key;
    aircraft.state = LifecycleState::InSim;
    aircraft.objectId = static_cast<std::uint32_t>(key);
    aircraft.lat = position.lat;
    aircraft.lon = position.lon;
    aircraft.phase = phase;
    aircraft.groundMode = phase != FlightPhase::Airborne && phase != FlightPhase::TakeOff;
    return aircraft;
}

class ParkedTest : public EngineTest {
protected:
    ParkedTest() { resetParked(); }
    ~ParkedTest() override { resetParked(); }

    static void setUser(LatLon position, double headingRad, double altitudeFt, double altitudeAglFt,
                        std::optional<double> halfSpanNm) {
        std::lock_guard lock(userAcMutex);
        userAcSnapshot.latitude = position.lat;
        userAcSnapshot.longitude = position.lon;
        userAcSnapshot.heading = headingRad;
        userAcSnapshot.altitude = altitudeFt;
        userAcSnapshot.altitudeAgl = altitudeAglFt;
        userHalfSpanNm = halfSpanNm;
    }

private:
    static void resetParked() {
        for (BoolParam *setting :
             {static_cast<BoolParam *>(&LOG), static_cast<BoolParam *>(&COLLISION_USER_AIR),
              static_cast<BoolParam *>(&COLLISION_USER_GND), static_cast<BoolParam *>(&COLLISION_LIVE_PARKED_GND),
              static_cast<BoolParam *>(&INITIAL_LOAD_ONLY), static_cast<BoolParam *>(&RT_PARKTRAFFIC_ONLY),
              static_cast<BoolParam *>(&WEEK)})
            setting->set(setting->defaultValue);
        setUser({0, 0}, 0, 0, 0, std::nullopt);
        userOnGround = false;
        userLastStaticCheck = {0, 0};
        userReservedStand.set("");
        gui.maxPark = 0;
        gui.avgParkHoursLive = -1;
        gui.avgParkHoursStatic = -1;
        liveParkedList.clear();
        slotNow = SlotTime{};
    }
};

} // namespace ozk::test

/*
 * Builds the static and live forms of an aircraft record and holds small helpers for them. A
 * record first gets the timings and pitch angles of its size category, which both forms keep.
 * Turning it into a live or parked aircraft then clears its simulator and arrival data through one
 * shared reset, before the stand is cleared or filled in.
 */
#include "engine/live/aircraft.h"

#include "core/random.h"
#include "engine/live/categories.h"
#include "liveries/dbase.h"

#include <numbers>

namespace {

constexpr double lf_radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// The part of the record that belongs to the simulator and the stand starts afresh.
void lf_resetPlacement(ozk::AiAircraft &aircraft) {
    aircraft.objectId = 0;
    aircraft.arrival = {};
    aircraft.arrivalHalfHours = 0;
    aircraft.parkedTrafficKey = 0;
    aircraft.state = ozk::LifecycleState::NotCreated;
    // These values match none that configureEnRoute tests, so it steps neither throttle nor flaps
    // until they have changed.
    aircraft.throttleIndex = 5;
    aircraft.flapsIndex = 4;
}

} // namespace

namespace ozk {

AiAircraft::AiAircraft(const AircraftIdentity &id) : identity(id) {
    radiusNm = gf_halfSpanNm(identity.type);
    const AircraftCategory c = gf_sizeCategory(identity.type);
    flareTicks = flareTicksByCategory.at(c);
    rollOutTicks = rollOutTicksByCategory.at(c);
    rotationTicks = rotationTicksByCategory.at(c);
    climbPitchTicks = climbPitchTicksByCategory.at(c);
    // The category angle is in degrees and varied before conversion, so aircraft of one category
    // differ slightly: 10 degrees becomes 9.75 or 10.25.
    rotationPitch = lf_radians(gf_varyByPercent(rotationPitchByCategory.at(c), 2.5));
    climbPitch = lf_radians(gf_varyByPercent(climbPitchByCategory.at(c), 5));
}

LiveAircraft::LiveAircraft(const TrackPoint &point, AiAircraft aircraft, double timestamp)
    : AiAircraft(std::move(aircraft)), track{point}, lastTimestamp(timestamp) {
    // The base is built from the given record first, so the reset acts on this object's own copy.
    lf_resetPlacement(*this);
    standLat = 0;
    standLon = 0;
    standHeading = 0;
    standId = 0;
    standCargo = false;
    fromParkedTraffic = false;
    cancelCreation = false;
}

} // namespace ozk

ozk::AiAircraft gf_makeParkedAct(ozk::AiAircraft aircraft, std::int32_t standId, ozk::LatLon standPosition,
                                 double standHeading, bool standCargo) {
    // The reset also clears the arrival, so gf_setArrival has to come after this call.
    lf_resetPlacement(aircraft);
    aircraft.standLat = standPosition.lat;
    aircraft.standLon = standPosition.lon;
    aircraft.standHeading = standHeading;
    aircraft.standId = standId;
    aircraft.standCargo = standCargo;
    aircraft.fromParkedTraffic = false;
    aircraft.cancelCreation = false;
    return aircraft;
}

// Stores the arrival both as a slot and as a running count: at half-hour 1000 with an age of 3,
// the count is 997.
void gf_setArrival(ozk::AiAircraft &aircraft, std::int32_t ageHalfHours) {
    aircraft.arrival = gf_slotBefore(slotNow.load(), ageHalfHours);
    aircraft.arrivalHalfHours = halfHoursNow.load() - ageHalfHours;
}

bool gf_inSimOrQueued(const ozk::AiAircraft &aircraft) {
    return aircraft.state == ozk::LifecycleState::InSim ||
           (aircraft.state == ozk::LifecycleState::CreationQueued && !aircraft.cancelCreation);
}

double gf_varyByPercent(double value, double percent) {
    // One draw per call, also when it is not used, so the thread's sequence of draws does not depend on it.
    const double sign = gf_randomEngine()() % 2 == 1 ? -1.0 : 1.0;
    if (percent <= 0) {
        return value;
    }
    // The result is one of two values, never between them: 200 with 5 percent gives 190 or 210.
    return value + sign * value * percent / 100;
}

bool gf_equalsWithStar(const std::string &a, const std::string &b) {
    // The size test comes first and ensures b is not empty before back() reads it. The order of
    // arguments matters: "AB" and "AB*" match, the reverse does not.
    return b.size() == a.size() + 1 && b.back() == '*' && b.compare(0, a.size(), a) == 0;
}

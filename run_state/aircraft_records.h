// The aircraft records that every subsystem reads: the identity shared with the traffic records, the
// static aircraft (AiAircraft), which the livery matcher and the flight plans take whole, and the timed
// track point. The live aircraft built on a static record is the engine's (engine/live/aircraft.h).
#pragma once

#include "core/slots.h"
#include "run_state/aircraft_categories.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ozk {

enum class LifecycleState : std::int32_t { NotCreated = 0, CreationQueued = 1, InSim = 2, Recreate = 3, Removing = 4 };

struct AircraftIdentity {
    std::string airline; // "PVT" for a private aircraft
    std::string type;
    std::string departure;
    std::string destination;
    std::string callsign;
    std::string coupleCallsignA;
    std::string coupleCallsignB;
    std::string registration;
    bool coupleSearched = false;

    // "{:3} {:4}" of airline and type.
    std::string airlineTypeText() const;
    // "{:3}->{:3}" of departure and destination; eight blanks when both are empty.
    std::string routeText() const;
    // When the callsign has more than 3 characters, three upper-case letters and then a digit: the
    // airline becomes its first three characters and the result is true; else nothing changes.
    bool airlineFromCallsign();
    // Callsign, registration, route and airline/type in fixed columns, for log lines.
    std::string label() const;
    // "{:8}" of the callsign, then " {} {}" of registration and airlineTypeText.
    std::string shortLabel() const;
};

// A static parked aircraft, and the first part of every live aircraft.
struct AiAircraft {
    AiAircraft() = default;
    // The identity's values: radius and category values from its type, the two pitches varied at random.
    // Defined by the engine (engine/live/aircraft.cpp), which keeps the values of the categories.
    explicit AiAircraft(const AircraftIdentity &identity);

    AircraftIdentity identity;
    AircraftCategory category = AircraftCategory::Large;
    bool cargoOperator = false;
    bool fsltlLivery = false;
    double radiusNm = 0;      // half wing span
    double staticCgFt = 0;    // centre of gravity above ground when standing
    double staticPitch = 0;   // rad
    double rotationPitch = 0; // rad, negative = nose up
    double climbPitch = 0;    // rad
    double turnRateBase = 0;  // rad per tick
    double climbLimit = 0;    // ft per tick
    double pushSpeedKt = 0;
    std::int32_t key = 0; // live: ICAO address (> 10000); static: 1..9999
    std::int32_t flareTicks = 0;
    std::int32_t rollOutTicks = 0;
    std::int32_t rotationTicks = 0;
    std::int32_t climbPitchTicks = 0;
    std::string_view liveryTitle; // points into the livery list; empty = no livery
    std::uint32_t objectId = 0;   // 0 = none yet
    double standLat = 0;
    double standLon = 0;
    double standHeading = 0; // rad
    SlotTime arrival;
    std::int64_t arrivalHalfHours = 0; // the arrival in half-hours since 1970, for its age
    std::int32_t parkedTrafficKey = 0;
    std::int32_t standId = 0;
    LifecycleState state = LifecycleState::NotCreated;
    std::int32_t throttleIndex = 0;
    std::int32_t flapsIndex = 0;
    bool standCargo = false;
    bool fromParkedTraffic = false;
    bool cancelCreation = false;
};

struct TrackPoint {
    double lat = 0;
    double lon = 0;
    std::optional<double> bank;    // rad
    std::optional<double> heading; // rad
    double altitudeFt = 0;         // 0 on the ground
    double groundSpeedKt = 0;
    double trackDeg = 0;
    double verticalSpeedFpm = 0;
    double trueAirspeedKt = 0;
    std::int32_t dueTick = 0;
    bool airborne = false;
    bool stationary = false;
    bool headingUsable = false;
};

} // namespace ozk

// Equal airline and equal type, byte by byte: for options, aircraft identities and livery records.
template <typename A, typename B> bool gf_sameAirlineAndType(const A &a, const B &b) {
    return a.airline == b.airline && a.type == b.type;
}

// "{:3} {:4}" of an airline and a type (longer values are not cut).
std::string gf_airlineTypeText(std::string_view airline, std::string_view type);

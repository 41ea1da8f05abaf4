// What the traffic service reports of one aircraft: a live record (one timed track point) and a parked
// record (one aircraft standing at the park airport).
#pragma once

#include "run_state/aircraft_records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ozk {

struct TrafficRecord {
    AircraftIdentity identity;
    TrackPoint point;     // dueTick is set when the batch is handed over (gf_intakeTrafficBatch)
    double timestamp = 0; // seconds since 1970, UTC
    std::int32_t key = 0; // ICAO address, above 10000
    // Seconds the record is older than the median of its batch (negative: newer); set with the due tick.
    double ageOverMedian = 0;
};

struct ParkedTrafficRecord {
    AircraftIdentity identity;
    double lat = 0;
    double lon = 0;
    std::int32_t key = 0;  // ICAO address, above 10000
    std::int32_t slot = 0; // half hour of the UTC day when seen (0..47), then its age in half hours
    std::string standId;   // the service's stand id
};

} // namespace ozk

// Live entries whose callsign begins with it are dropped (a tow), and learned stand options with it ignored.
inline constexpr std::string_view towCallsignPrefix = "TOW ";

// The traffic client that reads the live traffic around the user.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

namespace ozk {

class TrafficReader {
public:
    virtual ~TrafficReader();

    // Time stamp of the last live line read, seconds since 1970; 0 after an empty batch.
    std::atomic<double> latestEpoch{0};

    // Guards the query boxes, the reference position and parkAirportAltitude; held only to copy a value.
    mutable std::mutex mutex;
    // Elevation of the park airport in feet; none while there is no park airport.
    std::optional<double> parkAirportAltitude;
};

} // namespace ozk

extern ozk::TrafficReader trafficReader;

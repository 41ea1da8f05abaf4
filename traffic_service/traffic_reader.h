// The traffic client that reads the live traffic around the user.
#pragma once

#include <atomic>

namespace ozk {

class TrafficReader {
public:
    virtual ~TrafficReader();

    // Time stamp of the last live line read, seconds since 1970; 0 after an empty batch.
    std::atomic<double> latestEpoch{0};
};

} // namespace ozk

extern ozk::TrafficReader trafficReader;

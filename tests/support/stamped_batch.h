// A traffic batch of records that differ only by their time stamps, keyed 20000, 20001, ... in order.
#pragma once

#include "run_state/traffic_records.h"

#include <cstdint>
#include <vector>

namespace ozk::test {

inline constexpr std::int32_t firstBatchKey = 20000;

inline std::vector<ozk::TrafficRecord> stampedBatch(const std::vector<double> &stamps) {
    std::vector<ozk::TrafficRecord> batch;
    std::int32_t key = firstBatchKey;
    for (const double stamp : stamps) {
        ozk::TrafficRecord record;
        record.timestamp = stamp;
        record.key = key++;
        batch.push_back(record);
    }
    return batch;
}

} // namespace ozk::test

// The lateral range: the radius of the traffic around the user that the program asks for.
#pragma once

#include <atomic>
#include <cstdint>

// The LATERAL_RANGE value the user set, kept while AUTO_RANGE is on and restored when it goes off.
extern std::atomic<std::int32_t> savedLateralRange;

// LATERAL_RANGE := nm within its limits; lateralRangeNm and lateralRangeM follow the value.
void gf_setLateralRange(std::int32_t nm);

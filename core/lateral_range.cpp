/*
 * Derives both range variables from the clamped setting, not the raw argument; 40 yields 40.0 and
 * 40 * 1852 + 10000 = 84080.
 */
#include "core/lateral_range.h"

#include "core/settings.h"

std::atomic<std::int32_t> savedLateralRange{40};

namespace {

void lf_applyRange(std::int32_t nm) {
    lateralRangeNm = static_cast<double>(nm);
    lateralRangeM = nm * 1852 + 10000;
}

} // namespace

void gf_setLateralRange(std::int32_t nm) {
    LATERAL_RANGE.setClamped(nm);
    lf_applyRange(LATERAL_RANGE.get());
}

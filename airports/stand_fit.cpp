/*
 * Compares the radii of an aircraft and a stand, once as yes or no with a tolerance and once as a
 * rounded count of size steps.
 */
#include "airports/stand_fit.h"

#include "airports/parking_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool gf_fitsStand(double aircraftRadiusNm, double standRadiusNm) {
    return aircraftRadiusNm - standRadiusNm <= ozk::sizeToleranceNm;
}

std::int32_t gf_sizeScore(double aircraftRadiusNm, double standRadiusNm) {
    const double step = aircraftRadiusNm <= ozk::smallRadiusLimitNm ? ozk::smallSizeStepNm : ozk::largeSizeStepNm;
    // For a 15 m aircraft a 30 m stand is 1.07 steps larger and scores 1.
    const double steps = std::round((standRadiusNm - aircraftRadiusNm) / step);
    // Held within what an int holds, so the cast is defined; no number at all scores as the largest.
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(steps)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(steps, lowest, highest));
}

bool Stand::isBestFit(double aircraftRadiusNm) const {
    // A score of 0 alone would also admit stands almost half a step too small.
    return gf_fitsStand(aircraftRadiusNm, radius) && gf_sizeScore(aircraftRadiusNm, radius) == 0;
}

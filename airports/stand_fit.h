// The size fit of an aircraft on a stand: whether it fits, and by how many size steps the stand is larger.
#pragma once

#include <cstdint>

namespace ozk {

// Sizes are radii in nautical miles; the limits below are metres / 1852.
inline constexpr double sizeToleranceNm = 0.0009719222462203025;   // 1.8 m: the aircraft may be this much larger
inline constexpr double smallRadiusLimitNm = 0.009611230689557531; // 17.8 m
inline constexpr double smallSizeStepNm = 0.00755939524838013;     // 14 m, up to the limit
inline constexpr double largeSizeStepNm = 0.011339092872570195;    // 21 m, above it
inline constexpr double oneMetreNm = 0.0005399568034557236;

} // namespace ozk

// The aircraft fits the stand: it is at most 1.8 m larger.
bool gf_fitsStand(double aircraftRadiusNm, double standRadiusNm);
// round((stand - aircraft) / step), 14 m steps up to an aircraft radius of 17.8 m, 21 m above; held
// within the int's range, and the int's largest value when a radius is no number.
std::int32_t gf_sizeScore(double aircraftRadiusNm, double standRadiusNm);

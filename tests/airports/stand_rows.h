// Stands at positions north of 50 N, 8 E, for the tests of the stand lookups and of the stand choices.
#pragma once

#include "airports/parking_file.h"
#include "core/geodesy.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ozk::test {

inline constexpr double metre = 1.0 / 1852.0; // nautical miles

// A stand at a position north of 50 N, 8 E: `northM` metres north.
inline Stand standAt(const std::string &name, double northM, double radiusM, bool cargo = false, bool ramp = false,
                     bool heli = false) {
    return Stand(name, {}, {50.0 + northM / 111132.95, 8.0, 0.0}, radiusM, cargo, ramp, heli);
}

inline LatLon northOf(double metres) {
    return {50.0 + metres / 111132.95, 8.0};
}

// The stands numbered 1..n.
inline void numberStands() {
    for (std::size_t i = 0; i < stands.size(); ++i)
        stands[i].sid = static_cast<std::int32_t>(i + 1);
}

} // namespace ozk::test

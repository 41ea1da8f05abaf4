// The values every aircraft takes from its size category.
#pragma once

#include "run_state/aircraft_categories.h"

#include <cstdint>

// Per tick of 10 ms, in radians.
extern const ozk::CategoryTable<double> turnRateByCategory;
// Feet per tick.
extern const ozk::CategoryTable<double> climbLimitByCategory;
// Knots.
extern const ozk::CategoryTable<double> pushSpeedByCategory;
// Radians.
extern const ozk::CategoryTable<double> maxBankByCategory;
// Radians per tick.
extern const ozk::CategoryTable<double> bankRateByCategory;
extern const ozk::CategoryTable<double> pitchRateByCategory;
// Knots every following track point of a ground aircraft must reach for its take-off.
extern const ozk::CategoryTable<double> rotationSpeedByCategory;

// Ticks.
extern const ozk::CategoryTable<std::int32_t> flareTicksByCategory;
extern const ozk::CategoryTable<std::int32_t> rollOutTicksByCategory;
extern const ozk::CategoryTable<std::int32_t> rotationTicksByCategory;
extern const ozk::CategoryTable<std::int32_t> climbPitchTicksByCategory;
// Degrees, negative = nose up; varied per aircraft and stored in radians there.
extern const ozk::CategoryTable<double> rotationPitchByCategory;
extern const ozk::CategoryTable<double> climbPitchByCategory;

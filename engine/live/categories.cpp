/*
 * Fills the constant tables that give an aircraft its handling limits and manoeuvre timings, keyed
 * by size categories 0 to 5. Angles and angular rates are written in degrees and converted by the
 * two helpers as the tables are built, except the two pitch tables at the end, which stay in
 * degrees. Each table lists all six categories, so a new category needs an entry in each.
 */
#include "engine/live/categories.h"

#include <numbers>

namespace {

constexpr double lf_radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}
// Degrees per second as radians per tick of 10 ms.
constexpr double lf_perTick(double degreesPerSecond) {
    // A second holds 100 ticks: 15 degrees per second is 0.2618 radians per second, so about
    // 0.00262 per tick.
    return lf_radians(degreesPerSecond) / 100.0;
}

} // namespace

const ozk::CategoryTable<double> turnRateByCategory{{0, lf_perTick(15)}, {1, lf_perTick(10)}, {2, lf_perTick(7)},
                                                    {3, lf_perTick(5)},  {4, lf_perTick(10)}, {5, lf_perTick(20)}};
// At 100 ticks a second, 0.5 feet per tick is 3000 feet per minute.
const ozk::CategoryTable<double> climbLimitByCategory{{0, 0.5}, {1, 0.75}, {2, 0.6}, {3, 0.5}, {4, 1.0}, {5, 0.75}};
const ozk::CategoryTable<double> pushSpeedByCategory{{0, 5.0}, {1, 4.5}, {2, 4.0}, {3, 3.0}, {4, 4.5}, {5, 5.0}};
const ozk::CategoryTable<double> maxBankByCategory{{0, lf_radians(40)}, {1, lf_radians(35)}, {2, lf_radians(30)},
                                                   {3, lf_radians(20)}, {4, lf_radians(90)}, {5, lf_radians(75)}};
// With the bank limits above, category 0 needs 40 / 3.5, about 11.4 seconds, from level to full
// bank.
const ozk::CategoryTable<double> bankRateByCategory{{0, lf_perTick(3.5)}, {1, lf_perTick(2.75)}, {2, lf_perTick(2)},
                                                    {3, lf_perTick(1.5)}, {4, lf_perTick(10)},   {5, lf_perTick(6)}};
const ozk::CategoryTable<double> pitchRateByCategory{{0, lf_perTick(1)},   {1, lf_perTick(0.85)}, {2, lf_perTick(0.75)},
                                                     {3, lf_perTick(0.5)}, {4, lf_perTick(3)},    {5, lf_perTick(3)}};
// The 0.0 of category 5 is a threshold that any reported speed meets.
const ozk::CategoryTable<double> rotationSpeedByCategory{{0, 90.0},  {1, 110.0}, {2, 140.0},
                                                         {3, 150.0}, {4, 220.0}, {5, 0.0}};

// Durations count 10 ms ticks, so 250 is 2.5 seconds.
const ozk::CategoryTable<std::int32_t> flareTicksByCategory{{0, 250}, {1, 300}, {2, 400}, {3, 450}, {4, 150}, {5, 100}};
const ozk::CategoryTable<std::int32_t> rollOutTicksByCategory{{0, 250}, {1, 300}, {2, 350},
                                                              {3, 450}, {4, 150}, {5, 100}};
const ozk::CategoryTable<std::int32_t> rotationTicksByCategory{{0, 100}, {1, 200}, {2, 200},
                                                               {3, 250}, {4, 100}, {5, 100}};
const ozk::CategoryTable<std::int32_t> climbPitchTicksByCategory{{0, 200}, {1, 250}, {2, 300},
                                                                 {3, 400}, {4, 200}, {5, 100}};
// Not wrapped in lf_radians: converting here as well would shrink the angles twice.
const ozk::CategoryTable<double> rotationPitchByCategory{{0, -9.0}, {1, -8.0}, {2, -6.0},
                                                         {3, -5.0}, {4, -6.0}, {5, -20.0}};
// Steeper than the rotation pitch in every category, such as -15 against -9 for category 0.
const ozk::CategoryTable<double> climbPitchByCategory{{0, -15.0}, {1, -18.0}, {2, -16.5},
                                                      {3, -12.5}, {4, -20.0}, {5, -30.0}};

// Shared rules of the live aircraft's motion: the course difference, the distances the rules use and the
// engine's due ticks.
#pragma once

#include "engine/live/aircraft.h"

#include <cstdint>

namespace ozk {

// Metres in nautical miles.
inline constexpr double nm2m = 0.0010799136069114472;
inline constexpr double nm3m = 0.0016198704103671706;
inline constexpr double nm20m = 0.010799136069114472;
inline constexpr double nm22m = 0.011879049676025918;
inline constexpr double nm35m = 0.018898488120950324;
inline constexpr double nm50m = 0.02699784017278618;
inline constexpr double nm55m = 0.029697624190064796;
inline constexpr double nm85m = 0.0458963282937365;
inline constexpr double nm200m = 0.10799136069114472;
inline constexpr double feetPerNm = 6076.11549;
// The heading turns toward its target while the two differ by more than this.
inline constexpr double headingToleranceDeg = 0.5;
// On the ground a way that leaves more than this off the nose is turned to in place before the aircraft
// rolls.
inline constexpr double turnInPlaceAboveDeg = 3;
// Following the way (follow.cpp, air_follow.cpp): metres per second in a knot, the gravity, the ticks
// between two steering updates, the slowest share of its reported speed in the air, and how far ahead a
// stop slows the aircraft, metres.
inline constexpr double mpsPerKt = 1852.0 / 3600.0;
inline constexpr double gravity = 9.80665;
inline constexpr std::int32_t steerTicks = 25;
inline constexpr double slowestShareAir = 0.8;
inline constexpr double stopScanM = 1000;
// Ticks of 10 ms in an hour, and in seven days.
inline constexpr std::int64_t ticksPerHour = 360000;
inline constexpr std::int64_t sevenDaysTicks = 60480000;

} // namespace ozk

// c - h brought into [-pi, pi]: how far the course c lies to the right of the heading h.
double gf_courseDifference(double course, double heading);
// The position of a track point.
inline ozk::LatLon gf_pointPosition(const ozk::TrackPoint &point) {
    return {point.lat, point.lon};
}
// A tick computed in 64 bits, held within the range of a due tick.
std::int32_t gf_clampTick(std::int64_t tick);
// engineTickCount.
std::int32_t gf_tickNow();
// An angle brought into [0, 2 pi] by one turn.
double gf_wrapHeading(double angle);

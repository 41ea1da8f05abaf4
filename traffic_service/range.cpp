/*
 * Picks the range from copies of shared state taken under their locks, and refreshes the display
 * and the traffic box only on a change.
 */
#include "traffic_service/range.h"

#include "airports/park_airports.h"
#include "core/geodesy.h"
#include "core/lateral_range.h"
#include "core/settings.h"
#include "run_state/user_aircraft_state.h"
#include "traffic_service/traffic_reader.h"

#include <cmath>
#include <optional>

namespace {

constexpr std::int32_t groundRangeNm = 8;
constexpr std::int32_t highRangeNm = 40;
constexpr double noParkAirportNm = 10000;

} // namespace

void gf_autoRange() {
    UserAcState user;
    {
        std::lock_guard lock(userAcMutex);
        user = userAcSnapshot;
    }
    std::int32_t nm;
    if (userOnGround.load()) {
        nm = groundRangeNm;
    } else if (user.altitude > AIRPORT_HEIGHT.get()) {
        nm = highRangeNm;
    } else {
        std::optional<ozk::LatLon> nearest;
        {
            std::lock_guard lock(parkAirportsMutex);
            // The front of the list is taken as the nearest airport, so this relies on the list's
            // order.
            if (!parkAirports.empty()) nearest = parkAirports.front().position;
        }
        const double d = nearest ? gf_distanceNm({user.latitude, user.longitude}, *nearest) : noParkAirportNm;
        // Between 5 and 37 nm the rounded distance plus 3 applies: 20.4 gives 23 and 36.9 gives
        // 40, never more than highRangeNm. Without a park airport, 10000 leads to 40.
        nm = d <= 5 ? groundRangeNm : d < 37 ? static_cast<std::int32_t>(std::round(d)) + 3 : highRangeNm;
    }
    const std::int32_t before = LATERAL_RANGE.get();
    // nm lies within the limits of LATERAL_RANGE.
    gf_setLateralRange(nm);
    if (LATERAL_RANGE.get() != before) {
        LATERAL_RANGE.showValue();
        gf_updateTrafficBox();
    }
}

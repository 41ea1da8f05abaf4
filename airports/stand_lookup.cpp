/*
 * Finds a stand in the shared stands vector by nearness or by name. The nearness search holds
 * standsMutex throughout and remembers its last position and answer; the name search takes no lock
 * and returns an iterator, which a change to the vector can invalidate.
 */
#include "airports/stand_lookup.h"

#include "airports/stands_lock.h"
#include "run_state/user_aircraft_state.h"

#include <algorithm>

namespace {

constexpr double nearestStandDistanceNm = 0.029697624190064796; // 55 m

// The one-position cache of gf_nearestStandName, under standsMutex.
ozk::LatLon cachedPosition;
std::string cachedName;
bool cacheSet = false;

} // namespace

std::string gf_nearestStandName(ozk::LatLon position) {
    std::lock_guard lock(standsMutex);
    if (stands.empty() || !userOnGround.load()) return {};
    if (cacheSet && position.lat == cachedPosition.lat && position.lon == cachedPosition.lon) return cachedName;
    double best = noDistanceNm;
    const Stand *nearest = nullptr;
    for (const Stand &stand : stands) {
        const double d = gf_distanceNm(position, {stand.lat, stand.lon});
        // The strict comparison keeps the first of two equally near stands.
        if (d <= nearestStandDistanceNm && d < best) {
            best = d;
            nearest = &stand;
        }
    }
    cachedPosition = position;
    cachedName = nearest != nullptr ? nearest->parkposId : std::string();
    cacheSet = true;
    return cachedName;
}

StandIterator gf_findStandByName(const std::string &name) {
    // Gives stands.end() when no stand has the name.
    return std::find_if(stands.begin(), stands.end(), [&](const Stand &s) { return s.parkposId == name; });
}

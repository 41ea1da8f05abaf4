/*
 * Turns successive snapshots of the clients' aircraft into three running counts. sample() finds
 * each live aircraft's record from the sample before by object id, lets watchGround() judge the
 * step between the two, and keeps the result for the next call. An aircraft missing from one
 * sample loses its record, so when it comes back it counts as created again.
 */
#include "standins/simulator/motion_watch.h"

#include "standins/traffic_service/scenario.h"

#include <cmath>
#include <numbers>

namespace ozk::simstandin {

namespace {

constexpr double movedAboveM = 0.5;
constexpr double sidewaysAboveDeg = 30;
constexpr double turnOnTheSpotAboveDeg = 5;

} // namespace

void MotionWatch::watchGround(const SimObject &now, Seen &seen) {
    const SimObject &before = seen.object;
    if (!before.onGround() || !now.onGround()) {
        seen.rolled = false;
        seen.standingTurnDeg = 0;
        return;
    }
    const auto [north, east] =
        rtstandin::gf_metresFrom(before.latitudeDeg, before.longitudeDeg, now.latitudeDeg, now.longitudeDeg);
    if (std::hypot(north, east) <= movedAboveM) {
        // The remainder takes the short way round: from 350 to 10 degrees adds 20, not 340.
        seen.standingTurnDeg += std::abs(std::remainder(now.headingDeg - before.headingDeg, 360.0));
        return;
    }
    // Clockwise from north, like the heading. The remainder by 180 below treats both ends of the
    // aircraft alike: a pushback on course 185 with the nose at 0 is 5 degrees off.
    const double course = std::atan2(east, north) * 180 / std::numbers::pi;
    // The angle between the step and the line of the nose, 0 to 90 degrees.
    if (std::abs(std::remainder(course - now.headingDeg, 180.0)) > sidewaysAboveDeg) ++sidewaysSteps_;
    if (seen.rolled && seen.standingTurnDeg > turnOnTheSpotAboveDeg) ++turnsOnTheSpot_;
    seen.rolled = true;
    seen.standingTurnDeg = 0;
}

void MotionWatch::sample(const std::vector<SimObject> &objects) {
    std::map<std::uint32_t, Seen> seen;
    for (const SimObject &object : objects) {
        if (object.createdBy < 0 || object.atcId.empty() || object.atcId.back() == '*') continue;
        Seen now{object};
        if (const auto before = last_.find(object.id); before != last_.end()) {
            // The old record is copied to carry its standstill along. Its object is replaced only
            // after watchGround(), which needs the former position.
            now = before->second;
            watchGround(object, now);
            now.object = object;
        } else if (!created_.insert(object.atcId).second) {
            ++repeatedCreations_;
        }
        seen.emplace(object.id, std::move(now));
    }
    last_ = std::move(seen);
}

} // namespace ozk::simstandin

#include "standins/simulator/motion_watch.h"

#include <cmath>
#include <numbers>

namespace ozk::simstandin {

namespace {

constexpr double metresPerDegree = 111132.95;
constexpr double sidewaysAboveM = 0.5;
constexpr double sidewaysAboveDeg = 30;

bool lf_sideways(const SimObject &before, const SimObject &now) {
    if (!before.onGround() || !now.onGround()) return false;
    const double north = (now.latitudeDeg - before.latitudeDeg) * metresPerDegree;
    const double east = (now.longitudeDeg - before.longitudeDeg) * metresPerDegree *
                        std::cos(before.latitudeDeg * std::numbers::pi / 180);
    if (std::hypot(north, east) <= sidewaysAboveM) return false;
    const double course = std::atan2(east, north) * 180 / std::numbers::pi;
    // The angle between the step and the line of the nose, 0 to 90 degrees.
    const double off = std::abs(std::remainder(course - now.headingDeg, 180.0));
    return off > sidewaysAboveDeg;
}

} // namespace

void MotionWatch::sample(const std::vector<SimObject> &objects) {
    std::map<std::uint32_t, SimObject> seen;
    for (const SimObject &object : objects) {
        if (object.createdBy < 0 || object.atcId.empty() || object.atcId.back() == '*') continue;
        if (const auto before = last_.find(object.id); before != last_.end()) {
            if (lf_sideways(before->second, object)) ++sidewaysSteps_;
        } else if (!created_.insert(object.atcId).second) {
            ++repeatedCreations_;
        }
        seen.emplace(object.id, object);
    }
    last_ = std::move(seen);
}

} // namespace ozk::simstandin

#include "engine/live/motion.h"

#include "engine/live/ground_plane.h"

#include "core/geodesy.h"
#include "engine/removal.h"

#include <algorithm>
#include <cmath>

using ozk::FlightPhase;
using ozk::TrackPoint;

namespace {

constexpr std::size_t maxQueuedPoints = 200;
constexpr double nearDegrees = 1.5e-4;

bool lf_samePosition(const TrackPoint &a, const TrackPoint &b) {
    return a.lat == b.lat && a.lon == b.lon;
}

double lf_courseDegreesOff(const TrackPoint &from, const TrackPoint &to, double heading) {
    return std::abs(gf_courseDifference(gf_initialCourse(gf_pointPosition(from), gf_pointPosition(to)), heading)) *
           ozk::radToDeg;
}

} // namespace

namespace ozk {

void LiveAircraft::addTrackPoint(TrackPoint n) {
    if (track.size() > maxQueuedPoints) {
        // A feed fault: the queue does not grow without bound.
        if (state != LifecycleState::NotCreated) {
            gf_removeAct(*this);
        } else {
            removeFlag = true;
        }
        return;
    }
    if (phase == FlightPhase::New) {
        if (!filterDuplicatePoint(n)) return;
        if (track.back().dueTick >= n.dueTick) n.dueTick = gf_clampTick(std::int64_t{track.back().dueTick} + 1);
        track.push_back(n);
        return;
    }
    switch (phase) {
    case FlightPhase::TaxiToStand:
    case FlightPhase::Parked:
        if (state == LifecycleState::NotCreated || state == LifecycleState::CreationQueued) return;
        if (!detectStandDeparture(n)) return;
        if (leavingStand && departureMoves > 1 && departureStart.dueTick != 0 && departureStart.dueTick < n.dueTick) {
            // It left the stand when its first move off it was reported, not when the move was seen to be one.
            TrackPoint start = departureStart;
            start.stationary = false;
            departureStart.dueTick = 0;
            queuePoint(start);
        }
        break;
    default:
        if (approachConfig || rollOut) {
            if (!filterTurnPoint(n)) return;
        } else {
            if (!filterDuplicatePoint(n)) return;
            if (extrapolationsLeft > 0) {
                if (!groundMode && n.dueTick <= gf_tickNow()) {
                    reckonFrom(n);
                    return;
                }
                // A report back from the last one before the gap tells nothing of the way on; one back from
                // the way reckoned beyond it says that the reckoning went wrong, and is taken.
                if (!groundMode && lf_courseDegreesOff(reckonedFrom, n, reckonedFrom.trackDeg * degToRad) >= 100)
                    return;
                endDeadReckoning();
                if (!groundMode) {
                    // The way reckoned through the gap gives way to the report: the way between lies on
                    // the curve from the last report before the gap into this one, and the aircraft flies
                    // on from where it is to its first point still ahead.
                    track.clear();
                    track.push_back(reckonedFrom);
                    fillGap(n);
                    track.push_back(n);
                    while (track.size() > 1 && track.front().dueTick <= gf_tickNow())
                        track.pop_front();
                    flyOnTo(track.front());
                    return;
                }
            }
        }
        break;
    }
    fillTaxiGap(n);
    queuePoint(n);
}

void LiveAircraft::reckonFrom(const TrackPoint &n) {
    // A report late enough to be due already: the aircraft has flown on past it, reckoning. The way is
    // reckoned afresh from it (its place, track and speed, the turn of the reports with it) up to a point
    // still ahead, and the aircraft flies on from where it is to that point.
    reckonedFrom = n;
    track.clear();
    track.push_back(n);
    while (track.front().dueTick <= gf_tickNow()) {
        addExtrapolatedPoint(extrapolationsLeft);
        track.pop_front();
    }
    flyOnTo(track.front());
}

void LiveAircraft::flyOnTo(const TrackPoint &target) {
    TrackPoint here = target;
    here.lat = lat;
    here.lon = lon;
    here.altitudeFt = altitudeFt;
    here.trackDeg = heading * radToDeg;
    here.groundSpeedKt = speedMps / mpsPerKt;
    here.dueTick = gf_tickNow();
    targetDueTick = 0;
    startFollowing(here, target);
}

void LiveAircraft::fillTaxiGap(const TrackPoint &n) {
    if (phase != FlightPhase::Taxi || track.empty() || n.airborne || n.stationary || n.groundSpeedKt == 0) return;
    const TrackPoint &back = track.back();
    if (back.airborne || back.stationary || back.groundSpeedKt == 0) return;
    fillGap(n);
}

void LiveAircraft::fillGap(const TrackPoint &n) {
    // A gap in the reports of an aircraft that turned meanwhile: the way between lies on the curve that
    // leaves the last point along its track and comes into the new one along its, not on the chord across
    // the turn. Points on it every few seconds, their speed and due tick in proportion.
    constexpr std::int64_t gapTicks = 1500;
    constexpr std::int64_t fillEveryTicks = 500;
    constexpr double turnedRad = 15 * degToRad;
    constexpr double fromM = 30;
    const TrackPoint back = track.back();
    const std::int64_t span = std::int64_t{n.dueTick} - back.dueTick;
    if (span < gapTicks) return;
    const double turn = gf_courseDifference(n.trackDeg * degToRad, back.trackDeg * degToRad);
    const GroundVector chord = gf_groundOffset(gf_pointPosition(back), gf_pointPosition(n));
    const double length = gf_length(chord);
    if (std::abs(turn) < turnedRad || length < fromM) return;
    // Tangents as long as the arc of the turn over the chord.
    const double half = std::abs(turn) / 2;
    const double arc = length * half / std::sin(half);
    const GroundVector m0 = gf_unitAlong(back.trackDeg * degToRad);
    const GroundVector m1 = gf_unitAlong(n.trackDeg * degToRad);
    const std::int64_t parts = (span + fillEveryTicks - 1) / fillEveryTicks;
    for (std::int64_t k = 1; k < parts; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(parts);
        const double a1 = t * t * t - 2 * t * t + t, b = -2 * t * t * t + 3 * t * t, b1 = t * t * t - t * t;
        const double da1 = 3 * t * t - 4 * t + 1, db = -6 * t * t + 6 * t, db1 = 3 * t * t - 2 * t;
        const GroundVector at{arc * (a1 * m0.east + b1 * m1.east) + b * chord.east,
                              arc * (a1 * m0.north + b1 * m1.north) + b * chord.north};
        const GroundVector along{arc * (da1 * m0.east + db1 * m1.east) + db * chord.east,
                                 arc * (da1 * m0.north + db1 * m1.north) + db * chord.north};
        TrackPoint p = n;
        const LatLon position = gf_groundPosition(gf_pointPosition(back), at);
        p.lat = position.lat;
        p.lon = position.lon;
        p.trackDeg = gf_directionOf(along) * radToDeg;
        p.groundSpeedKt = back.groundSpeedKt + (n.groundSpeedKt - back.groundSpeedKt) * t;
        if (n.airborne) p.altitudeFt = back.altitudeFt + (n.altitudeFt - back.altitudeFt) * t;
        p.dueTick = gf_clampTick(std::int64_t{back.dueTick} + std::llround(static_cast<double>(span) * t));
        queuePoint(p);
    }
}

void LiveAircraft::queuePoint(TrackPoint n) {
    // Short stops are smoothed out of taxi tracks (the stop counted from the last point reported moving);
    // the stop at the end of a push back stays, and a standstill stays one point.
    const bool pushedBack = phase == FlightPhase::PushBack || phase == FlightPhase::PushBackDone;
    if (!n.airborne && track.back().stationary) {
        if (!n.stationary && !pushedBack) {
            for (std::size_t j = 3; j <= 7; ++j) {
                if (j > track.size()) continue;
                const TrackPoint &m = track[track.size() - j + 1];
                if (m.stationary || m.groundSpeedKt == 0) continue;
                if ((std::int64_t{track.back().dueTick} - m.dueTick) / 100 < 15 ||
                    gf_distanceNm(gf_pointPosition(n), gf_pointPosition(m)) <= nm22m)
                    track.resize(track.size() - (j - 2));
                break;
            }
        } else if (std::all_of(track.begin(), track.end(), [](const TrackPoint &p) { return p.stationary; })) {
            track.resize(1);
        }
    }
    const TrackPoint back = track.back();
    if (back.dueTick >= n.dueTick) n.dueTick = gf_clampTick(std::int64_t{back.dueTick} + 1);
    detectTakeOffRoll(back, n);
    track.push_back(n);
    if (track.size() >= 2 && !n.stationary && track[track.size() - 2].stationary) {
        // A stop lasts until the aircraft must leave it to be on the new point when that is due, at its
        // speed; a standing aircraft starts then, or at once when that is past. The way counts along the new
        // point's track: jitter beside it says nothing of when the aircraft moved off.
        TrackPoint &stop = track[track.size() - 2];
        const GroundVector way = gf_groundOffset(gf_pointPosition(stop), gf_pointPosition(n));
        const GroundVector along = gf_unitAlong(n.trackDeg * degToRad);
        const double metres = std::max(gf_dot(way, along), 0.0);
        const double mps = std::max(n.groundSpeedKt, 1.0) * 1852 / 3600;
        const std::int64_t start = std::int64_t{n.dueTick} - std::llround(metres / mps * 100);
        if (track.size() == 2) {
            stop.dueTick = gf_clampTick(std::max<std::int64_t>(std::int64_t{gf_tickNow()} + 1, start));
            stop.groundSpeedKt = n.groundSpeedKt;
        } else {
            stop.dueTick = gf_clampTick(std::max<std::int64_t>(stop.dueTick, start));
        }
    }
}

bool LiveAircraft::filterDuplicatePoint(TrackPoint &n) {
    const TrackPoint &b = track.back();
    n.stationary = lf_samePosition(n, b);
    if (category == AircraftCategory::Rotorcraft) return true;
    const auto refused = [&](double backSpeedLimit) {
        return n.airborne || (state == LifecycleState::InSim && !groundMode) ||
               (takeOffRoll && n.groundSpeedKt > 0 && b.groundSpeedKt >= backSpeedLimit);
    };
    if (n.stationary) {
        if (refused(30)) return false;
        if (n.groundSpeedKt > 0) n.groundSpeedKt = 0;
        return true;
    }
    if (std::abs(n.lat - b.lat) <= nearDegrees && std::abs(n.lon - b.lon) <= nearDegrees) {
        if (refused(50)) return false;
        // A few metres on along the track of a moving point is the last of the move, where the aircraft
        // stops, not a standstill short of it.
        if (!b.stationary && b.groundSpeedKt > 0 && lf_courseDegreesOff(b, n, b.trackDeg * degToRad) <= 45) return true;
        n = b;
        n.groundSpeedKt = 0;
        n.stationary = true;
        return true;
    }
    return !(n.groundSpeedKt == 0 && (takeOffRoll || n.airborne) && b.groundSpeedKt >= 50);
}

bool LiveAircraft::filterTurnPoint(TrackPoint &n) {
    if (lf_samePosition(n, track.back())) return false;
    if (track.size() < 2) {
        const double off = lf_courseDegreesOff(track.front(), n, heading);
        if (approachConfig) {
            if (off >= 90) return false;
        } else if (off >= 150) {
            if (extrapolationsLeft > 0) return false;
            // The roll-out target behind the aircraft moves to where the aircraft is.
            TrackPoint &front = track.front();
            front.lat = lat;
            front.lon = lon;
            front.dueTick = gf_clampTick(std::int64_t{gf_tickNow()} + 1);
        }
    } else if (lf_courseDegreesOff(track.back(), n, heading) >= 90) {
        track.pop_back();
        if (track.size() > 1 && lf_courseDegreesOff(track.back(), n, heading) >= 90) track.pop_back();
    }
    endDeadReckoning();
    const TrackPoint &b = track.back();
    n.stationary = lf_samePosition(n, b);
    if (!n.stationary && n.groundSpeedKt > b.groundSpeedKt && n.groundSpeedKt > 40) n.groundSpeedKt = b.groundSpeedKt;
    return true;
}

} // namespace ozk

#include "engine/live/report_filter.h"

#include "core/geodesy.h"
#include "engine/live/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

using ozk::mpsPerKt;
// Reported at this speed or slower the aircraft stands (or creeps): its reported track means nothing. A
// moving aircraft comes to a stand with a report at no more than this share of its speed.
constexpr double standingKt = 2.5;
constexpr double stoppingShare = 0.5;
// After a silence this long the reports start afresh.
constexpr double restartAfterGroundS = 60;
constexpr double restartAfterAirS = 90;
// Time constants of the smoothing, seconds: speed and track, along and across the way, the altitude and
// the vertical speed.
constexpr double speedSeconds = 3;
constexpr double trackGroundSeconds = 3;
constexpr double trackAirSeconds = 4;
constexpr double alongGroundSeconds = 4;
constexpr double acrossGroundSeconds = 10;
constexpr double alongAirSeconds = 6;
constexpr double acrossAirSeconds = 4;
// The place of a stand is the mean of its first reports, so many; then it moves only when the mean of at
// least so many of its latest reports lies this far away.
constexpr std::int32_t settleReports = 10;
constexpr std::int32_t standingMeanReports = 6;
constexpr double standingMovedM = 15;
constexpr double altitudeSeconds = 8;
constexpr double verticalSpeedSeconds = 15;
// A reported track this far from the predicted one is a sharp turn, not jitter.
constexpr double sharpTurnRad = 25 * ozk::degToRad;
// In the air a track error this many times the jitter of the tracks so far is a turn begun or ended, not
// jitter: the report counts the more, fully at the second; the jitter is the running mean of the errors
// (its share, its floor, its start), each counted at most at the first of those times it.
constexpr double turnBeginsJitters = 4;
constexpr double turnCertainJitters = 8;
constexpr double trackJitterShare = 0.1;
// The most share of the report's track error in the turn rate then.
constexpr double turnShareInTurns = 0.5;
constexpr double trackJitterFloorRad = 0.1 * ozk::degToRad;
constexpr double trackJitterStartRad = 1 * ozk::degToRad;
// The smoothed speed lies no farther than this below the speeds of the last two reports, m/s.
constexpr double speedMarginMps = 0.5;
// The most the smoothed track turns and the speed changes.
constexpr double maxTurnGround = 12 * ozk::degToRad;
constexpr double maxTurnAir = 6 * ozk::degToRad;
constexpr double maxAcceleration = 5;
// A position farther than this from the prediction is no report of the aircraft: metres, and a share of
// the way flown since the last report.
constexpr double positionGateGroundM = 40;
constexpr double positionGateGroundShare = 0.5;
constexpr double positionGateAirM = 150;
constexpr double positionGateAirShare = 0.3;
// An altitude farther than this from the prediction is an outlier: feet, and feet per minute since the
// last report (the vertical speed's own jitter).
constexpr double altitudeGateFt = 75;
constexpr double altitudeGateFpm = 150;
// The turn of the latest reports is fitted over those of the last this many seconds, as one turn rate or
// as a turn changed at one of them (begun, ended) with at least so many reports since.
constexpr double fitSeconds = 30;
constexpr std::int32_t fitReportsAfterChange = 3;
constexpr double fitChangeJitters = 12;
constexpr double fitJitterFloorRad = 0.5 * ozk::degToRad;
// A turn begun at one of them is a turn, not the jitter of a few tracks, at this rate or faster (rad/s)
// once it has turned this far.
constexpr double turnBegunRate = 1 * ozk::degToRad;
constexpr double turnBegunTurnedRad = 8 * ozk::degToRad;
// So many outliers in a row are no outliers: the aircraft is where they put it.
constexpr std::int32_t outliersToRestart = 3;

// An angle brought into (-pi, pi], and into [0, 2 pi).
double lf_wrap(double angle) {
    return std::remainder(angle, 2 * pi);
}
double lf_direction(double angle) {
    const double a = std::fmod(angle, 2 * pi);
    return a < 0 ? a + 2 * pi : a;
}

double lf_metresPerDegreeLon(double lat) {
    return std::cos(lat * ozk::degToRad) * ozk::metresPerDegreeLat;
}

} // namespace

namespace ozk {

double ReportFilter::share(double dt, double seconds) const {
    return std::max(1 - std::exp(-dt / seconds), 1.0 / (taken + 1));
}

double ReportFilter::trendShare(double dt, double seconds) const {
    // The value's share as in a running straight-line fit over the first reports, then its time constant's.
    const double k = taken + 1;
    return std::max(1 - std::exp(-dt / seconds), 2 * (2 * k - 1) / (k * (k + 1)));
}

double ReportFilter::rateShare(double valueShare) const {
    const double k = taken + 1;
    return std::max(valueShare * valueShare / (2 - valueShare), 6 / (k * (k + 1)));
}

void ReportFilter::start(const TrackPoint &point, double timestamp) {
    started = true;
    airborne = point.airborne;
    time = timestamp;
    lat = point.lat;
    lon = point.lon;
    rawLat = point.lat;
    rawLon = point.lon;
    speedMps = point.groundSpeedKt * mpsPerKt;
    rawSpeedMps = speedMps;
    standing = point.groundSpeedKt <= standingKt;
    trackRad = point.trackDeg * degToRad;
    turnRate = 0;
    trackJitter = trackJitterStartRad;
    acceleration = 0;
    altitudeFt = point.altitudeFt;
    verticalSpeedFpm = point.verticalSpeedFpm;
    fittedTurnRate = 0;
    turnBegun = false;
    fitCount = 1;
    fitTimes[0] = 0;
    fitTracks[0] = trackRad;
    taken = 1;
    positionOutliers = 0;
    altitudeOutliers = 0;
}

void ReportFilter::smoothTrack(const TrackPoint &point, double dt) {
    // A slow report stops a moving aircraft only when it is well slower than the aircraft was: a push back
    // at 3 kt reported at 2 kt rolls on.
    const bool wasStanding = standing;
    standing = point.groundSpeedKt <= standingKt &&
               (wasStanding || point.groundSpeedKt * mpsPerKt <= stoppingShare * speedMps);
    if (standing) {
        turnRate = 0;
        return;
    }
    const double reportedTrack = point.trackDeg * degToRad;
    if (wasStanding) {
        // Moving off: the first moving report gives the way.
        trackRad = reportedTrack;
        turnRate = 0;
        return;
    }
    // The track predicted on at the turn rate, then moved toward the report; the turn rate with it.
    double trackShare = trendShare(dt, airborne ? trackAirSeconds : trackGroundSeconds);
    double turnShare = rateShare(trackShare);
    const double trackError = lf_wrap(reportedTrack - (trackRad + turnRate * dt));
    if (std::abs(trackError) > sharpTurnRad) {
        // A turn far sharper than the jitter of a track: the report gives the way, and its place.
        trackRad = reportedTrack;
        turnRate = 0;
        sharpTurn = true;
        return;
    }
    if (airborne) {
        // A turn begun or ended is taken as the report gives it, so that a clean track passes as it is.
        const double jitter = std::max(trackJitter, trackJitterFloorRad);
        const double beyond = std::abs(trackError) / jitter;
        const double turnShown =
            std::clamp((beyond - turnBeginsJitters) / (turnCertainJitters - turnBeginsJitters), 0.0, 1.0);
        trackShare += (1 - trackShare) * turnShown;
        turnShare += std::max(turnShareInTurns - turnShare, 0.0) * turnShown;
        trackJitter += trackJitterShare * (std::min(std::abs(trackError), turnBeginsJitters * jitter) - trackJitter);
    }
    const double maxTurn = airborne ? maxTurnAir : maxTurnGround;
    trackRad = lf_direction(trackRad + turnRate * dt + trackShare * trackError);
    turnRate = std::clamp(turnRate + turnShare * trackError / dt, -maxTurn, maxTurn);
}

void ReportFilter::fitTurn(double reportedTrack, double dt) {
    // The oldest reports leave the fit; the times count back from the latest, the track unwrapped onto the
    // one before.
    turnBegun = false;
    std::int32_t keep = 0;
    for (std::int32_t i = 0; i < fitCount; ++i) {
        if (fitTimes[i] - dt < -fitSeconds || fitCount - i >= fitReports) continue;
        fitTimes[keep] = fitTimes[i] - dt;
        fitTracks[keep] = fitTracks[i];
        ++keep;
    }
    const double last = keep > 0 ? fitTracks[keep - 1] : reportedTrack;
    fitTimes[keep] = 0;
    fitTracks[keep] = last + lf_wrap(reportedTrack - last);
    fitCount = keep + 1;
    if (fitCount < 3) {
        fittedTurnRate = turnRate;
        return;
    }
    // One turn rate: the straight line through the tracks.
    const auto n = static_cast<double>(fitCount);
    double st = 0, sy = 0, stt = 0, sty = 0, syy = 0;
    for (std::int32_t i = 0; i < fitCount; ++i) {
        st += fitTimes[i];
        sy += fitTracks[i];
        stt += fitTimes[i] * fitTimes[i];
        sty += fitTimes[i] * fitTracks[i];
        syy += fitTracks[i] * fitTracks[i];
    }
    const double spread = stt - st * st / n;
    if (spread <= 1e-9) {
        fittedTurnRate = turnRate;
        return;
    }
    const double lineRate = (sty - st * sy / n) / spread;
    const double lineError = syy - sy * sy / n - lineRate * (sty - st * sy / n);
    // A turn changed at a report: the tracks before and after it on lines that meet there.
    double bestError = lineError;
    double bestRate = lineRate;
    double bestRateBefore = lineRate;
    double bestAt = 0;
    for (std::int32_t c = 1; c + fitReportsAfterChange <= fitCount; ++c) {
        const double at = fitTimes[c];
        double s11 = 0, s22 = 0, s1 = 0, s2 = 0, s1y = 0, s2y = 0;
        for (std::int32_t i = 0; i < fitCount; ++i) {
            const double u = std::min(fitTimes[i] - at, 0.0);
            const double w = std::max(fitTimes[i] - at, 0.0);
            s11 += u * u;
            s22 += w * w;
            s1 += u;
            s2 += w;
            s1y += u * fitTracks[i];
            s2y += w * fitTracks[i];
        }
        // The normal equations of y = a + r1 u + r2 w (u w = 0 at every report): r1 and r2 from a, a
        // from the first.
        if (s11 <= 1e-9 || s22 <= 1e-9) continue;
        const double rest = n - s1 * s1 / s11 - s2 * s2 / s22;
        if (std::abs(rest) <= 1e-12) continue;
        const double a = (sy - s1 * s1y / s11 - s2 * s2y / s22) / rest;
        const double rateBefore = (s1y - s1 * a) / s11;
        const double rateAfter = (s2y - s2 * a) / s22;
        const double error = syy - a * sy - rateBefore * s1y - rateAfter * s2y;
        if (error < bestError) {
            bestError = error;
            bestRate = rateAfter;
            bestRateBefore = rateBefore;
            bestAt = at;
        }
    }
    // The change is taken when it explains the tracks better by so many times the square of their jitter,
    // as the residual of the change shows it (never less than the floor's).
    const double jitterSquare = std::max(bestError / std::max(n - 3, 1.0), fitJitterFloorRad * fitJitterFloorRad);
    const bool changed = lineError - bestError > fitChangeJitters * jitterSquare;
    fittedTurnRate = changed ? bestRate : lineRate;
    turnBegun = changed && std::abs(bestRate) > std::abs(bestRateBefore) && std::abs(bestRate) >= turnBegunRate &&
                std::abs(bestRate * bestAt) >= turnBegunTurnedRad;
}

bool ReportFilter::smoothMotion(const TrackPoint &point, double dt, const ReportFilter &before) {
    // The way since the last report at the speed before it (with its change), along the arc of the turn
    // from the track before it to the track now.
    const double speedThen = std::max(0.0, before.speedMps + before.acceleration * dt);
    const double meanSpeed = (before.speedMps + speedThen) / 2;
    const double meanTrack = before.trackRad + lf_wrap(trackRad - before.trackRad) / 2;
    const double predictedEast = meanSpeed * dt * std::sin(meanTrack);
    const double predictedNorth = meanSpeed * dt * std::cos(meanTrack);
    const double lonScale = lf_metresPerDegreeLon(lat);
    const double errorEast = (point.lon - lon) * lonScale - predictedEast;
    const double errorNorth = (point.lat - lat) * metresPerDegreeLat - predictedNorth;
    const double reportedSpeed = point.groundSpeedKt * mpsPerKt;
    const double way = std::max(before.speedMps, reportedSpeed) * dt;
    const double gate =
        airborne ? positionGateAirM + positionGateAirShare * way : positionGateGroundM + positionGateGroundShare * way;
    {
        // Between the reports the speed went from the one before to the one reported, at a time not known:
        // the report may lie anywhere from the way at the slower to the way at the faster.
        const double ue = std::sin(meanTrack);
        const double un = std::cos(meanTrack);
        const double predicted = meanSpeed * dt;
        const double shortest = std::min(before.speedMps, reportedSpeed) * dt - predicted;
        const double longest = way - predicted;
        const double along = errorEast * ue + errorNorth * un;
        const double across = errorNorth * ue - errorEast * un;
        const double beyond = along - std::clamp(along, std::min(shortest, 0.0), std::max(longest, 0.0));
        if (std::hypot(beyond, across) > gate) return false;
    }
    if (standing) {
        // Come to a stand: where it stopped between the reports is not known, the report's place is the best
        // guess (its speed before would carry it past); then it stays there.
        if (before.standing) {
            hold(point);
        } else {
            standAt(point.lat, point.lon, false);
        }
        return true;
    }
    if (sharpTurn || before.standing) {
        // Where the turn lies between the reports is not known, nor when the aircraft moved off: the
        // report's own place and speed are kept.
        lat = point.lat;
        lon = point.lon;
        speedMps = reportedSpeed;
        acceleration = 0;
        return true;
    }
    double east = predictedEast;
    double north = predictedNorth;
    const double speedShare = trendShare(dt, speedSeconds);
    {
        // Along the way the position and the speed are corrected together, by the reported speed and by
        // where the report lies; across it only the position, slowly.
        const double ue = std::sin(trackRad);
        const double un = std::cos(trackRad);
        const double along = errorEast * ue + errorNorth * un;
        const double across = errorNorth * ue - errorEast * un;
        const double alongShare = share(dt, airborne ? alongAirSeconds : alongGroundSeconds);
        const double acrossShare = share(dt, airborne ? acrossAirSeconds : acrossGroundSeconds);
        east += alongShare * along * ue - acrossShare * across * un;
        north += alongShare * along * un + acrossShare * across * ue;
        const double speedError = reportedSpeed - speedThen;
        // Within the speeds of this report and the one before, or a knot slower, and no faster than this
        // report: a jump in the reported speed is no reason to overshoot it, and the aircraft never rolls
        // faster than it is reported to.
        const double slowest = std::min(reportedSpeed, before.rawSpeedMps) - speedMarginMps;
        const double fastest = reportedSpeed;
        speedMps = std::clamp(speedThen + speedShare * speedError + rateShare(alongShare) * along / dt,
                              std::max(slowest, 0.0), fastest);
        acceleration = std::clamp(before.acceleration + rateShare(speedShare) * speedError / dt, -maxAcceleration,
                                  maxAcceleration);
    }
    lat += north / metresPerDegreeLat;
    lon += east / lonScale;
    return true;
}

void ReportFilter::standAt(double atLat, double atLon, bool settled) {
    lat = atLat;
    lon = atLon;
    settling = settled ? settleReports : 1;
    speedMps = 0;
    acceleration = 0;
    turnRate = 0;
    standingEast = 0;
    standingNorth = 0;
    standingReports = 0;
}

void ReportFilter::hold(const TrackPoint &point) {
    // The reports of a standing aircraft jitter around it: it stays where it stands, unless they settle
    // well away from it (a tow at a walk), where it stands next.
    speedMps = 0;
    acceleration = 0;
    if (settling < settleReports) {
        // Its place is the mean of the stand's reports so far.
        ++settling;
        standShifted = true;
        shiftedFromLat = lat;
        shiftedFromLon = lon;
        lat += (point.lat - lat) / settling;
        lon += (point.lon - lon) / settling;
        return;
    }
    const double lonScale = lf_metresPerDegreeLon(lat);
    standingEast += (point.lon - lon) * lonScale;
    standingNorth += (point.lat - lat) * metresPerDegreeLat;
    ++standingReports;
    if (standingReports < standingMeanReports) return;
    const double east = standingEast / standingReports;
    const double north = standingNorth / standingReports;
    if (std::hypot(east, north) > standingMovedM) {
        standAt(lat + north / metresPerDegreeLat, lon + east / lonScale, true);
    } else if (standingReports >= 2 * standingMeanReports) {
        // The mean of the latest reports only, so that a move is seen in time.
        standingEast = east * standingMeanReports;
        standingNorth = north * standingMeanReports;
        standingReports = standingMeanReports;
    }
}

void ReportFilter::smoothAltitude(TrackPoint &point, double dt) {
    // The report's own vertical speed is part of what is checked: the prediction is the smoothed one's.
    const double predicted = altitudeFt + verticalSpeedFpm * dt / 60;
    double error = point.altitudeFt - predicted;
    if (std::abs(error) > altitudeGateFt + altitudeGateFpm * dt / 60) {
        if (++altitudeOutliers < outliersToRestart) {
            // An altitude step no vertical speed explains: the prediction stands in for it.
            error = 0;
        } else {
            altitudeOutliers = 0;
            altitudeFt = point.altitudeFt;
            verticalSpeedFpm = point.verticalSpeedFpm;
            return;
        }
    } else {
        altitudeOutliers = 0;
    }
    const double altitudeShare = trendShare(dt, altitudeSeconds);
    altitudeFt = predicted + altitudeShare * error;
    verticalSpeedFpm += share(dt, verticalSpeedSeconds) * (point.verticalSpeedFpm - verticalSpeedFpm) +
                        rateShare(altitudeShare) * error * 60 / dt;
}

void ReportFilter::finish(TrackPoint &point, double timestamp) {
    time = timestamp;
    rawLat = point.lat;
    rawLon = point.lon;
    rawSpeedMps = point.groundSpeedKt * mpsPerKt;
    ++taken;
    point.lat = lat;
    point.lon = lon;
    const double knots = speedMps / mpsPerKt;
    point.groundSpeedKt = knots < 0.5 ? 0 : knots;
    point.trackDeg = trackRad * radToDeg;
    if (airborne) {
        point.altitudeFt = altitudeFt;
        point.verticalSpeedFpm = verticalSpeedFpm;
    }
}

bool ReportFilter::take(TrackPoint &point, double timestamp) {
    const double dt = timestamp - time;
    // A record no newer than the last one taken (sent again in a later reply) tells nothing new.
    if (started && dt <= 0) return false;
    standShifted = false;
    if (!started || point.airborne != airborne || dt > (point.airborne ? restartAfterAirS : restartAfterGroundS)) {
        start(point, timestamp);
        return true;
    }
    if (point.lat == rawLat && point.lon == rawLon) {
        // The very position of the last report: the aircraft stands there, whatever speed is reported.
        standing = true;
        standAt(point.lat, point.lon, true);
    } else {
        const ReportFilter before = *this;
        sharpTurn = false;
        smoothTrack(point, dt);
        if (!smoothMotion(point, dt, before)) {
            *this = before;
            if (++positionOutliers < outliersToRestart) return false;
            start(point, timestamp);
            return true;
        }
        positionOutliers = 0;
        if (airborne) fitTurn(point.trackDeg * degToRad, dt);
        // A turn begun turns at the rate its reports since fit: the smoothed turn rate is still catching up
        // with it (0.7 deg/s five seconds into a turn of 2), and the tracks it gives lag the turn.
        if (turnBegun) turnRate = std::clamp(fittedTurnRate, -maxTurnAir, maxTurnAir);
    }
    if (airborne) smoothAltitude(point, dt);
    finish(point, timestamp);
    return true;
}

} // namespace ozk

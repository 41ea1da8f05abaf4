// The check and smoothing of a live aircraft's reports before they join its track. Real reports jitter by
// metres (tens of metres in the air), their tracks and speeds by degrees and knots, their altitudes come in
// 25 ft steps with outliers, and now and then a position lies where no speed could have taken the aircraft.
// Each report is compared with what the reports before it predict (the smoothed position carried on at
// the smoothed velocity and turn rate, the smoothed altitude at the smoothed vertical speed): a position
// no speed explains is dropped, an altitude step no vertical speed explains is replaced by the prediction,
// and what remains moves the smoothed values by a share that grows with the time since the last report.
// Across the track the share is small (the way stays straight through the jitter), along it larger (the
// reports' timing is kept). A clean track, whose reports lie where their velocity takes them, passes as
// it is. Main-loop thread; no allocation.
#pragma once

#include "run_state/aircraft_records.h"

#include <cstdint>

namespace ozk {

struct ReportFilter {
    // The report checked and smoothed in place; false when it is dropped. timestamp in seconds.
    bool take(TrackPoint &point, double timestamp);
    // The next report starts the smoothing afresh (a take-off, a landing, a re-creation).
    void reset() { started = false; }

    bool started = false;
    bool airborne = false;
    bool standing = false; // reported at a walk or slower: the position is averaged, the track kept
    double time = 0;       // s, of the last report taken
    double lat = 0;        // smoothed position, degrees
    double lon = 0;
    double rawLat = 0; // the last report's own position
    double rawLon = 0;
    double rawSpeedMps = 0;  // and its ground speed
    double speedMps = 0;     // smoothed ground speed
    double trackRad = 0;     // smoothed track
    double turnRate = 0;     // smoothed turn of the track, rad/s
    double trackJitter = 0;  // in the air: the mean error of the reported tracks, rad
    double acceleration = 0; // smoothed change of the ground speed, m/s2
    double altitudeFt = 0;   // smoothed altitude and vertical speed (in the air)
    double verticalSpeedFpm = 0;
    // In the air: the turn the latest reports fly, rad/s, from a fit of their reported tracks (the way is
    // reckoned on in it when the reports stop); the times (s, from the latest) and tracks (unwrapped) of
    // the latest reports, oldest first.
    double fittedTurnRate = 0;
    // The fit is of a turn begun (or tightened) at one of those reports, fast enough and turned far enough
    // since to be no jitter of their tracks.
    bool turnBegun = false;
    static constexpr std::int32_t fitReports = 14;
    double fitTimes[fitReports] = {};
    double fitTracks[fitReports] = {};
    std::int32_t fitCount = 0;
    std::int32_t taken = 0;            // reports since the start: the first ones weigh more
    std::int32_t positionOutliers = 0; // positions dropped in a row
    std::int32_t altitudeOutliers = 0; // altitudes replaced in a row
    bool sharpTurn = false;            // the report's track turned far more than jitter would
    // While standing: the sum of the reports' offsets from where it stands, metres, and their count.
    double standingEast = 0;
    double standingNorth = 0;
    std::int32_t standingReports = 0;
    // The first reports of a stand are averaged into its place, so many so far; when a report moved the
    // place so, where it was before (points queued there move with it).
    std::int32_t settling = 0;
    bool standShifted = false;
    double shiftedFromLat = 0;
    double shiftedFromLon = 0;

private:
    void start(const TrackPoint &point, double timestamp);
    // The share of a report in a smoothed value after dt seconds for the time constant; at least an equal
    // share with the reports since the start.
    double share(double dt, double seconds) const;
    // The same for a value smoothed with its rate of change, and the share of the rate.
    double trendShare(double dt, double seconds) const;
    double rateShare(double valueShare) const;
    void smoothTrack(const TrackPoint &point, double dt);
    // Position and speed from the report and the values before it; false when the position is no report
    // of the aircraft.
    bool smoothMotion(const TrackPoint &point, double dt, const ReportFilter &before);
    void smoothAltitude(TrackPoint &point, double dt);
    // The reported track joins the fit, and the turn of the latest reports is fitted afresh.
    void fitTurn(double reportedTrack, double dt);
    // It stands at the position given, to be averaged with the reports to come or settled; a report while
    // it stands.
    void standAt(double atLat, double atLon, bool settled);
    void hold(const TrackPoint &point);
    // The report taken: the smoothed values written into it.
    void finish(TrackPoint &point, double timestamp);
};

} // namespace ozk

// Replayed aircraft measured against the true paths the stand-in made their reports from: where their
// reports put them at each tick (the reports' due times, as the intake gives them), the time on the true
// path nearest to them, and whether the true path is straight or level around a time.
#pragma once

#include "tests/engine/replay_fixture.h"

#include "core/helpers.h"
#include "run_state/replay_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ozk::test {

inline constexpr double liveDelaySeconds = 30;
inline constexpr double metresPerSecondPerKnot = 1852.0 / 3600;

// Metres east and north from one position to a near one.
inline std::pair<double, double> gf_metresBetween(LatLon from, LatLon to) {
    return {(to.lon - from.lon) * std::cos(from.lat * degToRad) * metresPerDegreeLat,
            (to.lat - from.lat) * metresPerDegreeLat};
}

inline std::int32_t gf_keyOf(const rtstandin::Flight &flight) {
    return std::stoi(flight.hex, nullptr, 16);
}

// A flight's true path every tenth of a second, from its first track point to its last.
class TruePath {
public:
    // Within this many seconds of a turn (or a climb or descent) the path is not straight (not level):
    // an airliner rolls into a turn and out of it, and eases into a climb, over that time.
    static constexpr double edgeSeconds = 20;

    explicit TruePath(const rtstandin::Flight &flight) : first_(flight.track.front().t) {
        const double last = flight.track.back().t;
        for (double t = first_; t <= last + 1e-9; t += step)
            points_.push_back(*flight.at(std::min(t, last)));
        turnsBefore_.assign(points_.size() + 1, 0);
        climbsBefore_.assign(points_.size() + 1, 0);
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const bool turns =
                i > 0 && std::abs(std::remainder(points_[i].trackDeg - points_[i - 1].trackDeg, 360.0)) > 1e-6;
            const bool climbs = i > 0 && points_[i].altitudeFt != points_[i - 1].altitudeFt;
            turnsBefore_[i + 1] = turnsBefore_[i] + (turns ? 1 : 0);
            climbsBefore_[i + 1] = climbsBefore_[i] + (climbs ? 1 : 0);
        }
    }

    double first() const { return first_; }
    double last() const { return first_ + step * static_cast<double>(points_.size() - 1); }

    // The true point at the time, held at the path's ends.
    const rtstandin::TrackPoint &at(double t) const { return points_[index(t)]; }
    static LatLon position(const rtstandin::TrackPoint &p) { return {p.lat, p.lon}; }

    struct Nearest {
        double t = 0;
        double metres = 1e9;
    };
    // The time from..to at which the path comes nearest to the position, and how near.
    Nearest nearest(LatLon p, double from, double to) const {
        const std::size_t lo = index(from);
        const std::size_t hi = index(to);
        const double east = std::cos(p.lat * degToRad) * metresPerDegreeLat;
        const auto offset = [&](std::size_t i) {
            return std::pair{(points_[i].lon - p.lon) * east, (points_[i].lat - p.lat) * metresPerDegreeLat};
        };
        std::size_t best = lo;
        double bestSquare = 1e300;
        for (std::size_t i = lo; i <= hi; ++i) {
            const auto [x, y] = offset(i);
            if (x * x + y * y < bestSquare) {
                bestSquare = x * x + y * y;
                best = i;
            }
        }
        // Onto the tenths either side of the nearest.
        Nearest nearest{time(best), std::sqrt(bestSquare)};
        for (const std::size_t other : {best - 1, best + 1}) {
            if (other >= points_.size()) continue; // before the first, too
            const auto [ax, ay] = offset(best);
            const auto [bx, by] = offset(other);
            const double dx = bx - ax, dy = by - ay;
            const double length2 = dx * dx + dy * dy;
            if (length2 == 0) continue;
            const double s = std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0);
            const double metres = std::hypot(ax + s * dx, ay + s * dy);
            if (metres < nearest.metres) nearest = {time(best) + s * (time(other) - time(best)), metres};
        }
        return nearest;
    }

    // No turn (no climb or descent) of the path within edgeSeconds either side of the time.
    bool straightAround(double t) const { return noneAround(turnsBefore_, t); }
    bool levelAround(double t) const { return noneAround(climbsBefore_, t); }

private:
    static constexpr double step = 0.1;

    std::size_t index(double t) const {
        const double i = std::round((t - first_) / step);
        return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(points_.size() - 1)));
    }
    double time(std::size_t i) const { return first_ + step * static_cast<double>(i); }
    bool noneAround(const std::vector<std::int32_t> &before, double t) const {
        return before[index(t + edgeSeconds) + 1] == before[index(t - edgeSeconds) + 1];
    }

    double first_;
    std::vector<rtstandin::TrackPoint> points_;
    std::vector<std::int32_t> turnsBefore_;  // turning steps among the points before the index
    std::vector<std::int32_t> climbsBefore_; // steps of altitude among them
};

// When each report is due, as the intake times it, in seconds of replay time: the live delay after its
// reply came, less its age beyond the reply's median record (so a record as old as most of its reply
// is due the live delay after that median's time), plus the aircraft's own delay as the engine set it
// when it took the report; never before a report before it. A report shown again, or older than one
// seen, tells nothing new.
class DueTimes {
public:
    struct Report {
        double t;     // scenario time of the report
        double shown; // replay time of the reply that brought it
        double due;
    };

    // Every reply, before the reader takes it.
    void seeReply(const rtstandin::Json &reply, double epoch) {
        std::vector<double> stamps;
        for (const auto &entry : reply["data"])
            stamps.push_back(entry[10].get<double>());
        if (stamps.empty()) {
            clock_.reset();
            return;
        }
        const double shown = epoch - replayStart;
        // On the replay clock the intake spreads the due ticks from.
        const double median = clock_.spreadFrom(gf_median(stamps), shown);
        for (const auto &entry : reply["data"]) {
            const std::int32_t key = std::stoi(entry[0].get<std::string>(), nullptr, 16);
            const double t = entry[10].get<double>() - replayStart;
            std::vector<Report> &reports = reports_[key];
            if (!reports.empty() && t <= reports.back().t) continue;
            reports.push_back({t, shown, shown + liveDelaySeconds + (t + replayStart - median)});
            pending_.push_back(key);
        }
    }

    // After every tick: the reports of the reply the tick took get their aircraft's own delay.
    void afterTick() {
        for (const std::int32_t key : pending_) {
            std::vector<Report> &reports = reports_[key];
            const auto own = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                          [key](const LiveAircraft &a) { return a.key == key; });
            if (own != liveAircraft.end()) reports.back().due += own->dueShiftTicks / 100.0;
            if (reports.size() > 1) reports.back().due = std::max(reports.back().due, reports[reports.size() - 2].due);
        }
        pending_.clear();
    }

    const std::vector<Report> &reportsOf(std::int32_t key) const { return reports_.at(key); }

    // The scenario time the reports put the aircraft at, at the replay time: between the due times of the
    // reports either side, and on at the pace of the replay before the first and after the last.
    double reportedTimeAt(std::int32_t key, double replaySeconds) const {
        const std::vector<Report> &reports = reports_.at(key);
        const auto after = std::upper_bound(reports.begin(), reports.end(), replaySeconds,
                                            [](double s, const Report &r) { return s < r.due; });
        if (after == reports.begin()) return reports.front().t - (reports.front().due - replaySeconds);
        const Report &before = *(after - 1);
        if (after == reports.end()) return before.t + (replaySeconds - before.due);
        return before.t + (after->t - before.t) * (replaySeconds - before.due) / (after->due - before.due);
    }

private:
    std::map<std::int32_t, std::vector<Report>> reports_;
    std::vector<std::int32_t> pending_;
    ReplayClock clock_;
};

// Replays whose aircraft are measured by their reports' due times.
class TimedReplay : public ReplayTest {
protected:
    void runTimed(int seconds, const Spoil &spoil = {}, const std::function<void()> &check = {}) {
        run(
            seconds,
            [&](rtstandin::Json &reply, double epoch) {
                if (spoil) spoil(reply, epoch);
                due_.seeReply(reply, epoch);
            },
            [&] {
                due_.afterTick();
                if (check) check();
            });
    }

    DueTimes due_;
};

} // namespace ozk::test

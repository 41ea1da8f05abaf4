#include "standins/simulator/truth_watch.h"

#include "core/helpers.h"
#include "traffic_service/traffic_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ozk::simstandin {

namespace {

using rtstandin::Flight;
using rtstandin::TrackPoint;

constexpr double searchBeforeS = 240;
constexpr double searchAfterS = 60;
constexpr double equallyNearM = 5;
constexpr double steadyAgeSeconds = 60;
constexpr double truthAroundS = 20;
constexpr double straightWithinDeg = 2;
constexpr double levelWithinFt = 10;

// One piece of a flight's track, from a point to the next, its times shifted by a whole number of periods.
struct Piece {
    const TrackPoint &a;
    const TrackPoint &b;
    double shift;

    double from() const { return a.t + shift; }
    double to() const { return b.t + shift; }
    // Latitude, longitude and altitude at the (shifted) time, as the track moves between its points.
    TrackPoint at(double t) const {
        const double f = b.t > a.t ? (t - shift - a.t) / (b.t - a.t) : 0;
        return {t,
                a.lat + (b.lat - a.lat) * f,
                a.lon + (b.lon - a.lon) * f,
                a.altitudeFt + (b.altitudeFt - a.altitudeFt) * f,
                b.groundSpeedKt,
                b.trackDeg,
                b.verticalSpeedFpm};
    }
};

// Calls visit for every piece of the track that overlaps the times from lo to hi, the scenario repeating
// after its period.
template <class Visit> void lf_forPieces(const Flight &flight, double period, double lo, double hi, Visit &&visit) {
    const auto &track = flight.track;
    if (track.size() < 2) return;
    long first = 0, last = 0;
    if (period > 0) {
        first = static_cast<long>(std::floor((lo - track.back().t) / period));
        last = static_cast<long>(std::ceil((hi - track.front().t) / period));
    }
    for (long k = first; k <= last; ++k)
        for (std::size_t p = 1; p < track.size(); ++p) {
            const Piece piece{track[p - 1], track[p], static_cast<double>(k) * period};
            if (piece.to() >= lo && piece.from() <= hi) visit(piece);
        }
}

bool lf_withinTrack(const Flight &flight, double period, double t) {
    bool within = false;
    lf_forPieces(flight, period, t, t, [&](const Piece &) { within = true; });
    return within;
}

// The distance from the position to the nearest point of the piece between the times lo and hi, and the
// time of that point (of a standing piece, the time nearest due); none outside those times.
struct Nearest {
    double distanceM;
    double t;
    bool standing;
};
std::optional<Nearest> lf_nearest(const Piece &piece, double lo, double hi, double lat, double lon, double due) {
    const double t0 = std::max(lo, piece.from());
    const double t1 = std::min(hi, piece.to());
    if (t0 > t1) return std::nullopt;
    const TrackPoint p0 = piece.at(t0);
    const TrackPoint p1 = piece.at(t1);
    const auto [n0, e0] = rtstandin::gf_metresFrom(lat, lon, p0.lat, p0.lon);
    const auto [n1, e1] = rtstandin::gf_metresFrom(lat, lon, p1.lat, p1.lon);
    const double dn = n1 - n0, de = e1 - e0;
    const double lengthSquared = dn * dn + de * de;
    if (lengthSquared < 1e-6) return Nearest{std::hypot(n0, e0), std::clamp(due, t0, t1), true};
    const double f = std::clamp(-(n0 * dn + e0 * de) / lengthSquared, 0.0, 1.0);
    return Nearest{std::hypot(n0 + f * dn, e0 + f * de), t0 + f * (t1 - t0), false};
}

// The time at which the flight's track comes nearest to the position, searched around the due time; where
// the truth stands at most a few metres farther away, the time of its standing nearest the due time.
std::optional<double> lf_nearestTime(const Flight &flight, double period, double lat, double lon, double due) {
    const double lo = due - searchBeforeS;
    const double hi = due + searchAfterS;
    std::optional<Nearest> best;
    std::vector<Nearest> standing;
    lf_forPieces(flight, period, lo, hi, [&](const Piece &piece) {
        const std::optional<Nearest> nearest = lf_nearest(piece, lo, hi, lat, lon, due);
        if (!nearest) return;
        if (!best || nearest->distanceM < best->distanceM) best = nearest;
        if (nearest->standing) standing.push_back(*nearest);
    });
    if (!best) return std::nullopt;
    double t = best->t;
    for (const Nearest &stand : standing)
        if (stand.distanceM <= best->distanceM + equallyNearM && std::abs(stand.t - due) < std::abs(t - due))
            t = stand.t;
    return t;
}

// The truth keeps its track within a few degrees from a while before the time to a while after.
bool lf_straight(const Flight &flight, double period, double t) {
    std::optional<double> track;
    lf_forPieces(flight, period, t, t, [&](const Piece &piece) { track = track.value_or(piece.b.trackDeg); });
    if (!track) return false;
    bool straight = true;
    lf_forPieces(flight, period, t - truthAroundS, t + truthAroundS, [&](const Piece &piece) {
        if (std::abs(std::remainder(piece.b.trackDeg - *track, 360.0)) > straightWithinDeg) straight = false;
    });
    return straight;
}

// The truth keeps its altitude within a few feet from a while before the time to a while after.
bool lf_level(const Flight &flight, double period, double t) {
    const double lo = t - truthAroundS;
    const double hi = t + truthAroundS;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    lf_forPieces(flight, period, lo, hi, [&](const Piece &piece) {
        for (const double at : {std::max(lo, piece.from()), std::min(hi, piece.to())}) {
            const double altitude = piece.at(at).altitudeFt;
            low = std::min(low, altitude);
            high = std::max(high, altitude);
        }
    });
    return high - low <= levelWithinFt;
}

// How old the report is that a reply at the scenario time holds of the flight; none while it is not reported.
std::optional<double> lf_reportAge(const rtstandin::Scenario &scenario, const rtstandin::NoisyReports *reports,
                                   std::size_t flight, double now) {
    if (reports) {
        const rtstandin::Report *report = reports->at(flight, now);
        if (!report) return std::nullopt;
        return now - report->point.t;
    }
    const double age = rtstandin::gf_cleanReportAge(flight);
    if (!scenario.flights[flight].at(scenario.wrapped(now - age))) return std::nullopt;
    return age;
}

void lf_worst(std::optional<double> &worst, double value) {
    worst = std::max(worst.value_or(value), value);
}

} // namespace

TruthWatch::TruthWatch(rtstandin::Scenario scenario) : scenario_(std::move(scenario)) {
    if (scenario_.start == 0)
        throw std::invalid_argument("the scenario has no start: the service's time of its time 0 is unknown");
    if (scenario_.noise) reports_ = std::make_unique<rtstandin::NoisyReports>(scenario_);
    for (std::size_t k = 0; k < scenario_.flights.size(); ++k) {
        const Flight &flight = scenario_.flights[k];
        flightOf_.try_emplace(flight.callsign.empty() ? flight.registration : flight.callsign, k);
    }
    flightOf_.erase("");
}

void TruthWatch::sample(const std::vector<SimObject> &objects, double epochSeconds) {
    const double now = scenario_.scenarioTime(epochSeconds);
    std::vector<std::optional<double>> reportAges(scenario_.flights.size());
    std::vector<double> ages;
    for (std::size_t k = 0; k < reportAges.size(); ++k)
        if ((reportAges[k] = lf_reportAge(scenario_, reports_.get(), k, now))) ages.push_back(*reportAges[k]);
    const double delay = liveTrafficDelaySeconds + (ages.empty() ? 0 : gf_median(std::move(ages)));
    std::map<std::uint32_t, Aircraft> seen;
    for (const SimObject &object : objects) {
        if (object.createdBy < 0 || object.atcId.empty() || object.atcId.back() == '*') continue;
        const auto flight = flightOf_.find(object.atcId);
        if (flight == flightOf_.end()) continue;
        if (const auto before = aircraft_.find(object.id); before != aircraft_.end())
            seen.emplace(object.id, std::move(before->second));
        sampleAircraft(object, flight->second, epochSeconds, now, delay, reportAges[flight->second], seen[object.id]);
    }
    aircraft_ = std::move(seen);
}

void TruthWatch::sampleAircraft(const SimObject &object, std::size_t flightIndex, double epochSeconds, double now,
                                double delay, std::optional<double> reportAge, Aircraft &aircraft) {
    const std::optional<std::pair<double, double>> before = aircraft.before;
    aircraft.before = std::pair{epochSeconds, object.altitudeFt};
    if (reportAge) aircraft.ages.emplace_back(epochSeconds, *reportAge);
    while (!aircraft.ages.empty() && aircraft.ages.front().first < epochSeconds - steadyAgeSeconds)
        aircraft.ages.pop_front();
    if (!reportAge) return;
    double steadyAge = *reportAge;
    for (const auto &[at, age] : aircraft.ages)
        steadyAge = std::min(steadyAge, age);
    const Flight &flight = scenario_.flights[flightIndex];
    const double period = scenario_.period;
    const double due = now - std::max(delay, steadyAge);
    if (!lf_withinTrack(flight, period, due)) return;
    const std::optional<double> u = lf_nearestTime(flight, period, object.latitudeDeg, object.longitudeDeg, due);
    if (!u) return;
    behind_[object.id].push_back(due - *u);
    if (object.onGround()) return;
    if (lf_straight(flight, period, *u)) lf_worst(straightBankDeg_, std::abs(object.bankDeg));
    if (before && epochSeconds > before->first && lf_level(flight, period, *u))
        lf_worst(levelVerticalFpm_, std::abs(object.altitudeFt - before->second) / (epochSeconds - before->first) * 60);
}

TruthMinute TruthWatch::takeMinute() {
    TruthMinute minute;
    std::vector<double> medians;
    for (auto &[id, behind] : behind_)
        medians.push_back(gf_median(std::move(behind)));
    behind_.clear();
    minute.aircraft = static_cast<int>(medians.size());
    if (!medians.empty()) {
        minute.behindWorstS = *std::max_element(medians.begin(), medians.end());
        minute.behindMedianS = gf_median(std::move(medians));
    }
    minute.straightBankDeg = std::exchange(straightBankDeg_, std::nullopt);
    minute.levelVerticalFpm = std::exchange(levelVerticalFpm_, std::nullopt);
    return minute;
}

} // namespace ozk::simstandin

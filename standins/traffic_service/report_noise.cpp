#include "standins/traffic_service/report_noise.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

namespace ozk::rtstandin {

namespace {

constexpr double pi = 3.141592653589793;

std::uint64_t lf_mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Random draws of their own making, so that a seed gives the same reports with any standard library.
class Draws {
public:
    Draws(std::uint64_t seed, const std::string &hex, std::uint64_t stream) {
        std::uint64_t h = 1469598103934665603ull; // FNV-1a of the hex id
        for (const char c : hex)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        engine_.seed(lf_mix(lf_mix(seed) ^ h ^ lf_mix(stream)));
    }
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
    double between(Range range) { return range.lo + (range.hi - range.lo) * uniform(); }
    double gaussian() {
        const double radius = std::sqrt(-2 * std::log(1 - uniform()));
        return radius * std::cos(2 * pi * uniform());
    }

private:
    std::mt19937_64 engine_;
};

// The draws of the schedule, of the reports' values and of the age each have a stream, so that a placed gap
// changes no age and a placed age jump no report.
enum Stream : std::uint64_t { scheduleStream = 1, valueStream = 2, ageStream = 3 };

// Report times from the start of the track to its end: spaced as the noise has it, with its random gaps and
// the flight's placed ones (the last report before a placed gap at its time, the next one its length later).
std::vector<double> lf_schedule(const Flight &flight, const ReportNoise &noise, Draws &draws) {
    std::vector<ReportGap> placed = flight.noise ? flight.noise->gaps : std::vector<ReportGap>{};
    std::sort(placed.begin(), placed.end(), [](const ReportGap &a, const ReportGap &b) { return a.t < b.t; });
    const double last = flight.track.back().t;
    double t = flight.track.front().t;
    std::vector<double> times{t};
    std::size_t g = 0;
    for (;;) {
        double next = t + (draws.uniform() < noise.gapShare ? draws.between(noise.gap) : draws.between(noise.spacing));
        for (; g < placed.size() && placed[g].t < next; ++g) {
            const ReportGap &gap = placed[g];
            if (gap.t + gap.seconds <= t) continue;
            if (gap.t > t && gap.t <= last) {
                times.push_back(gap.t);
                t = gap.t;
            }
            next = gap.t + gap.seconds;
        }
        if (next > last) break;
        times.push_back(next);
        t = next;
    }
    return times;
}

Report lf_report(const Flight &flight, const ReportNoise &noise, double t, Draws &draws) {
    const TrackPoint truth = *flight.at(t);
    Report report{truth, gf_reportedOnGround(truth)};
    TrackPoint &p = report.point;
    const bool standing = truth.groundSpeedKt == 0;
    const bool ground = report.onGround || standing;
    double rms = ground ? noise.positionRmsGroundM : noise.positionRmsAirM;
    if (flight.noise && flight.noise->positionRmsM) rms = *flight.noise->positionRmsM;
    // The rms is that of the distance: each axis carries half its square.
    const double axis = rms / std::sqrt(2.0);
    const double north = axis * draws.gaussian();
    const double east = axis * draws.gaussian();
    std::tie(p.lat, p.lon) = gf_offsetPosition(truth.lat, truth.lon, north, east);
    if (standing) {
        p.groundSpeedKt = draws.between({0, noise.standingSpeedKt});
        p.trackDeg = noise.standingRandomTrack ? draws.between({0, 360}) : truth.trackDeg;
    } else {
        p.groundSpeedKt = std::max(0.0, truth.groundSpeedKt +
                                            (ground ? noise.speedRmsGroundKt : noise.speedRmsAirKt) * draws.gaussian());
        p.trackDeg =
            gf_wrap360(truth.trackDeg + (ground ? noise.trackRmsGroundDeg : noise.trackRmsAirDeg) * draws.gaussian());
    }
    if (noise.wholeKnots) p.groundSpeedKt = std::round(p.groundSpeedKt);
    p.verticalSpeedFpm += (report.onGround ? noise.verticalRmsGroundFpm : noise.verticalRmsAirFpm) * draws.gaussian();
    if (!report.onGround) {
        // The decoder's ground rule must still see an aircraft on the ground there: its altitude stays.
        const double step = noise.altitudeStepFt;
        p.altitudeFt = step * std::round(truth.altitudeFt / step);
        if (draws.uniform() < noise.outlierShare)
            p.altitudeFt += (draws.uniform() < 0.5 ? -step : step) * std::round(draws.between(noise.outlierFt) / step);
    }
    return report;
}

Range lf_ageRange(const Flight &flight, const ReportNoise &noise, Draws &draws) {
    if (flight.noise && flight.noise->age) return *flight.noise->age;
    double total = 0;
    for (const AgeClass &c : noise.ageClasses)
        total += c.share;
    double pick = draws.uniform() * total;
    for (const AgeClass &c : noise.ageClasses) {
        if (pick < c.share) return c.seconds;
        pick -= c.share;
    }
    return noise.ageClasses.back().seconds;
}

// The record age at each second from the first report until the last report can no longer be shown: a slow
// sine through the flight's age range from a random phase, at most the drift a minute, and the age jumps on
// top, random and placed.
std::vector<float> lf_ages(const Flight &flight, const ReportNoise &noise, double first, double last, Draws &draws) {
    const Range range = lf_ageRange(flight, noise, draws);
    std::vector<AgeJump> jumps = flight.noise ? flight.noise->ageJumps : std::vector<AgeJump>{};
    double highest = range.hi + noise.ageJump.hi;
    for (const AgeJump &jump : jumps)
        highest = std::max(highest, range.hi + jump.jump);
    const double horizon = last - first + highest + 2;
    if (noise.ageJumpsPerHour > 0) {
        const auto wait = [&] { return -std::log(1 - draws.uniform()) * 3600 / noise.ageJumpsPerHour; };
        for (double t = first + wait(); t < first + horizon; t += wait())
            jumps.push_back({t, noise.ageJumpSeconds, draws.between(noise.ageJump)});
    }
    const double middle = (range.lo + range.hi) / 2;
    const double half = (range.hi - range.lo) / 2;
    const double phase = draws.between({0, 2 * pi});
    const double radiansPerSecond = half > 0 ? noise.ageDriftPerMinute / 60 / half : 0;
    std::vector<float> ages(static_cast<std::size_t>(std::ceil(horizon)) + 1);
    for (std::size_t k = 0; k < ages.size(); ++k) {
        const double t = first + static_cast<double>(k);
        double age = middle + half * std::sin(phase + radiansPerSecond * static_cast<double>(k));
        for (const AgeJump &jump : jumps)
            if (t >= jump.t && t < jump.t + jump.seconds) age += jump.jump;
        ages[k] = static_cast<float>(age);
    }
    return ages;
}

} // namespace

bool gf_reportedOnGround(const TrackPoint &point) {
    return point.altitudeFt <= 0 || (point.groundSpeedKt < 40 && point.verticalSpeedFpm == 0 && point.altitudeFt < 100);
}

double gf_cleanReportAge(std::size_t flight) {
    return 0.4 * static_cast<double>(flight % 5);
}

NoisyReports::NoisyReports(const Scenario &scenario)
    : scenario_(scenario), built_(scenario.flights.size()), flights_(scenario.flights.size()) {}

const NoisyReports::Reports &NoisyReports::reportsOf(std::size_t index) const {
    std::call_once(built_[index], [this, index] {
        const Flight &flight = scenario_.flights[index];
        if (flight.track.empty()) return;
        const ReportNoise &noise = *scenario_.noise;
        Reports &r = flights_[index];
        r.first = flight.track.front().t;
        r.last = flight.track.back().t;
        Draws schedule(noise.seed, flight.hex, scheduleStream);
        Draws values(noise.seed, flight.hex, valueStream);
        for (const double t : lf_schedule(flight, noise, schedule))
            r.reports.push_back(lf_report(flight, noise, t, values));
        r.countBySecond.resize(static_cast<std::size_t>(r.last - r.first) + 1);
        std::size_t count = 0;
        for (std::size_t k = 0; k < r.countBySecond.size(); ++k) {
            while (count < r.reports.size() && r.reports[count].point.t <= r.first + static_cast<double>(k))
                ++count;
            r.countBySecond[k] = static_cast<std::uint32_t>(count);
        }
        Draws ages(noise.seed, flight.hex, ageStream);
        r.ageBySecond = lf_ages(flight, noise, r.first, r.last, ages);
    });
    return flights_[index];
}

const Report *NoisyReports::at(std::size_t flight, double t) const {
    const Reports &r = reportsOf(flight);
    if (r.reports.empty() || t < r.first) return nullptr;
    const double since = t - r.first;
    const std::size_t second = std::min(static_cast<std::size_t>(since), r.ageBySecond.size() - 2);
    const double age = r.ageBySecond[second] + (r.ageBySecond[second + 1] - r.ageBySecond[second]) *
                                                   std::min(since - static_cast<double>(second), 1.0);
    const double shown = t - age;
    if (shown < r.first || shown > r.last) return nullptr;
    std::size_t count = r.countBySecond[static_cast<std::size_t>(shown - r.first)];
    while (count < r.reports.size() && r.reports[count].point.t <= shown)
        ++count;
    return count == 0 ? nullptr : &r.reports[count - 1];
}

} // namespace ozk::rtstandin

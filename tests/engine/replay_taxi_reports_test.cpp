// Taxiing on reports as the real service gives them: positions, tracks and speeds that jitter, reports
// 1-10 s apart with gaps, late records. One B738 is replayed among a dozen aircraft standing elsewhere (so
// that its replies' median stamp is a busy reply's, not its own) and measured at every tick against its
// true path at the live delay:
// - the live delay: the due tick the intake gives each of its reports (30 s after the reply, moved by the
//   record's distance from the reply's median stamp) less the report's time, the median over the case, plus
//   the aircraft's own delay; tau, the time due at a tick, is the replay time less the live delay;
// - at: the time of the true path's nearest point (the first of equal ones), searched from 150 s before tau
//   to 30 s after it and from 2 s before the last tick's at on; u: searched the same way from the last
//   tick's u, of the way within 1 m of the nearest point along the way (within the reports' position rms
//   while the aircraft moves at a creep of 2 kt or slower), the time nearest tau: an aircraft standing or
//   creeping where the truth stands is on time;
// - behind: tau - u (below 0: ahead), while tau lies within the true path; the way: the distance at at;
// - a turn on the spot: ticks in a row with steps under 1 mm that turn the nose by 1 degree or more in all,
//   held against the aircraft where the true path at u rolls on a way it can follow (moving, no corner of
//   more than 10 degrees within 3 s: an arc's one-second chords turn by its rate, 6 degrees here); stood:
//   the time with steps under 1 mm where it rolls so;
// - the heading: the nose against the true path's direction at at, on a straight (moving, no corner of more
//   than 1 degree within 5 s) that is not pushed back, while it taxis;
// - the step: each tick's as a share of the speed reported at at (the higher of the reports before and
//   after it, at least 1 kt; at least push speed while pushed back or rolling onto a stand); the turn: each
//   tick's.
#include "core/helpers.h"
#include "engine/live/categories.h"
#include "engine/live/ground_plane.h"
#include "run_state/replay_clock.h"
#include "standins/traffic_service/report_noise.h"
#include "tests/engine/replay_fixture.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr std::int32_t key = 0x484a01;
constexpr const char *hex = "484a01";
constexpr LatLon origin{replayLat, replayLon};
constexpr int neighbours = 12;
constexpr double lateJumpS = 38; // the record age of a late report, above its usual 2 s
constexpr double catchUpS = 60;  // after the first fresh report, back on its due ticks
constexpr double settleS = 15;   // after the truth stops, the aircraft stands
constexpr double creepKt = 2;    // at most this fast, an aircraft near where the truth stands is there
constexpr double standRadiusM = 40;

enum class Kind { Taxi, Corners, PushBack, Arrival, Late };

struct Case {
    std::string name;
    Kind kind;
    rtstandin::PathBuilder path;
    std::optional<double> rmsM{}; // position noise; none: the service's clean tracks
    std::uint64_t seed = 0;
    rtstandin::Range spacing{2, 5};
    std::vector<rtstandin::ReportGap> gaps{};
    double standingKt = 2;                     // reported while standing: from 0 up to this
    std::vector<rtstandin::Range> straights{}; // Corners: the straight after each corner
    double pushAt = 0, taxiAt = 0;             // PushBack: the truth starts to push, to taxi
    double standAheadM = 0, standOffDeg = 0;   // Arrival: the stand beyond the stop, its heading off the course
    int lateReports = 0;                       // Late: records 40 s old after a gap of about 40 s from lateAt
    double lateAt = 0;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

bool lf_noisy(const Case &c) {
    return c.rmsM.has_value();
}

GroundVector lf_minus(GroundVector a, GroundVector b) {
    return {a.east - b.east, a.north - b.north};
}

double lf_dot(GroundVector a, GroundVector b) {
    return a.east * b.east + a.north * b.north;
}

// The true path as legs between its points, in metres east and north of the field's reference; along a
// leg the time runs evenly.
class TrueWay {
public:
    struct Match {
        double u = 0;  // the time it is on, searched as the file's head says
        double at = 0; // the time of the nearest point (the first of equals)
        double distanceM = std::numeric_limits<double>::infinity();
    };

    explicit TrueWay(const rtstandin::Flight &flight) {
        for (std::size_t k = 1; k < flight.track.size(); ++k) {
            const rtstandin::TrackPoint &a = flight.track[k - 1];
            const rtstandin::TrackPoint &b = flight.track[k];
            Leg leg{a.t, b.t, gf_groundOffset(origin, {a.lat, a.lon}), gf_groundOffset(origin, {b.lat, b.lon})};
            leg.lengthM = gf_length(lf_minus(leg.b, leg.a));
            leg.direction = gf_directionOf(lf_minus(leg.b, leg.a));
            if (!legs_.empty()) leg.startM = legs_.back().startM + legs_.back().lengthM;
            if (!legs_.empty() && legs_.back().moving() && leg.moving())
                leg.cornerDeg = std::abs(gf_angleDifference(legs_.back().direction, leg.direction)) * radToDeg;
            legs_.push_back(leg);
        }
    }

    double first() const { return legs_.front().t0; }
    double last() const { return legs_.back().t1; }

    // The time from `from` to `to` at which the path lies nearest p; of the path within the reach of that
    // point along the way, the time nearest tau.
    Match nearest(GroundVector p, double tau, double from, double to, double reachM = 1) const {
        from = std::clamp(from, first(), last());
        to = std::clamp(to, from, last());
        Match best;
        double nearestAtM = 0; // along the whole way
        for (std::size_t i = legAt(from); i < legs_.size() && legs_[i].t0 <= to; ++i) {
            const Leg &leg = legs_[i];
            const double along = std::clamp(leg.alongM(p), leg.atM(from), leg.atM(to));
            const double distanceM = gf_length(lf_minus(p, leg.point(along)));
            if (distanceM < best.distanceM) {
                best.distanceM = distanceM;
                best.at = leg.moving() ? leg.timeAt(along) : std::max(from, leg.t0);
                nearestAtM = leg.startM + along;
            }
        }
        double bestOff = std::numeric_limits<double>::infinity();
        for (std::size_t i = legAt(from); i < legs_.size() && legs_[i].t0 <= to; ++i) {
            const Leg &leg = legs_[i];
            const double lo = std::max(from, leg.t0);
            const double hi = std::min(to, leg.t1);
            const double nearM = std::max(leg.atM(lo), nearestAtM - reachM - leg.startM);
            const double farM = std::min(leg.atM(hi), nearestAtM + reachM - leg.startM);
            if (nearM > farM) continue;
            const double t = leg.moving() ? leg.timeAt(std::clamp(leg.atM(tau), nearM, farM)) : std::clamp(tau, lo, hi);
            if (std::abs(t - tau) < bestOff) {
                bestOff = std::abs(t - tau);
                best.u = t;
            }
        }
        return best;
    }

    // Moving at u, with no corner sharper than the limit within the seconds either side.
    bool movesWithin(double u, double seconds, double cornerLimitDeg) const {
        if (!legs_[legAt(u)].moving()) return false;
        for (std::size_t i = legAt(u - seconds); i < legs_.size() && legs_[i].t0 <= u + seconds; ++i)
            if (legs_[i].t0 > u - seconds && legs_[i].cornerDeg > cornerLimitDeg) return false;
        return true;
    }
    bool rolls(double u) const { return movesWithin(u, 3, 10); }
    bool straight(double u) const {
        for (std::size_t i = legAt(u - 5); i < legs_.size() && legs_[i].t0 <= u + 5; ++i)
            if (!legs_[i].moving()) return false;
        return movesWithin(u, 5, 1);
    }
    double directionAt(double u) const { return legs_[legAt(u)].direction; }
    // The time from which the path stands to its end (its end when it ends moving).
    double standsFrom() const {
        auto leg = legs_.rbegin();
        while (leg != legs_.rend() && !leg->moving())
            ++leg;
        return leg == legs_.rend() ? first() : leg->t1;
    }

private:
    struct Leg {
        double t0, t1;
        GroundVector a, b;
        double lengthM = 0;
        double direction = 0;
        double cornerDeg = 0; // the turn from the leg before, both moving
        double startM = 0;    // along the whole way

        bool moving() const { return lengthM > 0.01; }
        GroundVector unit() const { return gf_unitAlong(direction); }
        double alongM(GroundVector p) const { return moving() ? lf_dot(lf_minus(p, a), unit()) : 0; }
        double atM(double t) const { return lengthM * std::clamp((t - t0) / (t1 - t0), 0.0, 1.0); }
        double timeAt(double m) const { return t0 + (t1 - t0) * m / lengthM; }
        GroundVector point(double m) const {
            return moving() ? GroundVector{a.east + unit().east * m, a.north + unit().north * m} : a;
        }
    };

    // The leg whose time holds t (the first or the last beyond the path).
    std::size_t legAt(double t) const {
        const auto it =
            std::lower_bound(legs_.begin(), legs_.end(), t, [](const Leg &leg, double v) { return leg.t1 <= v; });
        return it == legs_.end() ? legs_.size() - 1 : static_cast<std::size_t>(it - legs_.begin());
    }

    std::vector<Leg> legs_;
};

// A report of the aircraft as the service sent it: its time and speed, the tick of its reply, and the live
// delay of its due tick.
struct SentReport {
    double t;
    double speedKt;
    std::int32_t replyTick;
    double delayS;
};

// The aircraft at one tick, against its true path.
struct TickFigures {
    const ReplaySample *sample;
    double tau;
    TrueWay::Match match;
    double stepM; // from the tick before; 0 after a break in the samples
    double turnDeg;
};

// The figures of a case over every tick (see the file's head).
struct Figures {
    double delayS = 0;
    int spins = 0; // where the true path rolls
    int spinsInAll = 0;
    double stoodS = 0; // standing still where the true path rolls
    double headingDeg = 0;
    double behindS = -std::numeric_limits<double>::infinity();
    double aheadS = 0;
    double stepShare = 0;
    double turnDeg = 0;
    double wayM = 0;
    // From settleS after the truth comes to its last stop to its end: the turn and the way in all, the
    // fastest step.
    double stopTurnDeg = 0;
    double stopMovedM = 0;
    double stopFastestKt = 0;
};

class TaxiReports : public ReplayTest, public ::testing::WithParamInterface<Case> {
protected:
    // The case's aircraft and its neighbours, served with the case's noise and replayed to 40 s past its
    // last report; the reports sent for it and its own delay kept.
    void replay(const Case &c) {
        rtstandin::Scenario scenario;
        scenario.parked.clear();
        scenario.flights = {rtstandin::gf_makeFlight(hex, "KLM1342", "B738", "", "AMS", "LHR", "A3", c.path)};
        const double seconds = c.path.points().back().t + 40;
        for (int k = 0; k < neighbours; ++k)
            scenario.flights.push_back(rtstandin::gf_makeFlight(
                fmt::format("4840{:02x}", 0xc0 + k), fmt::format("KLM{}", 200 + k), "B738", "", "AMS", "CDG", "A3",
                rtstandin::PathBuilder(replayLat, replayLon, 0, 2500, 150.0 * k, replayFieldFt).hold(seconds, 0)));
        if (lf_noisy(c)) {
            rtstandin::ReportNoise noise;
            noise.seed = c.seed;
            noise.spacing = c.spacing;
            noise.gapShare = 0;
            noise.positionRmsGroundM = *c.rmsM;
            noise.standingSpeedKt = c.standingKt;
            noise.ageJumpsPerHour = 0;
            scenario.noise = noise;
            rtstandin::FlightNoise everyone;
            everyone.age = rtstandin::Range{1, 8};
            for (rtstandin::Flight &flight : scenario.flights)
                flight.noise = everyone;
            rtstandin::FlightNoise &own = *scenario.flights[0].noise;
            own.gaps = c.gaps;
            if (c.lateReports > 0) {
                own.age = rtstandin::Range{2, 2};
                own.ageJumps = {lateJump(scenario, c)};
            }
        }
        stands.clear();
        if (c.kind == Kind::PushBack) {
            const rtstandin::TrackPoint &first = scenario.flights[0].track.front();
            stands.emplace_back("D1", std::vector<StandOption>{}, StandPosition{first.lat, first.lon, std::numbers::pi},
                                30, false, false, false);
        }
        if (c.kind == Kind::Arrival) {
            const rtstandin::TrackPoint &stop = scenario.flights[0].track.back();
            const double course = stop.trackDeg * degToRad;
            const LatLon stand = gf_destinationPoint({stop.lat, stop.lon}, course, c.standAheadM / 0.3048);
            stands.emplace_back("S1", std::vector<StandOption>{},
                                StandPosition{stand.lat, stand.lon, course + c.standOffDeg * degToRad}, standRadiusM,
                                false, false, false);
        }
        numberStands();
        serve(scenario);
        run(
            static_cast<int>(seconds), [this](rtstandin::Json &reply, double epoch) { keepReport(reply, epoch); },
            [this] {
                const LiveAircraft *a = findLive(key);
                const std::int32_t shift = a ? a->dueShiftTicks : 0;
                if (shifts_.empty() ? shift != 0 : shifts_.rbegin()->second != shift)
                    shifts_[engineTickCount.load()] = shift;
            });
    }

    // The age jump that makes the aircraft's replies bring nothing new for about 40 s from lateAt, then the
    // case's number of records 40 s old, then fresh ones: its length searched in half seconds.
    static rtstandin::AgeJump lateJump(rtstandin::Scenario scenario, const Case &c) {
        scenario.flights.resize(1);
        for (double extra = 0.5; extra < 120; extra += 0.5) {
            const rtstandin::AgeJump jump{c.lateAt, lateJumpS + extra, lateJumpS};
            scenario.flights[0].noise->ageJumps = {jump};
            const rtstandin::NoisyReports reports(scenario);
            int late = 0;
            double shown = -1;
            for (double t = 0; t <= scenario.flights[0].track.back().t; t += 2) {
                const rtstandin::Report *r = reports.at(0, t);
                if (r == nullptr || r->point.t <= shown) continue;
                shown = r->point.t;
                late += t - shown > 30 ? 1 : 0;
            }
            if (late == c.lateReports) return jump;
        }
        ADD_FAILURE() << "no age jump gives " << c.lateReports << " late reports";
        return {};
    }

    // A new report of the aircraft in the reply: its due tick as the intake gives it, from the median stamp
    // on the replay clock.
    void keepReport(const rtstandin::Json &reply, double epoch) {
        std::vector<double> stamps;
        const rtstandin::Json *mine = nullptr;
        for (const rtstandin::Json &entry : reply["data"]) {
            stamps.push_back(entry[10].get<double>());
            if (entry[0] == hex) mine = &entry;
        }
        if (stamps.empty()) {
            clock_.reset();
            return;
        }
        const double now = epoch - replayStart;
        const double median = clock_.spreadFrom(gf_median(stamps), now);
        if (mine == nullptr) return;
        const double t = (*mine)[10].get<double>() - replayStart;
        if (!sent_.empty() && t <= sent_.back().t) return;
        const double ageOverMedian = median - replayStart - t;
        const double due = now + 30 - std::trunc(10 * ageOverMedian) / 10;
        sent_.push_back({t, (*mine)[5].get<double>(), static_cast<std::int32_t>(std::lround(100 * now)), due - t});
    }

    // The speed reported where the aircraft is: the higher of the reports before and after u, at least 1 kt.
    double reportedKt(double u) const {
        const auto next =
            std::upper_bound(sent_.begin(), sent_.end(), u, [](double t, const SentReport &r) { return t < r.t; });
        double kt = 1;
        if (next != sent_.end()) kt = std::max(kt, next->speedKt);
        if (next != sent_.begin()) kt = std::max(kt, std::prev(next)->speedKt);
        return kt;
    }

    // Every tick of the aircraft against the true path, and the figures over them.
    Figures measure(const Case &c, const TrueWay &way) {
        std::vector<double> delays;
        for (const SentReport &r : sent_)
            delays.push_back(r.delayS);
        Figures f;
        f.delayS = delays.empty() ? 30 : gf_median(delays);
        const double pushKt = pushSpeedByCategory.at(AircraftCategory::Large);
        const std::vector<ReplaySample> &samples = samples_.at(key);
        ticks_.clear();
        double lastU = -std::numeric_limits<double>::infinity(), lastAt = lastU;
        bool spinning = false, spinRolls = false;
        double spinDeg = 0;
        const auto endSpin = [&] {
            if (spinning && spinDeg >= 1) {
                ++f.spinsInAll;
                f.spins += spinRolls ? 1 : 0;
            }
            spinning = false;
        };
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const ReplaySample &s = samples[i];
            const bool follows = i > 0 && samples[i - 1].tick + 1 == s.tick;
            const double stepM = follows ? gf_distanceNm(samples[i - 1].position, s.position) * 1852 : 0;
            const double turnDeg = follows ? offDeg(s.heading, samples[i - 1].heading) : 0;
            const auto shift = shifts_.upper_bound(s.tick);
            const double tau =
                s.tick / 100.0 - f.delayS - (shift == shifts_.begin() ? 0 : std::prev(shift)->second / 100.0);
            const double reachM = stepM < creepKt * 1852 / 360000 ? std::max(1.0, c.rmsM.value_or(0)) : 1.0;
            const GroundVector p = gf_groundOffset(origin, s.position);
            TrueWay::Match m = way.nearest(p, tau, std::max(tau - 150, lastAt - 2), tau + 30);
            m.u = way.nearest(p, tau, std::max(tau - 150, lastU - 2), tau + 30, reachM).u;
            lastU = m.u;
            lastAt = m.at;
            ticks_.push_back({&s, tau, m, stepM, turnDeg});
            if (!follows) endSpin();
            if (stepM < 0.001 && turnDeg > 0) {
                if (!spinning) spinRolls = way.rolls(m.u);
                spinning = true;
                spinDeg += turnDeg;
            } else {
                endSpin();
                spinDeg = 0;
            }
            if (follows && stepM < 0.001 && way.rolls(m.u)) f.stoodS += 0.01;
            const bool pushed = m.at >= c.pushAt && m.at < c.taxiAt;
            if (s.phase == FlightPhase::Taxi && !pushed && way.straight(m.at))
                f.headingDeg = std::max(f.headingDeg, offDeg(s.heading, way.directionAt(m.at)));
            if (tau >= way.first() && tau <= way.last()) {
                f.behindS = std::max(f.behindS, tau - m.u);
                f.aheadS = std::max(f.aheadS, m.u - tau);
            }
            const bool pushSpeed = s.phase == FlightPhase::PushBack || s.phase == FlightPhase::PushBackDone ||
                                   s.phase == FlightPhase::TaxiToStand;
            const double allowedKt = std::max(reportedKt(m.at), pushSpeed ? pushKt : 0.0);
            f.stepShare = std::max(f.stepShare, stepM / (allowedKt * 1852 / 360000));
            f.turnDeg = std::max(f.turnDeg, turnDeg);
            f.wayM = std::max(f.wayM, m.distanceM);
            if (tau >= way.standsFrom() + settleS && tau <= way.last()) {
                f.stopTurnDeg += turnDeg;
                f.stopMovedM += stepM;
                f.stopFastestKt = std::max(f.stopFastestKt, stepM * 360000 / 1852);
            }
        }
        endSpin();
        return f;
    }

    // The worst behind over the ticks that pass the test, none when none does.
    template <typename Pick> std::optional<double> worstBehind(Pick pick) const {
        std::optional<double> worst;
        for (const TickFigures &t : ticks_)
            if (pick(t)) worst = std::max(worst.value_or(-1e9), t.tau - t.match.u);
        return worst;
    }

    std::vector<SentReport> sent_;
    ReplayClock clock_;                           // the intake's, seeing the same replies
    std::map<std::int32_t, std::int32_t> shifts_; // the aircraft's own delay in ticks, from the tick on
    std::vector<TickFigures> ticks_;
};

TEST_P(TaxiReports, FollowsItsReportsAtEveryTick) {
    const Case &c = GetParam();
    replay(c);
    ASSERT_TRUE(samples_.contains(key));
    const TrueWay way(scenario_.flights[0]);
    const Figures f = measure(c, way);
    const bool noisy = lf_noisy(c);
    // The case's figures on one line, its own after the common ones.
    const auto print = [&](const std::string &more) {
        const std::string stop =
            c.kind == Kind::Arrival ? ""
                                    : fmt::format(", at the stop: turned {:.1f} deg, moved {:.2f} m, fastest {:.1f} kt",
                                                  f.stopTurnDeg, f.stopMovedM, f.stopFastestKt);
        std::printf("%s: delay %.1f s, spins %d (%d in all), stood %.1f s, heading %.1f deg, behind %.1f s (ahead "
                    "%.1f), step %.2f, turn %.3f deg, way %.1f m%s%s\n",
                    c.name.c_str(), f.delayS, f.spins, f.spinsInAll, f.stoodS, f.headingDeg, f.behindS, f.aheadS,
                    f.stepShare, f.turnDeg, f.wayM, stop.c_str(), more.c_str());
    };
    switch (c.kind) {
    case Kind::Taxi:
        print("");
        break;
    case Kind::Corners: {
        // Behind on each straight after a corner, its mean; the last three against the first three.
        std::vector<double> perCorner;
        for (const rtstandin::Range &s : c.straights) {
            double sum = 0;
            int n = 0;
            for (const TickFigures &t : ticks_)
                if (t.match.at >= s.lo && t.match.at <= s.hi) sum += t.tau - t.match.u, ++n;
            perCorner.push_back(n == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / n);
        }
        const auto mean3 = [&](std::size_t from) {
            return (perCorner[from] + perCorner[from + 1] + perCorner[from + 2]) / 3;
        };
        const double growth = mean3(perCorner.size() - 3) - mean3(0);
        print(fmt::format(", after each corner {:.1f} s, growth {:.1f} s", fmt::join(perCorner, " "), growth));
        EXPECT_LE(growth, 2.0) << "behind grows corner by corner";
        break;
    }
    case Kind::PushBack: {
        // The push starts at the first step off the stand; it ends at the last tick of the push back, which
        // lies within 5 m of the true way from the push to the taxi out.
        const TickFigures *start = nullptr, *end = nullptr, *taxi = nullptr;
        for (const TickFigures &t : ticks_) {
            const FlightPhase phase = t.sample->phase;
            if (!start && phase != FlightPhase::Parked && t.stepM > 0.001) start = &t;
            if (phase == FlightPhase::PushBack) end = &t;
            if (!taxi && end && phase == FlightPhase::Taxi && t.stepM > 0.001) taxi = &t;
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double startS = start ? start->tau - c.pushAt : nan;
        const double endOffM =
            end ? way.nearest(gf_groundOffset(origin, end->sample->position), c.taxiAt, c.pushAt, c.taxiAt).distanceM
                : nan;
        print(fmt::format(", push starts {:+.1f} s, ends {:.1f} m off the way, taxi starts {:+.1f} s", startS, endOffM,
                          taxi ? taxi->tau - c.taxiAt : nan));
        ASSERT_NE(start, nullptr) << "it never left the stand";
        ASSERT_NE(end, nullptr) << "it never pushed back";
        EXPECT_LE(std::abs(startS), 3.0);
        EXPECT_LE(endOffM, 5.0);
        break;
    }
    case Kind::Arrival: {
        const LiveAircraft *a = findLive(key);
        ASSERT_NE(a, nullptr);
        const Stand &stand = stands[0];
        const double offM = gf_distanceNm({a->lat, a->lon}, {stand.lat, stand.lon}) * 1852;
        const double offDegrees = offDeg(a->heading, stand.heading);
        print(fmt::format(", on the stand {:.2f} m, {:.1f} deg{}", offM, offDegrees,
                          a->phase == FlightPhase::Parked ? "" : ", not parked"));
        EXPECT_EQ(a->phase, FlightPhase::Parked);
        EXPECT_EQ(a->standId, stand.sid);
        EXPECT_LE(offM, 2.0);
        EXPECT_LE(offDegrees, 5.0);
        break;
    }
    case Kind::Late: {
        // From catchUpS after the reply of the first fresh report after the late ones: back on its due ticks.
        int late = 0;
        std::int32_t freshTick = 0;
        for (const SentReport &r : sent_) {
            const bool old = r.replyTick / 100.0 - r.t > 30;
            late += old ? 1 : 0;
            if (late > 0 && !old && freshTick == 0) freshTick = r.replyTick;
        }
        const std::int32_t backBy = freshTick + static_cast<std::int32_t>(100 * catchUpS);
        const std::optional<double> after =
            worstBehind([&](const TickFigures &t) { return t.sample->tick >= backBy && t.tau <= way.last(); });
        const std::size_t created = created_[key].size();
        print(fmt::format(", late {}, created {}, behind {:.1f} s from {:.0f} s after the fresh report", late, created,
                          after.value_or(std::numeric_limits<double>::quiet_NaN()), catchUpS));
        EXPECT_EQ(late, c.lateReports) << "the service's late reports";
        EXPECT_EQ(created, 1u);
        ASSERT_TRUE(after.has_value());
        EXPECT_LE(*after, 10.0);
        EXPECT_LE(f.wayM, 50.0);
        break;
    }
    }
    EXPECT_LE(f.spins, 1) << "turns on the spot where the truth rolls";
    EXPECT_LE(f.headingDeg, noisy && *c.rmsM > 4 ? 20.0 : 10.0);
    if (c.kind != Kind::Late) {
        EXPECT_LE(f.behindS, noisy ? 15.0 : 10.0);
    }
    EXPECT_LE(f.stepShare, catchUpShareGround + 0.01);
    EXPECT_LE(f.turnDeg, turnRateByCategory.at(AircraftCategory::Large) * radToDeg * 1.0001);
    if (c.kind != Kind::Arrival) {
        EXPECT_LT(f.stopTurnDeg, 10.0) << "turns where its reports stand";
        EXPECT_LT(f.stopMovedM, 1.0) << "moves where its reports stand";
    }
}

rtstandin::PathBuilder lf_from(double north, double east) {
    return rtstandin::PathBuilder(replayLat, replayLon, 0, north, east, replayFieldFt);
}

double lf_end(const rtstandin::PathBuilder &path) {
    return path.points().back().t;
}

// A noise of a case: none for the service's clean tracks, else the position rms and the seed.
struct Noise {
    const char *name;
    std::optional<double> rmsM;
    std::uint64_t seed;
};

std::vector<Case> lf_cases() {
    std::vector<Case> cases;
    const std::vector<Noise> taxiNoises{{"Clean", {}, 0}, {"3m", 3.0, 5601}, {"8m", 8.0, 5602}};
    // Three minutes on a straight, then a stop.
    for (const int kt : {8, 15, 20})
        for (const Noise &n : taxiNoises)
            cases.push_back({.name = fmt::format("Straight{}kt{}", kt, n.name),
                             .kind = Kind::Taxi,
                             .path = lf_from(-900, 0).move(180, 20, kt, kt, 0).hold(40, 20),
                             .rmsM = n.rmsM,
                             .seed = n.seed + static_cast<std::uint64_t>(kt) * 10});
    cases.push_back({.name = "Reports1To10sApartWithA25sGap",
                     .kind = Kind::Taxi,
                     .path = lf_from(-600, 0).move(180, 20, 12, 12, 0).hold(40, 20),
                     .rmsM = 3.0,
                     .seed = 5611,
                     .spacing = {1, 10},
                     .gaps = {{90, 25}}});
    // Twelve corners, right and left by turns, at 10 kt and 6 deg/s, 25 s at 15 kt between them.
    for (const Noise &n : taxiNoises) {
        rtstandin::PathBuilder path = lf_from(-800, -800).move(25, 0, 15, 15, 0);
        std::vector<rtstandin::Range> straights;
        for (int k = 0; k < 12; ++k) {
            const bool right = k % 2 == 0;
            path.turnTo(right ? 90 : 0, right ? 6 : -6, 10, 10, 0);
            const double from = lf_end(path);
            path.move(25, right ? 90 : 0, 15, 15, 0);
            straights.push_back({from, lf_end(path)});
        }
        path.hold(30, 0);
        cases.push_back({.name = fmt::format("TwelveCorners{}", n.name),
                         .kind = Kind::Corners,
                         .path = path,
                         .rmsM = n.rmsM,
                         .seed = n.seed + 100,
                         .straights = straights});
    }
    // A minute's taxi, then four minutes standing with its positions jittering, random tracks, 0 or up to 2 kt.
    for (const double rms : {4.0, 8.0})
        for (const double kt : {0.0, 2.0})
            cases.push_back({.name = fmt::format("Standing{:.0f}mAt{:.0f}kt", rms, kt),
                             .kind = Kind::Taxi,
                             .path = lf_from(-600, 0).move(60, 20, 15, 15, 0).hold(240, 20),
                             .rmsM = rms,
                             .seed = 5620 + static_cast<std::uint64_t>(rms + kt),
                             .standingKt = kt});
    // From a stand (nose south): pushed back north, its tail swinging west, standing 20 s nose east, then
    // taxiing east and round a corner south.
    for (const Noise &n : {taxiNoises[0], taxiNoises[1]}) {
        rtstandin::PathBuilder path = lf_from(300, 200).hold(60, 180);
        const double pushAt = lf_end(path);
        path.move(15, 0, 3, 3, 0).turnTo(270, -3, 3, 3, 0).hold(20, 90);
        const double taxiAt = lf_end(path);
        path.move(60, 90, 15, 15, 0).turnTo(180, 6, 10, 10, 0).move(30, 180, 15, 15, 0).hold(30, 180);
        cases.push_back({.name = fmt::format("PushBackTurnStopTaxiOut{}", n.name),
                         .kind = Kind::PushBack,
                         .path = path,
                         .rmsM = n.rmsM,
                         .seed = n.seed + 200,
                         .pushAt = pushAt,
                         .taxiAt = taxiAt});
    }
    // Taxiing in north at 20 kt, stopping, onto a stand 10 m ahead on the course or on the stop 90 degrees off
    // it; clean, and with 4 m of jitter.
    const std::vector<Noise> arrivalNoises{{"Clean", {}, 0}, {"4m", 4.0, 5631}};
    for (const Noise &n : arrivalNoises) {
        cases.push_back({.name = fmt::format("ArrivalAhead{}", n.name),
                         .kind = Kind::Arrival,
                         .path = lf_from(300, 200).move(50, 0, 20, 20, 0).hold(150, 0),
                         .rmsM = n.rmsM,
                         .seed = n.seed,
                         .standAheadM = 10});
        cases.push_back({.name = fmt::format("Arrival90Off{}", n.name),
                         .kind = Kind::Arrival,
                         .path = lf_from(300, 200).move(50, 0, 20, 20, 0).hold(150, 0),
                         .rmsM = n.rmsM,
                         .seed = n.seed + 1,
                         .standOffDeg = 90});
    }
    // At 15 kt with 3 m of jitter: nothing new for about 40 s, then one or ten records 40 s old, then fresh
    // ones; on a straight, and in a half circle at 3 deg/s.
    for (const int late : {1, 10}) {
        cases.push_back({.name = fmt::format("Gap{}LateOnAStraight", late),
                         .kind = Kind::Late,
                         .path = lf_from(-900, 0).move(200, 20, 15, 15, 0).hold(30, 20),
                         .rmsM = 3.0,
                         .seed = 5640 + static_cast<std::uint64_t>(late),
                         .lateReports = late,
                         .lateAt = 80});
        cases.push_back({.name = fmt::format("Gap{}LateInATurn", late),
                         .kind = Kind::Late,
                         .path = lf_from(-600, 0)
                                     .move(60, 20, 15, 15, 0)
                                     .turnTo(200, 3, 15, 15, 0)
                                     .move(60, 200, 15, 15, 0)
                                     .hold(30, 200),
                         .rmsM = 3.0,
                         .seed = 5660 + static_cast<std::uint64_t>(late),
                         .lateReports = late,
                         .lateAt = 70});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RealLookingReports, TaxiReports, ::testing::ValuesIn(lf_cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace

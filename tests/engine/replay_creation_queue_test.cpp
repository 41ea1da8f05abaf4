// A few hundred aircraft reported at once: their creations queue up for minutes, and each aircraft appears
// where its track has got to when its creation leaves, then flies on at its speed, nose along its way.
#include "core/geodesy.h"
#include "tests/engine/replay_fixture.h"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace {

using namespace ozk;
using namespace ozk::test;

constexpr int flightCount = 200;
constexpr double metresPerSecondPerKnot = 1852.0 / 3600;

enum class Kind { Holding, Cruising, Taxiing };

// The last digit of i decides: 0-2 hold, 3-8 cruise, 9 taxies, so 200 flights give 60, 120 and 20.
Kind lf_kindOf(int i) {
    return i % 10 < 3 ? Kind::Holding : i % 10 < 9 ? Kind::Cruising : Kind::Taxiing;
}

// Metres from the position to the track between the two reported points (flat within a few kilometres).
double lf_metresFromLeg(LatLon p, const rtstandin::TrackPoint &a, const rtstandin::TrackPoint &b) {
    // A degree of longitude shrinks with the cosine of the latitude; a's latitude serves for the
    // whole leg.
    const double east = std::cos(a.lat * degToRad) * 111132.95;
    const double bx = (b.lon - a.lon) * east, by = (b.lat - a.lat) * 111132.95;
    const double px = (p.lon - a.lon) * east, py = (p.lat - a.lat) * 111132.95;
    const double length2 = bx * bx + by * by;
    // The clamp keeps the nearest point between a and b, so a position past either end is measured
    // to that end. Two equal points would divide by zero; s = 0 then gives the distance to a.
    const double s = length2 == 0 ? 0 : std::clamp((px * bx + py * by) / length2, 0.0, 1.0);
    return std::hypot(px - s * bx, py - s * by);
}

// A track of fewer than two points has no leg and returns 1e9, which fails any limit on the
// distance.
double lf_metresFromTrack(LatLon p, const rtstandin::Flight &flight) {
    double nearest = 1e9;
    for (std::size_t k = 1; k < flight.track.size(); ++k)
        nearest = std::min(nearest, lf_metresFromLeg(p, flight.track[k - 1], flight.track[k]));
    return nearest;
}

double lf_degreesApart(double a, double b) {
    // The remainder brings the difference into -pi to pi, so headings of 350 and 10 degrees are 20
    // apart, not 340.
    return std::abs(std::remainder(a - b, 2 * std::numbers::pi)) * radToDeg;
}

class CreationQueue : public ReplayTest {
protected:
    CreationQueue() {
        rtstandin::Scenario scenario;
        // Leaves only the flights made below, whose keys the test turns back into indexes of
        // scenario_.flights.
        scenario.parked.clear();
        for (int i = 0; i < flightCount; ++i) {
            const Kind kind = lf_kindOf(i);
            const double altitude = kind == Kind::Holding ? 7000 : kind == Kind::Cruising ? 33000 : replayFieldFt;
            // Starts lie on a grid of 20 by 10, 2500 m and 3300 m apart: flight 45 is at column 5,
            // row 2, so at -12500, -18400.
            rtstandin::PathBuilder path(replayLat, replayLon, 0, -25000 + (i % 20) * 2500, -25000 + (i / 20) * 3300,
                                        altitude);
            if (kind == Kind::Holding) {
                // 150 steps of 2 s last 300 s, as the cruise and the ten taxi legs of 30 s do, so
                // no track ends within the 140 s replayed.
                for (int k = 0; k < 150; ++k) // 3 degrees a second, at 26 degrees of bank
                    path.move(2, (k * 6) % 360, 180, 180, 0);
            } else if (kind == Kind::Cruising) {
                path.move(300, (i * 37) % 360, 450, 450, 0);
            } else {
                for (int k = 0; k < 10; ++k)
                    path.move(30, (i * 37 + k * 20) % 360, 20, 20, 0);
            }
            // The hex id is 0x4c0000 + i, and the test relies on this to find a key's flight and
            // kind.
            scenario.flights.push_back(rtstandin::gf_makeFlight(
                fmt::format("4c{:04x}", i), fmt::format("KLM{}", 1000 + i), "B738", "", "CDG", "AMS", "A3", path));
        }
        serve(scenario);
    }
};

TEST_F(CreationQueue, EachAircraftAppearsOnItsTrackAndMovesAtItsSpeed) {
    run(140);
    ASSERT_GE(created_.size(), 150u);
    std::int32_t lastCreation = 0;
    for (const auto &[key, creations] : created_) {
        SCOPED_TRACE(fmt::format("{:x}", key));
        const rtstandin::Flight &flight = scenario_.flights[static_cast<std::size_t>(key - 0x4c0000)];
        double topSpeedKt = 0;
        for (const rtstandin::TrackPoint &p : flight.track)
            topSpeedKt = std::max(topSpeedKt, p.groundSpeedKt);
        // A second creation would mean the aircraft was dropped and made again during the replay.
        ASSERT_EQ(creations.size(), 1u);
        const auto [createdAt, createdAtPosition] = creations.front();
        lastCreation = std::max(lastCreation, createdAt);
        // Where it appears, and its first 30 s in the simulator.
        std::vector<ReplaySample> shown{{createdAt, createdAtPosition, 0, FlightPhase::New}};
        // Ticks are 10 ms, so 3000 of them are 30 s. The creation position stays in front, which
        // makes a jump from there to the first sample count as speed.
        for (const ReplaySample &s : samples_[key])
            if (s.tick <= createdAt + 3000) shown.push_back(s);
        // An aircraft created in the last second or so of the run would have too few samples to
        // judge.
        ASSERT_GT(shown.size(), 100u);
        double fastest = 0, farthest = 0, noseOff = 0, turnRate = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Each call walks the whole track, so only every tenth sample is measured.
            if (i % 10 == 0) farthest = std::max(farthest, lf_metresFromTrack(shown[i].position, flight));
            if (i == 0) continue;
            const double metres = gf_distanceNm(shown[i - 1].position, shown[i].position) * 1852;
            const double seconds = (shown[i].tick - shown[i - 1].tick) / 100.0;
            fastest = std::max(fastest, metres / seconds / metresPerSecondPerKnot);
            // The first entry's heading is a filler 0, so nose and turn are compared from the
            // third entry on. Steps under 5 cm are left out because their course is unreliable;
            // taxiing at 20 kt covers about 10 cm a tick.
            if (i < 2 || metres < 0.05) continue;
            noseOff = std::max(
                noseOff, lf_degreesApart(gf_initialCourse(shown[i - 1].position, shown[i].position), shown[i].heading));
            turnRate = std::max(turnRate, lf_degreesApart(shown[i].heading, shown[i - 1].heading) / seconds);
        }
        // The limit leaves room for making up time: 30 kt for a taxi at 20, 225 kt for a hold at
        // 180, 562.5 kt for a cruise at 450.
        EXPECT_LE(fastest,
                  topSpeedKt * (lf_kindOf(key - 0x4c0000) == Kind::Taxiing ? catchUpShareGround : catchUpShareAir));
        EXPECT_LT(farthest, 30);
        EXPECT_LT(noseOff, 15);
        // The holding turns are flown at 3 degrees a second, so this allows twice the steepest
        // turn in the air.
        EXPECT_LT(turnRate, 6);
    }
    // The queue held some creations back for more than a minute.
    EXPECT_GT(lastCreation, 3000 + 6000);
}

} // namespace

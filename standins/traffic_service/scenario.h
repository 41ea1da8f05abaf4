// What the stand-in traffic service reports: aircraft flying timed tracks, aircraft parked on stands,
// and the weather. Loaded from a scenario file of the stand-in's own (JSON), or the built-in default.
//
// Scenario file:
//   {"start": 1700000000,           epoch seconds of scenario time 0; absent or 0: the server's start
//    "period": 900,                 > 0: the scenario repeats after this many seconds
//    "metar": "EHAM", "qnh": 1013,  nearest station and the "QNH" member of the weather reply (any JSON)
//    "aircraft": [{"hex": "484506", "callsign": "KLM1023", "type": "B738", "registration": "PH-BXE",
//                  "from": "AMS", "to": "LHR", "category": "A3", "source": "X_adsb_icao",
//                  "track": [[t, lat, lon, altitudeFt, groundSpeedKt, trackDeg, verticalSpeedFpm], ...]}],
//    "parked": [{"hex": "4ca123", "lat": 52.31, "lon": 4.76, "stand": "D4", "type": "B744",
//                "registration": "PH-BFA", "callsign": "KLM685", "seen_ago": 600}],
//    "noise": {"seed": 7, ...}}     the reports as the real service gives them (ReportNoise); absent: clean
// Track times are seconds of scenario time, ascending; an aircraft is reported between its first and
// its last point, moving in a straight line between points; its speed changes evenly from one point's to
// the next, a point holding the speed its step ends with (a step from a standstill starts with the speed its
// length gives, a step that stays in place has none).
//
// The noise object's members, each optional with the default of ReportNoise: "seed" (a whole number),
// "spacing", "gap" (seconds, [low, high]), "gap_share", "position_rms_ground", "position_rms_air" (metres),
// "track_rms_ground", "track_rms_air" (degrees), "speed_rms_ground", "speed_rms_air" (knots), "whole_knots",
// "vertical_rms_ground", "vertical_rms_air" (feet a minute), "altitude_step", "outlier" (feet, [low, high]),
// "outlier_share", "standing_speed" (knots), "standing_random_track", "age_classes" ([[share, low, high],
// ...] in seconds), "age_drift" (seconds a minute), "age_jumps_per_hour", "age_jump" (seconds, [low, high]),
// "age_jump_seconds". An aircraft's own "noise" object, each member optional: "age" ([low, high] seconds),
// "position_rms" (metres), "gaps" ([[t, seconds], ...]), "age_jumps" ([[t, seconds, jump], ...]).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ozk::rtstandin {

using Json = nlohmann::ordered_json;

struct TrackPoint {
    double t = 0;
    double lat = 0;
    double lon = 0;
    double altitudeFt = 0;
    double groundSpeedKt = 0;
    double trackDeg = 0;
    double verticalSpeedFpm = 0;
};

struct Range {
    double lo = 0;
    double hi = 0;
    bool operator==(const Range &) const = default;
};

struct AgeClass {
    double share = 0; // of the flights, against the other classes
    Range seconds;
    bool operator==(const AgeClass &) const = default;
};

// How the reports differ from the truth of the tracks. A reply holds each flight's latest report at most its
// record age before the reply's time, stamped with the report's time, while that time lies within the
// track. Ground settings hold for a report on the ground and for a standing aircraft's position, air
// settings for the rest. A position rms is that of the distance.
struct ReportNoise {
    std::uint64_t seed = 0;
    Range spacing{1, 10};   // seconds from one report of a flight to its next
    double gapShare = 0.01; // of those spaces, that are a gap instead
    Range gap{20, 40};
    double positionRmsGroundM = 3;
    double positionRmsAirM = 15;
    double trackRmsGroundDeg = 3;
    double trackRmsAirDeg = 1.5;
    double speedRmsGroundKt = 1;
    double speedRmsAirKt = 3;
    bool wholeKnots = true; // the ground speed rounded to whole knots
    double verticalRmsGroundFpm = 0;
    double verticalRmsAirFpm = 300;
    double altitudeStepFt = 25; // the air altitudes' steps; the ground's stay as the truth gives them
    double outlierShare = 0.03; // of the air reports, an altitude this far off, either way
    Range outlierFt{100, 200};
    double standingSpeedKt = 2; // reported by a standing aircraft: from 0 up to this
    bool standingRandomTrack = true;
    // A flight's record age lies in the range of a class drawn by the shares, or its own, drifting through it
    // as a slow sine from a random phase, at most ageDriftPerMinute seconds a minute.
    std::vector<AgeClass> ageClasses{{0.8, {1, 8}}, {0.15, {10, 30}}, {0.05, {30, 120}}};
    double ageDriftPerMinute = 3;
    double ageJumpsPerHour = 2; // of a flight, each adding a random jump to its age for ageJumpSeconds
    Range ageJump{20, 50};
    double ageJumpSeconds = 30;
    bool operator==(const ReportNoise &) const = default;
};

// No report after t until t + seconds (scenario time): the last report before it at t.
struct ReportGap {
    double t = 0;
    double seconds = 0;
    bool operator==(const ReportGap &) const = default;
};

// The record age jump seconds older from t for the seconds.
struct AgeJump {
    double t = 0;
    double seconds = 0;
    double jump = 0;
    bool operator==(const AgeJump &) const = default;
};

// What a flight has of its own in its noise; placed gaps and jumps come beside the random ones.
struct FlightNoise {
    std::optional<Range> age;
    std::optional<double> positionRmsM; // on the ground and in the air
    std::vector<ReportGap> gaps;
    std::vector<AgeJump> ageJumps;
    bool operator==(const FlightNoise &) const = default;
};

struct Flight {
    std::string hex;
    std::string callsign;
    std::string type;
    std::string registration;
    std::string from;
    std::string to;
    std::string category = "A3";
    std::string source = "X_adsb_icao";
    std::vector<TrackPoint> track;
    std::optional<FlightNoise> noise; // taken only when the scenario has noise

    // The position at scenario time t; none outside the track.
    std::optional<TrackPoint> at(double t) const;
};

struct ParkedAircraft {
    std::string hex;
    double lat = 0;
    double lon = 0;
    std::string stand;
    std::string type;
    std::string registration;
    std::string callsign;
    double seenAgo = 0; // seconds before the query's time
};

struct Scenario {
    double start = 0;
    double period = 0;
    std::string metar = "EHAM";
    Json qnh = 1013;
    std::vector<Flight> flights;
    std::vector<ParkedAircraft> parked;
    std::optional<ReportNoise> noise; // none: every flight's exact position, every 2 s

    // Scenario time of a service time (epoch seconds).
    double scenarioTime(double epoch) const;
    // A scenario time brought into the period, from 0 up to it; as it stands without a period.
    double wrapped(double t) const;
};

// Builds a track in metres north and east of a reference point, one point about every 10 seconds on a
// straight, about every second in a turn. The track starts at 0 degrees.
class PathBuilder {
public:
    PathBuilder(double lat0, double lon0, double t, double north, double east, double altitudeFt);

    // Stands still for the seconds, nose on the heading.
    PathBuilder &hold(double seconds, double headingDeg);
    // Moves on the track for the seconds, the speed going from one value to the other.
    PathBuilder &move(double seconds, double trackDeg, double fromKt, double toKt, double verticalSpeedFpm);
    // Turns at the rate (degrees a second, above 0 to the right, below to the left) from the current track
    // onto the new one, the speed going from one value to the other.
    PathBuilder &turnTo(double trackDeg, double rateDegPerSecond, double fromKt, double toKt, double verticalSpeedFpm);
    // Turns at the rate for the seconds.
    PathBuilder &turnFor(double seconds, double rateDegPerSecond, double fromKt, double toKt, double verticalSpeedFpm);

    std::vector<TrackPoint> points() const { return points_; }
    double track() const { return track_; }

private:
    void emit(double speedKt, double trackDeg, double verticalSpeedFpm);

    double lat0_, lon0_, t_, north_, east_, altitude_;
    double track_ = 0;
    std::vector<TrackPoint> points_;
};

// A flight of the identity texts given, flown along the path.
Flight gf_makeFlight(std::string hex, std::string callsign, std::string type, std::string registration,
                     std::string from, std::string to, std::string category, const PathBuilder &path);

// A direction in degrees, from 0 up to 360.
double gf_wrap360(double deg);
// The position north and east of a reference point, in metres.
std::pair<double, double> gf_offsetPosition(double lat0, double lon0, double north, double east);
// The metres north and east of a reference point to a position: the inverse of gf_offsetPosition.
std::pair<double, double> gf_metresFrom(double lat0, double lon0, double lat, double lon);

// Throws std::runtime_error naming what is wrong.
Scenario gf_parseScenario(std::string_view text);
// The scenario as a scenario file reads it back.
std::string gf_scenarioJson(const Scenario &scenario);
Scenario gf_loadScenario(const std::filesystem::path &path);

// Traffic around Amsterdam Schiphol (EHAM, 52.3086 N 4.7639 E, -11 ft), repeating every 15 minutes: a
// departure from a stand through push back, taxi, take-off and climb-out; an arrival through approach,
// landing and taxi to a stand; two overflights; a helicopter; a glider and a ground vehicle; aircraft
// parked on stands.
Scenario gf_defaultScenario();

} // namespace ozk::rtstandin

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
//                "registration": "PH-BFA", "callsign": "KLM685", "seen_ago": 600}]}
// Track times are seconds of scenario time, ascending; an aircraft is reported between its first and
// its last point, moving in a straight line between points.
#pragma once

#include <nlohmann/json.hpp>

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

    // Scenario time of a service time (epoch seconds).
    double scenarioTime(double epoch) const;
};

// Builds a track in metres north and east of a reference point, one point about every 10 seconds.
class PathBuilder {
public:
    PathBuilder(double lat0, double lon0, double t, double north, double east, double altitudeFt);

    // Stands still for the seconds, nose on the heading.
    PathBuilder &hold(double seconds, double headingDeg);
    // Moves on the track for the seconds, the speed going from one value to the other.
    PathBuilder &move(double seconds, double trackDeg, double fromKt, double toKt, double verticalSpeedFpm);

    std::vector<TrackPoint> points() const { return points_; }

private:
    void emit(double speedKt, double trackDeg, double verticalSpeedFpm);

    double lat0_, lon0_, t_, north_, east_, altitude_;
    std::vector<TrackPoint> points_;
};

// A flight of the identity texts given, flown along the path.
Flight gf_makeFlight(std::string hex, std::string callsign, std::string type, std::string registration,
                     std::string from, std::string to, std::string category, const PathBuilder &path);

// The position north and east of a reference point, in metres.
std::pair<double, double> gf_offsetPosition(double lat0, double lon0, double north, double east);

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

/*
 * Turns scenario text into flights, parked aircraft and noise settings, writes them back as JSON,
 * and tells where a flight is at a given time. Input is checked while it is read, and a member of
 * the wrong type or range ends the load with a std::runtime_error starting "scenario: ", so a
 * loaded track has at least one point and rising times. Tracks come from such text or from
 * PathBuilder, which moves a position in metres around an origin and stores a point per step.
 * Scenario::scenarioTime maps a service time onto the scenario's own clock, the one Flight::at
 * takes.
 */
#include "standins/traffic_service/scenario.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <variant>

namespace ozk::rtstandin {

namespace {

// Shared by gf_offsetPosition, gf_metresFrom and Flight::at. They must use one value: the first
// two undo each other, and the speed at() derives from a step's length agrees with the builder's
// speeds only when both scale degrees alike.
constexpr double metresPerDegree = 111132.95;
constexpr double metresPerSecondPerKnot = 0.514444;
constexpr double pi = 3.141592653589793;

// The readers below use the iterator or value straight after a failed check's call, with no else
// branch, so this must not return.
[[noreturn]] void lf_bad(std::string_view what) {
    throw std::runtime_error(fmt::format("scenario: {}", what));
}

// A missing key gives the fallback, while a key that is there with another type, null included,
// throws. A file may leave a member out but cannot blank it with null.
double lf_number(const Json &object, std::string_view key, double fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number()) lf_bad(fmt::format("\"{}\" is not a number", key));
    return it->get<double>();
}

// Follows the rule of lf_number. An empty text passes here, so a caller that needs a real value,
// as lf_flight does for the hex, tests for it itself.
std::string lf_text(const Json &object, std::string_view key, std::string_view fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return std::string(fallback);
    if (!it->is_string()) lf_bad(fmt::format("\"{}\" is not a text", key));
    return it->get<std::string>();
}

// What a number of the noise must be.
enum class Bound { AtLeastZero, AboveZero, Share };

// Both ends of Share are allowed, so 0 and 1 pass; 0 fails AboveZero but passes AtLeastZero. A new
// Bound needs a case here and in lf_boundText, or values are refused with a message that lacks the
// rule.
bool lf_within(double value, Bound bound) {
    switch (bound) {
    case Bound::AtLeastZero:
        return value >= 0;
    case Bound::AboveZero:
        return value > 0;
    case Bound::Share:
        return value >= 0 && value <= 1;
    }
    return false;
}

std::string_view lf_boundText(Bound bound) {
    switch (bound) {
    case Bound::AtLeastZero:
        return "at least 0";
    case Bound::AboveZero:
        return "above 0";
    case Bound::Share:
        return "from 0 to 1";
    }
    return "";
}

// The scalar and range members of the noise object, in the order the file has them.
using NoiseField = std::variant<double ReportNoise::*, Range ReportNoise::*, bool ReportNoise::*>;
// The field is a pointer to a member of ReportNoise, so one row serves both reading and writing. A
// row without a bound gets AtLeastZero, which a bool member ignores.
struct NoiseMember {
    std::string_view name;
    NoiseField field;
    Bound bound = Bound::AtLeastZero;
};
// lf_noise takes the permitted names and the checks from this table and lf_noiseJson writes from
// it, so a new double, Range or bool member needs just a row here. The seed and the age classes
// have other shapes and are handled by hand in both functions.
const NoiseMember noiseMembers[] = {
    {"spacing", &ReportNoise::spacing, Bound::AboveZero},
    {"gap_share", &ReportNoise::gapShare, Bound::Share},
    {"gap", &ReportNoise::gap, Bound::AboveZero},
    {"position_rms_ground", &ReportNoise::positionRmsGroundM},
    {"position_rms_air", &ReportNoise::positionRmsAirM},
    {"track_rms_ground", &ReportNoise::trackRmsGroundDeg},
    {"track_rms_air", &ReportNoise::trackRmsAirDeg},
    {"speed_rms_ground", &ReportNoise::speedRmsGroundKt},
    {"speed_rms_air", &ReportNoise::speedRmsAirKt},
    {"whole_knots", &ReportNoise::wholeKnots},
    {"vertical_rms_ground", &ReportNoise::verticalRmsGroundFpm},
    {"vertical_rms_air", &ReportNoise::verticalRmsAirFpm},
    {"altitude_step", &ReportNoise::altitudeStepFt, Bound::AboveZero},
    {"outlier_share", &ReportNoise::outlierShare, Bound::Share},
    {"outlier", &ReportNoise::outlierFt},
    {"standing_speed", &ReportNoise::standingSpeedKt},
    {"standing_random_track", &ReportNoise::standingRandomTrack},
    {"age_drift", &ReportNoise::ageDriftPerMinute},
    {"age_jumps_per_hour", &ReportNoise::ageJumpsPerHour},
    {"age_jump", &ReportNoise::ageJump},
    {"age_jump_seconds", &ReportNoise::ageJumpSeconds, Bound::AboveZero},
};

// The members of a noise object, each optional; what is wrong is named after the object's place.
class NoiseObject {
public:
    // Unknown names are refused, so a misspelt optional member fails loudly where it would
    // otherwise leave a default in force. The list of known names is used just during construction
    // and may be a temporary.
    NoiseObject(const Json &object, std::string place, const std::vector<std::string_view> &known)
        : object_(object), place_(std::move(place)) {
        if (!object.is_object()) lf_bad(fmt::format("{} is not an object", place_));
        for (const auto &item : object.items())
            if (std::find(known.begin(), known.end(), item.key()) == known.end())
                bad(fmt::format("unknown member \"{}\"", item.key()));
    }

    [[noreturn]] void bad(std::string_view what) const { lf_bad(fmt::format("{}: {}", place_, what)); }

    // Null means the key is absent. A key holding a JSON null gives a pointer to that null value,
    // which the type checks then refuse.
    const Json *find(std::string_view key) const {
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    // The type is tested before the value is read, since get<double>() on a text or a list would
    // throw the JSON library's own exception, without the place and the key.
    double number(std::string_view key, const Json &value, Bound bound) const {
        if (!value.is_number() || !lf_within(value.get<double>(), bound))
            bad(fmt::format("\"{}\" must be a number {}", key, lf_boundText(bound)));
        return value.get<double>();
    }

    // Equal ends are allowed, so [5, 5] is a fixed value and [6, 5] fails. The bound is tested on
    // low alone: for a bound with no upper end, a high that is not below low meets it too.
    Range range(std::string_view key, const Json &value, Bound bound) const {
        if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number() ||
            !lf_within(value[0].get<double>(), bound) || value[0].get<double>() > value[1].get<double>())
            bad(fmt::format("\"{}\" must be [low, high], low {} and at most high", key, lf_boundText(bound)));
        return {value[0].get<double>(), value[1].get<double>()};
    }

    // A list of rows of numbers, each row as wide as its bounds, each number within its bound (none: any).
    std::vector<std::vector<double>> rows(std::string_view key, std::string_view shape,
                                          const std::vector<std::optional<Bound>> &bounds) const {
        // An absent list and an empty one both give no rows. A caller that must tell them apart
        // calls find first, as lf_noise does for the age classes.
        std::vector<std::vector<double>> rows;
        const Json *list = find(key);
        if (!list) return rows;
        // Ends in bad(), which throws, so the code after a call to it can take the shape as
        // proven: row[k] is read only after the row is known to be an array of the right width.
        const auto wrong = [&] { bad(fmt::format("\"{}\" must be a list of {}", key, shape)); };
        if (!list->is_array()) wrong();
        for (const Json &row : *list) {
            if (!row.is_array() || row.size() != bounds.size()) wrong();
            std::vector<double> values;
            for (std::size_t k = 0; k < bounds.size(); ++k) {
                if (!row[k].is_number() || (bounds[k] && !lf_within(row[k].get<double>(), *bounds[k]))) wrong();
                values.push_back(row[k].get<double>());
            }
            rows.push_back(std::move(values));
        }
        return rows;
    }

private:
    // A reference, not a copy: the JSON value must outlive this object, and the pointers from
    // find() point into it.
    const Json &object_;
    std::string place_;
};

// Starts from the defaults of ReportNoise and overwrites the members that are present, so an empty
// object is valid and gives the default noise.
ReportNoise lf_noise(const Json &object) {
    std::vector<std::string_view> known{"seed", "age_classes"};
    for (const NoiseMember &member : noiseMembers)
        known.push_back(member.name);
    const NoiseObject members(object, "noise", known);
    ReportNoise noise;
    if (const Json *seed = members.find("seed")) {
        // The parser stores a whole number without a sign as unsigned, so 7 passes while -7 and
        // 7.0 fail.
        if (!seed->is_number_unsigned()) members.bad("\"seed\" must be a whole number of at least 0");
        noise.seed = seed->get<std::uint64_t>();
    }
    for (const NoiseMember &member : noiseMembers) {
        const Json *value = members.find(member.name);
        if (!value) continue;
        std::visit(
            [&](auto field) {
                using Value = std::remove_reference_t<decltype(noise.*field)>;
                // The lambda is compiled once for each kind of member pointer in NoiseField. The
                // choice has to be made at compile time, because assigning a Range to a bool or a
                // double would not compile.
                if constexpr (std::is_same_v<Value, bool>) {
                    if (!value->is_boolean()) members.bad(fmt::format("\"{}\" must be true or false", member.name));
                    noise.*field = value->get<bool>();
                } else if constexpr (std::is_same_v<Value, Range>) {
                    noise.*field = members.range(member.name, *value, member.bound);
                } else {
                    noise.*field = members.number(member.name, *value, member.bound);
                }
            },
            member.field);
    }
    if (members.find("age_classes")) {
        // A list in the file replaces the default classes as a whole; without the clear, its rows
        // would be added to them.
        noise.ageClasses.clear();
        constexpr std::string_view shape = "[share, low, high] seconds, low at most high";
        double shares = 0;
        for (const std::vector<double> &row :
             members.rows("age_classes", shape, {Bound::AtLeastZero, Bound::AtLeastZero, Bound::AtLeastZero})) {
            // rows() checks each number by itself, so the order of low and high is left to test
            // here: [0.5, 20, 10] gets through rows() and fails at this line.
            if (row[1] > row[2]) members.bad(fmt::format("\"age_classes\" must be a list of {}", shape));
            noise.ageClasses.push_back({row[0], {row[1], row[2]}});
            shares += row[0];
        }
        // An empty list or one with shares of 0 alone leaves nothing to pick from. The shares need
        // not add up to 1 here: 3 and 1 pass with a sum of 4.
        if (shares <= 0) members.bad("\"age_classes\" must hold a class of a share above 0");
    }
    return noise;
}

// Members left out stay unset, which keeps "not given" apart from a given 0. The hex goes into the
// place, so an error names the aircraft. Times t have no bound and may be negative, while lengths
// in seconds must be above 0.
FlightNoise lf_flightNoise(const Json &object, const std::string &hex) {
    const NoiseObject members(object, fmt::format("aircraft {}: noise", hex),
                              {"age", "position_rms", "gaps", "age_jumps"});
    FlightNoise noise;
    if (const Json *age = members.find("age")) noise.age = members.range("age", *age, Bound::AtLeastZero);
    if (const Json *rms = members.find("position_rms"))
        noise.positionRmsM = members.number("position_rms", *rms, Bound::AtLeastZero);
    for (const std::vector<double> &row :
         members.rows("gaps", "[t, seconds], seconds above 0", {std::nullopt, Bound::AboveZero}))
        noise.gaps.push_back({row[0], row[1]});
    for (const std::vector<double> &row :
         members.rows("age_jumps", "[t, seconds, jump], seconds above 0 and jump at least 0",
                      {std::nullopt, Bound::AboveZero, Bound::AtLeastZero}))
        noise.ageJumps.push_back({row[0], row[1], row[2]});
    return noise;
}

Json lf_rangeJson(Range range) {
    return Json::array({range.lo, range.hi});
}

// Writes the table's members even when they equal the defaults, so the text keeps its meaning if a
// default in ReportNoise changes later.
Json lf_noiseJson(const ReportNoise &noise) {
    Json object = Json::object();
    object["seed"] = noise.seed;
    for (const NoiseMember &member : noiseMembers)
        std::visit(
            [&](auto field) {
                // The noise is const here, so the member's type comes out as a const reference.
                // Both have to be stripped, or the test against Range would fail and the other
                // branch would be taken for ranges too.
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(noise.*field)>, Range>)
                    object[std::string(member.name)] = lf_rangeJson(noise.*field);
                else
                    object[std::string(member.name)] = noise.*field;
            },
            member.field);
    object["age_classes"] = Json::array();
    for (const AgeClass &c : noise.ageClasses)
        object["age_classes"].push_back({c.share, c.seconds.lo, c.seconds.hi});
    return object;
}

// Leaves out what is unset or empty, matching the optional members in lf_flightNoise. Noise with
// nothing set becomes {}, which reads back as noise that is present but empty.
Json lf_flightNoiseJson(const FlightNoise &noise) {
    Json object = Json::object();
    if (noise.age) object["age"] = lf_rangeJson(*noise.age);
    if (noise.positionRmsM) object["position_rms"] = *noise.positionRmsM;
    if (!noise.gaps.empty()) {
        object["gaps"] = Json::array();
        for (const ReportGap &gap : noise.gaps)
            object["gaps"].push_back({gap.t, gap.seconds});
    }
    if (!noise.ageJumps.empty()) {
        object["age_jumps"] = Json::array();
        for (const AgeJump &jump : noise.ageJumps)
            object["age_jumps"].push_back({jump.t, jump.seconds, jump.jump});
    }
    return object;
}

// The hex is read first because the later messages name the aircraft by it. Category and source
// fall back to the defaults of Flight, the other texts to an empty one.
Flight lf_flight(const Json &item) {
    if (!item.is_object()) lf_bad("an aircraft is not an object");
    Flight flight;
    flight.hex = lf_text(item, "hex", "");
    if (flight.hex.empty()) lf_bad("an aircraft has no \"hex\"");
    flight.callsign = lf_text(item, "callsign", "");
    flight.type = lf_text(item, "type", "");
    flight.registration = lf_text(item, "registration", "");
    flight.from = lf_text(item, "from", "");
    flight.to = lf_text(item, "to", "");
    flight.category = lf_text(item, "category", flight.category);
    flight.source = lf_text(item, "source", flight.source);
    if (const auto noise = item.find("noise"); noise != item.end()) flight.noise = lf_flightNoise(*noise, flight.hex);
    const auto track = item.find("track");
    if (track == item.end() || !track->is_array() || track->empty())
        lf_bad(fmt::format("aircraft {} has no track", flight.hex));
    // The seven numbers stand by position: time, latitude, longitude, altitude in feet, ground
    // speed in knots, track in degrees and vertical speed in feet per minute. gf_scenarioJson
    // writes them in the same order, so a change here must be made there too.
    for (const Json &row : *track) {
        if (!row.is_array() || row.size() != 7)
            lf_bad(fmt::format("aircraft {}: a track point needs 7 numbers", flight.hex));
        for (const Json &value : row)
            if (!value.is_number()) lf_bad(fmt::format("aircraft {}: a track point needs 7 numbers", flight.hex));
        TrackPoint point{row[0].get<double>(), row[1].get<double>(), row[2].get<double>(), row[3].get<double>(),
                         row[4].get<double>(), row[5].get<double>(), row[6].get<double>()};
        // Equal times are refused as well as falling ones, since Flight::at divides by the
        // difference of neighbouring times. Times 0, 10, 10 fail at the third point.
        if (!flight.track.empty() && point.t <= flight.track.back().t)
            lf_bad(fmt::format("aircraft {}: track times must rise", flight.hex));
        flight.track.push_back(point);
    }
    return flight;
}

// Only the hex is required; a missing position becomes 0, 0.
ParkedAircraft lf_parked(const Json &item) {
    if (!item.is_object()) lf_bad("a parked aircraft is not an object");
    ParkedAircraft parked;
    parked.hex = lf_text(item, "hex", "");
    if (parked.hex.empty()) lf_bad("a parked aircraft has no \"hex\"");
    parked.lat = lf_number(item, "lat", 0);
    parked.lon = lf_number(item, "lon", 0);
    parked.stand = lf_text(item, "stand", "");
    parked.type = lf_text(item, "type", "");
    parked.registration = lf_text(item, "registration", "");
    parked.callsign = lf_text(item, "callsign", "");
    parked.seenAgo = lf_number(item, "seen_ago", 0);
    return parked;
}

} // namespace

// No point is stored yet. The first move or turn stores the starting point, because its speed and
// vertical speed are known only then.
PathBuilder::PathBuilder(double lat0, double lon0, double t, double north, double east, double altitudeFt)
    : lat0_(lat0), lon0_(lon0), t_(t), north_(north), east_(east), altitude_(altitudeFt) {}

// A move at speed 0, so the position and altitude stay while time runs on: 90 seconds give nine
// further points, 10 seconds apart, on one spot.
PathBuilder &PathBuilder::hold(double seconds, double headingDeg) {
    return move(seconds, headingDeg, 0, 0, 0);
}

PathBuilder &PathBuilder::move(double seconds, double trackDeg, double fromKt, double toKt, double verticalSpeedFpm) {
    // Steps are about 10 seconds, stretched or shrunk to fill the time exactly. 35 seconds round
    // to 4 steps of 8.75 seconds; anything short still gets one step.
    const int steps = std::max(1, static_cast<int>(std::lround(seconds / 10)));
    const double dt = seconds / steps;
    track_ = trackDeg;
    // A later call goes on from the last stored point and adds no second one at the same time. Its
    // fromKt then shapes the distance covered but is not stored, which is why Flight::at has to
    // work out the starting speed after a hold.
    if (points_.empty()) emit(fromKt, trackDeg, verticalSpeedFpm);
    for (int k = 1; k <= steps; ++k) {
        const double before = fromKt + (toKt - fromKt) * (k - 1) / steps;
        const double after = fromKt + (toKt - fromKt) * k / steps;
        // Speed changes evenly over the call, so the mean of a step's two end speeds gives its
        // exact length. From 0 to 150 kt in 35 seconds, the first step ends at 37.5 kt and covers
        // 18.75 * 0.514444 * 8.75, about 84 m.
        const double metres = (before + after) / 2 * metresPerSecondPerKnot * dt;
        north_ += metres * std::cos(trackDeg * pi / 180);
        east_ += metres * std::sin(trackDeg * pi / 180);
        altitude_ += verticalSpeedFpm * dt / 60;
        t_ += dt;
        emit(after, trackDeg, verticalSpeedFpm);
    }
    return *this;
}

PathBuilder &PathBuilder::turnTo(double trackDeg, double rateDegPerSecond, double fromKt, double toKt,
                                 double verticalSpeedFpm) {
    // The angle to the new track when turning right, from 0 up. From 350 to 10 it is 20 degrees; a
    // negative rate turns left instead and covers the other 340. When the track is already right,
    // the turn is 0 for either sign and no full circle is flown.
    const double right = gf_wrap360(trackDeg - track_);
    const double degrees = rateDegPerSecond > 0 || right == 0 ? right : 360 - right;
    turnFor(degrees / std::abs(rateDegPerSecond), rateDegPerSecond, fromKt, toKt, verticalSpeedFpm);
    // The sum of the steps may miss the new track by a rounding.
    track_ = trackDeg;
    // With a turn above 0, turnFor has stored at least one point. With none it returns early, and
    // points_ may still be empty, so back() must not be called.
    if (degrees > 0) points_.back().trackDeg = trackDeg;
    return *this;
}

PathBuilder &PathBuilder::turnFor(double seconds, double rateDegPerSecond, double fromKt, double toKt,
                                  double verticalSpeedFpm) {
    // Also catches a rate of 0 given to turnTo, whose division yields no usable time. The test has
    // to come before the one on seconds, and it keeps the chord below from dividing by 0.
    if (rateDegPerSecond == 0) throw std::invalid_argument("PathBuilder: a turn needs a rate");
    if (seconds <= 0) return *this;
    // Steps are about one second here, against ten in move, so that the straight lines between
    // points follow the curve closely.
    const int steps = std::max(1, static_cast<int>(std::lround(seconds)));
    const double dt = seconds / steps;
    const double turn = rateDegPerSecond * dt * pi / 180; // radians a step
    // A step's chord, against the arc it cuts off.
    const double chord = std::sin(turn / 2) / (turn / 2);
    if (points_.empty()) emit(fromKt, track_, verticalSpeedFpm);
    for (int k = 1; k <= steps; ++k) {
        const double before = fromKt + (toKt - fromKt) * (k - 1) / steps;
        const double after = fromKt + (toKt - fromKt) * k / steps;
        const double metres = (before + after) / 2 * metresPerSecondPerKnot * dt * chord;
        // The chord of an arc points halfway between the tracks at its ends: at 3 degrees a
        // second, a one-second step from track 90 runs along 91.5. This uses the track before the
        // step, so track_ may be advanced only after the position.
        const double middle = track_ * pi / 180 + turn / 2;
        north_ += metres * std::cos(middle);
        east_ += metres * std::sin(middle);
        altitude_ += verticalSpeedFpm * dt / 60;
        t_ += dt;
        track_ = gf_wrap360(track_ + rateDegPerSecond * dt);
        emit(after, track_, verticalSpeedFpm);
    }
    return *this;
}

// Rounds the stored altitude but not altitude_, so the rounding does not add up over the steps.
// From 2500 ft at -793 ft a minute, the first 10 seconds store 2368, and 190 seconds end at
// -11.17, stored as -11.
void PathBuilder::emit(double speedKt, double trackDeg, double verticalSpeedFpm) {
    const auto [lat, lon] = gf_offsetPosition(lat0_, lon0_, north_, east_);
    points_.push_back({t_, lat, lon, std::round(altitude_), speedKt, trackDeg, verticalSpeedFpm});
}

// Source and noise keep the defaults of Flight. The leading arguments are all texts, so the
// compiler cannot notice two that are swapped, such as from and to.
Flight gf_makeFlight(std::string hex, std::string callsign, std::string type, std::string registration,
                     std::string from, std::string to, std::string category, const PathBuilder &path) {
    Flight f;
    f.hex = std::move(hex);
    f.callsign = std::move(callsign);
    f.type = std::move(type);
    f.registration = std::move(registration);
    f.from = std::move(from);
    f.to = std::move(to);
    f.category = std::move(category);
    f.track = path.points();
    return f;
}

// fmod keeps the sign of its input, so -90 stays -90 and needs the added 360 to become 270. 360
// gives 0 and 725 gives 5.
double gf_wrap360(double deg) {
    const double wrapped = std::fmod(deg, 360);
    return wrapped < 0 ? wrapped + 360 : wrapped;
}

// Treats the ground around the origin as flat. A degree of longitude shrinks with the cosine of
// the latitude, to about 67.9 km at 52.3 degrees north, so the result suits short distances and
// fails at the poles, where the cosine nears 0.
std::pair<double, double> gf_offsetPosition(double lat0, double lon0, double north, double east) {
    return {lat0 + north / metresPerDegree, lon0 + east / (metresPerDegree * std::cos(lat0 * pi / 180))};
}

// The inverse of gf_offsetPosition, provided both get the same origin, since the cosine is taken
// at lat0.
std::pair<double, double> gf_metresFrom(double lat0, double lon0, double lat, double lon) {
    return {(lat - lat0) * metresPerDegree, (lon - lon0) * metresPerDegree * std::cos(lat0 * pi / 180)};
}

// Gives nothing before the first and after the last point; both end times count as inside. The
// first step that ends at or after t is used, so at a point shared by two steps the values are
// those of the step that ends there.
std::optional<TrackPoint> Flight::at(double t) const {
    if (track.empty() || t < track.front().t || t > track.back().t) return std::nullopt;
    for (std::size_t k = 1; k < track.size(); ++k) {
        const TrackPoint &a = track[k - 1];
        const TrackPoint &b = track[k];
        if (t > b.t) continue;
        const double f = (t - a.t) / (b.t - a.t);
        auto mix = [f](double x, double y) { return x + (y - x) * f; };
        // A point holds the speed its step ends with, so a step from a standstill (a path's hold before a
        // move) starts with the speed its length gives, and a step that stays on the spot has none.
        double fromKt = a.groundSpeedKt;
        double toKt = b.groundSpeedKt;
        const double metres = std::hypot((b.lat - a.lat) * metresPerDegree,
                                         (b.lon - a.lon) * metresPerDegree * std::cos(a.lat * pi / 180));
        // Solves the builder's length formula for the starting speed. A first 10-second step at 3
        // kt after a hold is 15.4 m long: twice that over 5.14 is 6, less the final 3 leaves 3 kt.
        // A true start from rest gives about 0, and the max keeps a rounding from making it
        // negative.
        if (metres < 0.01)
            fromKt = toKt = 0;
        else if (fromKt == 0)
            fromKt = std::max(0.0, 2 * metres / (metresPerSecondPerKnot * (b.t - a.t)) - toKt);
        // Track and vertical speed belong to the whole step and are taken from its end point.
        // Mixing tracks would also go wrong across north: halfway between 350 and 10 would come
        // out as 180.
        return TrackPoint{t,
                          mix(a.lat, b.lat),
                          mix(a.lon, b.lon),
                          std::round(mix(a.altitudeFt, b.altitudeFt)),
                          mix(fromKt, toKt),
                          b.trackDeg,
                          b.verticalSpeedFpm};
    }
    // Reached by a track of a single point, asked for exactly its own time; with more points the
    // loop has returned.
    return track.front();
}

double Scenario::scenarioTime(double epoch) const {
    return wrapped(epoch - start);
}

// A period of 0 or less means no repeat, and the time passes unchanged. Otherwise times before the
// start wrap too: with a period of 900, 1000 becomes 100 and -10 becomes 890.
double Scenario::wrapped(double t) const {
    if (period <= 0) return t;
    const double within = std::fmod(t, period);
    return within < 0 ? within + period : within;
}

// Unlike in the noise objects, unknown members of the root, the aircraft and the parked aircraft
// are ignored.
Scenario gf_parseScenario(std::string_view text) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception &error) {
        // Rethrown as the runtime_error the other checks use, so a syntax error and a wrong member
        // reach the caller in the same way.
        lf_bad(error.what());
    }
    if (!root.is_object()) lf_bad("the file is not a JSON object");
    Scenario scenario;
    scenario.start = lf_number(root, "start", 0);
    scenario.period = lf_number(root, "period", 0);
    scenario.metar = lf_text(root, "metar", scenario.metar);
    if (const auto qnh = root.find("qnh"); qnh != root.end()) scenario.qnh = *qnh;
    if (const auto aircraft = root.find("aircraft"); aircraft != root.end()) {
        if (!aircraft->is_array()) lf_bad("\"aircraft\" is not a list");
        for (const Json &item : *aircraft)
            scenario.flights.push_back(lf_flight(item));
    }
    if (const auto parked = root.find("parked"); parked != root.end()) {
        if (!parked->is_array()) lf_bad("\"parked\" is not a list");
        for (const Json &item : *parked)
            scenario.parked.push_back(lf_parked(item));
    }
    if (const auto noise = root.find("noise"); noise != root.end()) scenario.noise = lf_noise(*noise);
    return scenario;
}

// The counterpart of gf_parseScenario: names and row layouts must match on both sides. Noise is
// written only when set, so a scenario without it stays so after reading back.
std::string gf_scenarioJson(const Scenario &scenario) {
    Json root;
    root["start"] = scenario.start;
    root["period"] = scenario.period;
    root["metar"] = scenario.metar;
    root["qnh"] = scenario.qnh;
    root["aircraft"] = Json::array();
    for (const Flight &f : scenario.flights) {
        Json track = Json::array();
        for (const TrackPoint &p : f.track)
            track.push_back({p.t, p.lat, p.lon, p.altitudeFt, p.groundSpeedKt, p.trackDeg, p.verticalSpeedFpm});
        // The JSON library makes an object of a braced list when its elements are all pairs that
        // start with a text, and an array otherwise. That is why this becomes an object and the
        // track rows become lists.
        Json aircraft = {{"hex", f.hex},           {"callsign", f.callsign},
                         {"type", f.type},         {"registration", f.registration},
                         {"from", f.from},         {"to", f.to},
                         {"category", f.category}, {"source", f.source}};
        if (f.noise) aircraft["noise"] = lf_flightNoiseJson(*f.noise);
        aircraft["track"] = std::move(track);
        root["aircraft"].push_back(std::move(aircraft));
    }
    root["parked"] = Json::array();
    for (const ParkedAircraft &p : scenario.parked)
        root["parked"].push_back({{"hex", p.hex},
                                  {"lat", p.lat},
                                  {"lon", p.lon},
                                  {"stand", p.stand},
                                  {"type", p.type},
                                  {"registration", p.registration},
                                  {"callsign", p.callsign},
                                  {"seen_ago", p.seenAgo}});
    if (scenario.noise) root["noise"] = lf_noiseJson(*scenario.noise);
    return root.dump(1);
}

// An empty file opens without trouble and is then refused by the parser as no JSON.
Scenario gf_loadScenario(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("scenario: cannot read {}", path.string()));
    std::ostringstream text;
    text << in.rdbuf();
    return gf_parseScenario(text.str());
}

// The tracks lie within the period of 900 seconds, and the last one ends at 720, so no flight is
// present from then until the scenario repeats. Positions are metres north and east of the one
// origin.
Scenario gf_defaultScenario() {
    constexpr double lat0 = 52.3086;
    constexpr double lon0 = 4.7639;
    constexpr double field = -11;
    Scenario scenario;
    scenario.period = 900;
    scenario.metar = "EHAM";
    scenario.qnh = 1016;

    auto flight = [&](auto &&...fields) {
        scenario.flights.push_back(gf_makeFlight(std::forward<decltype(fields)>(fields)...));
    };

    // Departure: parked, pushed back, taxis to runway 24, takes off and climbs out.
    flight("484506", "KLM1023", "B738", "PH-BXE", "AMS", "LHR", "A3",
           PathBuilder(lat0, lon0, 0, 300, 200, field)
               .hold(90, 180)
               .move(40, 0, 3, 3, 0)
               .move(240, 270, 15, 15, 0)
               .move(35, 240, 0, 150, 0)
               .move(200, 240, 160, 250, 2500));
    // Arrival: approach to runway 24, landing, roll-out, taxi to a stand and parked there.
    flight("4845a1", "KLM1342", "E190", "PH-EZA", "CDG", "AMS", "A3",
           PathBuilder(lat0, lon0, 100, 7400, 12800, 2500)
               .move(190, 240, 150, 140, -793)
               .move(30, 240, 140, 20, 0)
               .move(200, 330, 15, 15, 0)
               .hold(200, 330));
    // Overflights, far above the field.
    flight("3c6444", "DLH4CK", "A321", "D-AISP", "FRA", "LHR", "A3",
           PathBuilder(lat0, lon0, 0, 20000, 70000, 35000).move(600, 270, 450, 450, 0));
    // Starts at 60 seconds, so it is absent for the first minute of a pass and leaves at 660.
    flight("a0f1bb", "UAL71", "B772", "N771UA", "EWR", "FRA", "A5",
           PathBuilder(lat0, lon0, 60, 70000, -15000, 37000).move(600, 160, 470, 470, 0));
    // A helicopter over the field.
    flight("4851c2", "PHULP", "EC35", "PH-ULP", "", "", "A7",
           PathBuilder(lat0, lon0, 30, -3000, -2000, 1200)
               .move(120, 90, 110, 110, 0)
               .move(120, 0, 110, 110, 0)
               .move(120, 270, 110, 110, 0));
    // Traffic the program must drop: a glider and a ground vehicle.
    flight("485f01", "PH1234", "GLID", "PH-1234", "", "", "B1",
           PathBuilder(lat0, lon0, 0, -12000, 6000, 2000).move(400, 45, 50, 50, -100));
    // With a vertical speed of 0 it stays at the field's altitude, and at 20 kt for 300 seconds it
    // covers about 3.1 km to the east.
    flight("48ff01", "FOLLOWME", "GRND", "", "", "", "C1",
           PathBuilder(lat0, lon0, 0, 200, -400, field).move(300, 90, 20, 20, 0));

    // Takes north before east, the order of gf_offsetPosition and PathBuilder, so parked aircraft
    // and flights share one frame around the field.
    auto parked = [&](std::string hex, double north, double east, std::string stand, std::string type,
                      std::string registration, std::string callsign, double seenAgo) {
        ParkedAircraft p;
        p.hex = std::move(hex);
        std::tie(p.lat, p.lon) = gf_offsetPosition(lat0, lon0, north, east);
        p.stand = std::move(stand);
        p.type = std::move(type);
        p.registration = std::move(registration);
        p.callsign = std::move(callsign);
        p.seenAgo = seenAgo;
        scenario.parked.push_back(std::move(p));
    };
    parked("484c5a", 420, 260, "D4", "B747", "PH-BFT", "KLM685", 600);
    parked("4844b1", 440, 300, "D6", "B772", "PH-BQA", "KLM591", 3600);
    parked("484cb8", 520, 120, "E18", "A332", "PH-AOA", "KLM1711", 7200);
    parked("4841d4", 610, 40, "F5", "B738", "PH-BXA", "KLM1105", 1800);
    return scenario;
}

} // namespace ozk::rtstandin

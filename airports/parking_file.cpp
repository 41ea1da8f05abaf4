/*
 * Converts between the XML of parking and learned files and the Stand and StandOption objects in
 * memory. Files hold metres and degrees, while a Stand keeps its radius in nautical miles and its
 * heading in radians, so each passage converts. Reading checks a stand's values and appends it to
 * the shared `stands`; writing builds a document from an AirportFile, and its `learned` argument
 * together with the shared apfHandmade decides how much of each stand is written. The checks go
 * through the writer's own rounding, so that an accepted radius is still one after a save and a
 * load.
 */
#include "airports/parking_file.h"

#include "core/errors.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/xml.h"
#include "liveries/dbase.h"
#include "run_state/traffic_records.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>

std::vector<Stand> stands;
bool apfHandmade = false;

namespace {

constexpr double metresToNm = 0.0005399568034557236;
constexpr double nmToMetres = 1852.0;
constexpr double degToRad = 0.017453292519943295;
constexpr double radToDeg = 180.0 / std::numbers::pi;
// Room taken up front to spare regrowth while reading; lf_readOpts gives back what it did not
// need.
constexpr std::size_t optionsReserved = 128;

} // namespace

// Reads one entry, the counterpart of lf_writeOpt. The id is left to lf_readOpts, which numbers
// the entries of a stand.
StandOption lf_readOpt(pugi::xml_node opt) {
    StandOption option;
    std::string callsignB;
    option.callsignA = gf_splitAtColon(opt.attribute("cs").value(), callsignB);
    option.callsignB = std::move(callsignB);
    option.registration = opt.attribute("reg").value();
    const auto [airline, type] = lf_optAirlineType(opt);
    // What the registration lookup finds wins over the element's own airline and type, which serve
    // only when the registration is not found.
    std::tie(option.airline, option.type) = gf_registrationAirlineType(option.registration, airline, type);
    option.soft = gf_getAttrBool(opt, "soft");
    // A missing day reads as 0.
    option.weekday = opt.attribute("day").as_int(0);
    option.halfHours = lf_hours2bitset(opt.attribute("hh").value());
    return option;
}

namespace {

std::vector<StandOption> lf_readOpts(pugi::xml_node parkpos) {
    std::vector<StandOption> options;
    options.reserve(optionsReserved);
    std::int32_t counter = 1;
    for (const pugi::xml_node opt : parkpos.children("opt")) {
        // A tow movement is no stay on the stand.
        if (std::string_view(opt.attribute("cs").value()).starts_with(towCallsignPrefix)) continue;
        StandOption option = lf_readOpt(opt);
        // Only entries that are kept get a number: of three opt elements with a tow in the middle,
        // the first and third become 1 and 2.
        option.id = counter++;
        options.push_back(std::move(option));
    }
    // Swapping with an empty vector releases the reserved room for certain, whereas shrink_to_fit
    // is only a request. Many stands may have no entries.
    if (options.empty())
        std::vector<StandOption>().swap(options);
    else
        options.shrink_to_fit();
    return options;
}

// Gives the first match, or a null node when the parameter is absent, which the callers turn into
// nullopt.
pugi::xml_node lf_selectParameter(const pugi::xml_document &doc, std::string_view key) {
    return doc.select_node(gf_parameterXPath(key).c_str()).node();
}

// Always adds an attribute and never looks for an existing one, so each name may be set only once
// on a node.
void lf_setAttr(pugi::xml_node node, const char *name, std::string_view value) {
    node.append_attribute(name).set_value(value.data(), value.size());
}

// The number in fixed notation with the decimals, the text the pattern ("{:.6f}", "{:.1F}") gives it:
// std::to_chars writes a finite number's correctly rounded digits as format does, several times faster;
// format writes what it cannot (a number not finite, or too long for the room).
std::string lf_fixedText(double value, int decimals, std::string_view pattern) {
    std::array<char, 32> text;
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    // std::to_chars writes inf and nan without reporting an error, so finiteness needs its own
    // test.
    if (!std::isfinite(value) || error != std::errc{}) return fmt::format(fmt::runtime(pattern), value);
    return std::string(text.data(), end);
}

// How the writer keeps positions, headings and radii; the readers test what comes back of them.
std::string lf_degreesText(double degrees) {
    // Six decimals are steps of about 0.11 m in latitude, so rounding moves a stand by some 6 cm
    // at most in that direction.
    return lf_fixedText(degrees, 6, "{:.6f}");
}
std::string lf_headingText(double headingRad) {
    return lf_fixedText(headingRad * radToDeg, 1, "{:.1F}");
}
std::string lf_radiusText(double radiusNm) {
    // Back to metres with one decimal: 0.0135 nm is 25.002 m and gives "25.0".
    return lf_fixedText(radiusNm * nmToMetres, 1, "{:.1F}");
}

// Writes all a reader needs to build the stand without another file. The cargo flag of a heli
// stand is not recorded.
void lf_writeFullForm(pugi::xml_node parkpos, const Stand &stand) {
    lf_setAttr(parkpos, "latitude", lf_degreesText(stand.lat));
    lf_setAttr(parkpos, "longitude", lf_degreesText(stand.lon));
    lf_setAttr(parkpos, "heading", lf_headingText(stand.heading));
    lf_setAttr(parkpos, "radius", lf_radiusText(stand.radius));
    if (stand.heli)
        lf_setAttr(parkpos, "heli", "true");
    else
        lf_setAttr(parkpos, "cargo", stand.cargo ? "true" : "false");
    lf_setAttr(parkpos, "ramp", stand.ramp ? "true" : "false");
    if (stand.manual) lf_setAttr(parkpos, "manual", "true");
}

// Writes only the values that learning changed; the others stay those of the parking file. A stand
// without changes gets no attributes here and keeps just its id.
void lf_writeChangeForm(pugi::xml_node parkpos, const Stand &stand) {
    if (stand.radiusChange) {
        lf_setAttr(parkpos, "radius_change", "true");
        lf_setAttr(parkpos, "radius", lf_radiusText(stand.radius));
    }
    if (stand.cargoChange) {
        lf_setAttr(parkpos, "cargo_change", "true");
        lf_setAttr(parkpos, "cargo", stand.cargo ? "true" : "false");
    }
}

} // namespace

// The position as it comes back after a save and a load: latitude 52.3081234 becomes 52.308123.
// Comparing with a stand read from a file needs this form.
ozk::LatLon gf_positionAsWritten(ozk::LatLon position) {
    return {std::strtod(lf_degreesText(position.lat).c_str(), nullptr),
            std::strtod(lf_degreesText(position.lon).c_str(), nullptr)};
}

// Returns the name of the refused attribute, or nullptr when the radius is usable. The comparisons
// are negated so that a radius that is no number is refused too; zero and negative ones fail the
// second test.
const char *gf_invalidRadius(double radiusM) {
    // What the writer makes of it must still be a radius: 0.04 m would come back as 0.
    if (!(radiusM <= maxStandRadiusM) || !(std::strtod(lf_radiusText(radiusM * metresToNm).c_str(), nullptr) > 0))
        return "radius";
    return nullptr;
}

// Reports the first value out of range; the limits themselves pass, so a latitude of 90 or a
// heading of -360 is accepted. The returned names must match the XML attributes, because
// gf_logSkippedStand looks up the offending text by them.
const char *gf_invalidStandValue(double lat, double lon, double headingDeg, double radiusM) {
    if (!std::isfinite(lat) || std::abs(lat) > 90) return "latitude";
    if (!std::isfinite(lon) || std::abs(lon) > 180) return "longitude";
    if (!std::isfinite(headingDeg) || std::abs(headingDeg) > 360) return "heading";
    return gf_invalidRadius(radiusM);
}

// Logs the attribute's text as it stands in the file, not the parsed number; a missing attribute
// shows as empty quotes.
void gf_logSkippedStand(pugi::xml_node parkpos, const std::filesystem::path &file, const char *attribute) {
    gf_logMarked(fmt::format("stand {} in {} skipped: {} \"{}\" is not valid", parkpos.attribute("id").value(),
                             file.string(), attribute, parkpos.attribute(attribute).value()));
}

// The radius comes in metres and is converted here, but the heading must already be in radians.
Stand::Stand(std::string parkposId, std::vector<StandOption> options, StandPosition position, double radiusM,
             bool cargo, bool ramp, bool heli)
    : options(std::move(options)), parkposId(std::move(parkposId)), lat(position.lat), lon(position.lon),
      heading(position.heading), radius(radiusM * metresToNm), cargo(cargo), ramp(ramp), heli(heli) {
    adjacent.reserve(8);
}

// Appends to the global `stands` without clearing or locking it: the caller holds standsMutex.
// Without a parkpositions element nothing is added and no error raised.
void lf_readParkPositions(const pugi::xml_document &doc, const std::filesystem::path &file) {
    const pugi::xml_node parkpositions = doc.child("parkpositions");
    if (!parkpositions) return;
    std::set<std::string> ids;
    for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
        std::string id = parkpos.attribute("id").value();
        // The id is claimed before the values are checked, so a repeat of a skipped stand's id
        // throws as well. Stands appended before the throw remain in the vector.
        if (!ids.insert(id).second)
            throw ozk::UserErrorException(94, "Parking position " + id + " appears more than once?");
        const double lat = gf_getAttrDouble(parkpos, "latitude");
        const double lon = gf_getAttrDouble(parkpos, "longitude");
        const double radius = gf_getAttrDouble(parkpos, "radius");
        const double heading = gf_getAttrDouble(parkpos, "heading");
        if (const char *bad = gf_invalidStandValue(lat, lon, heading, radius)) {
            gf_logSkippedStand(parkpos, file, bad);
            continue;
        }
        std::vector<StandOption> options = lf_readOpts(parkpos);
        const bool heli = gf_getAttrBool(parkpos, "heli");
        const bool ramp = gf_getAttrBool(parkpos, "ramp");
        const bool cargo = gf_getAttrBool(parkpos, "cargo");
        // The id is moved away only here, at its last use.
        stands.emplace_back(std::move(id), std::move(options), StandPosition{lat, lon, heading * degToRad}, radius,
                            cargo, ramp, heli);
    }
}

std::pair<std::string, std::string> lf_optAirlineType(pugi::xml_node opt) {
    return {opt.attribute("airl").value(), opt.attribute("type").value()};
}

// A record found supplies both values, even empty ones, with its operator's airline preferred to
// its own. The arguments passed in are the fallback for an unknown registration.
std::pair<std::string, std::string> gf_registrationAirlineType(const std::string &registration, std::string airline,
                                                               std::string type) {
    if (const std::optional<ozk::DbaseRecord> record = gf_lookupRegistration(registration))
        return {record->operatorAirline.empty() ? record->airline : record->operatorAirline, record->type};
    return {std::move(airline), std::move(type)};
}

std::optional<bool> lf_apfBoolParameter(const pugi::xml_document &doc, std::string_view key) {
    const pugi::xml_node node = lf_selectParameter(doc, key);
    if (!node) return std::nullopt;
    return gf_getAttrBool(node, "value");
}

// Empty only when the parameter is absent. One that is there without a readable number gives 0, so
// a caller's value_or does not cover that case.
std::optional<std::int32_t> lf_apfIntParameter(const pugi::xml_document &doc, std::string_view key) {
    const pugi::xml_node node = lf_selectParameter(doc, key);
    if (!node) return std::nullopt;
    return node.attribute("value").as_int(0);
}

std::optional<std::string> lf_apfStringParameter(const pugi::xml_document &doc, std::string_view key) {
    const pugi::xml_node node = lf_selectParameter(doc, key);
    if (!node) return std::nullopt;
    return std::string(node.attribute("value").value());
}

bool lf_writeApfParameters(pugi::xml_document &doc, const AirportFile &file, bool learned) {
    pugi::xml_node parameters = doc.append_child("parameters");
    if (!parameters) return false;
    gf_addXmlParameter(parameters, "airport_name", file.airportName);
    gf_addXmlParameter(parameters, "publisher", file.publisher);
    if (apfHandmade) gf_addXmlBoolParameter(parameters, "handmade", true);
    // An ordinary learned file leaves the altitude out, since the load takes it from the parking
    // file; a handmade one describes the airport in full.
    if (!learned || apfHandmade) gf_addXmlIntParameter(parameters, "altitude", file.altitude);
    // Counts the stands of the file object only, not the passed-over elements that gf_writeApf
    // adds afterwards.
    gf_addXmlIntParameter(parameters, "num_parkpos", static_cast<std::int64_t>(file.stands.size()));
    if (apfHandmade) {
        gf_addXmlIntParameter(parameters, "Qf_real", file.qfReal);
        gf_addXmlIntParameter(parameters, "Qf_soft", file.qfSoft);
    }
    if (file.publisher == "unknown") gf_addXmlParameter(parameters, "BGLpath", file.bglPath);
    // The user's settings travel with the learned file alone, so each park airport can have its
    // own.
    if (learned) {
        gf_addXmlIntParameter(parameters, LATERAL_RANGE.key, LATERAL_RANGE.get());
        gf_addXmlBoolParameter(parameters, AUTO_RANGE.key, AUTO_RANGE.get());
        gf_addXmlBoolParameter(parameters, WEEK.key, WEEK.get());
        gf_addXmlBoolParameter(parameters, PARK_FAKE.key, PARK_FAKE.get());
        gf_addXmlBoolParameter(parameters, PARK_SOFT.key, PARK_SOFT.get());
        gf_addXmlIntParameter(parameters, parking_percentage.key, parking_percentage.get());
        gf_addXmlBoolParameter(parameters, INITIAL_LOAD_ONLY.key, INITIAL_LOAD_ONLY.get());
        gf_addXmlIntParameter(parameters, MAX_FIT.key, MAX_FIT.get());
        gf_addXmlBoolParameter(parameters, RT_PARKTRAFFIC_ONLY.key, RT_PARKTRAFFIC_ONLY.get());
        // Written only when it differs from the default, unlike the settings around it.
        if (MAX_LIVE.get() != MAX_LIVE.defaultValue) gf_addXmlIntParameter(parameters, MAX_LIVE.key, MAX_LIVE.get());
        gf_addXmlBoolParameter(parameters, LEARN_SOFT.key, LEARN_SOFT.get());
    }
    return true;
}

void lf_writeParkPos(pugi::xml_node parkpositions, const Stand &stand, bool learned) {
    pugi::xml_node parkpos = parkpositions.append_child("parkpos");
    lf_setAttr(parkpos, "id", stand.parkposId);
    // A manual stand is not in the parking file and a handmade file replaces that file, so both
    // need the full form; any other learned stand needs only its changes.
    if (!learned || stand.manual || apfHandmade)
        lf_writeFullForm(parkpos, stand);
    else
        lf_writeChangeForm(parkpos, stand);
    // Entries belong to learned files: a plain parking file written here gets its stands without
    // opt elements.
    if (!learned) return;
    for (const StandOption &option : stand.options)
        lf_writeOpt(parkpos, option);
}

void lf_writeOpt(pugi::xml_node parkpos, const StandOption &option) {
    pugi::xml_node opt = parkpos.append_child("opt");
    lf_setAttr(opt, "reg", option.registration);
    // With a registration the airline and type are left out, as lf_readOpt gets them from the
    // registration lookup.
    if (!gf_hasRegistration(option.registration)) {
        lf_setAttr(opt, "airl", option.airline);
        lf_setAttr(opt, "type", option.type);
    }
    if (option.soft) lf_setAttr(opt, "soft", "true");
    opt.append_attribute("day").set_value(option.weekday);
    lf_setAttr(opt, "hh", gf_bitset2hours(option.halfHours));
    // Joins what lf_readOpt splits at the colon: "AB12" and "CD34" give "AB12:CD34". A second
    // callsign alone keeps its colon, ":CD34", so that it is not read back as the first.
    std::string cs = option.callsignA;
    if (!option.callsignB.empty()) cs += ":" + option.callsignB;
    if (!cs.empty()) lf_setAttr(opt, "cs", cs);
}

// Builds the whole document in memory first, so a failure in the meta block or the parameters
// returns false before the file at the path is touched.
bool gf_writeApf(const AirportFile &file, const std::filesystem::path &path, bool learned, pugi::xml_node passedOver) {
    pugi::xml_document doc;
    if (!gf_writeMetaInfo(doc)) return false;
    if (!lf_writeApfParameters(doc, file, learned)) return false;
    pugi::xml_node parkpositions = doc.append_child("parkpositions");
    for (const Stand &stand : file.stands)
        lf_writeParkPos(parkpositions, stand, learned);
    // The elements must be direct children of passedOver; a null node has none and adds nothing.
    // They belong to another document, hence the deep copy, which keeps their attributes and
    // entries as they were read.
    for (const pugi::xml_node parkpos : passedOver.children("parkpos"))
        parkpositions.append_copy(parkpos);
    return gf_writeXmlFile(doc, path, learned ? ozk::FileWrite::wholeToDisk : ozk::FileWrite::whole);
}

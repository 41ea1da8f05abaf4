/*
 * Loads the airports XML into one global vector, sorts it by code and answers lookups by binary
 * search. gf_readAirports has to succeed before gf_findAirport can find anything, because the
 * search relies on the sort done after the load. The park airport's variables are only defined
 * here, and no function below touches them.
 */
#include "airports/airports_list.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

std::vector<Airport> airportList;
bool airportListLoaded = false;
Airport parkAirport;
std::mutex parkAirportMutex;
std::optional<double> parkAirportAltitude;

std::string Airport::label() const {
    std::string text = code.empty() ? "?" : code;
    if (!iata.empty()) text += " (" + iata + ")";
    return text;
}

namespace {

constexpr std::size_t reservedAirports = 44000;

// The standard string-to-double and string-to-float conversions, with the texts the system shows.
double lf_stod(const char *text) {
    char *end = nullptr;
    // strtod sets errno only on failure, so an ERANGE left by an earlier call would otherwise
    // reject a good number.
    errno = 0;
    const double value = std::strtod(text, &end);
    // Nothing converted, as with a missing or empty attribute. Text after a number is accepted:
    // "12.5ft" gives 12.5.
    if (end == text) throw std::invalid_argument("invalid stod argument");
    if (errno == ERANGE) throw std::out_of_range("stod argument out of range");
    return value;
}

float lf_stof(const char *text) {
    char *end = nullptr;
    errno = 0;
    // The float limits apply: 1e39 is refused here, though lf_stod would take it.
    const float value = std::strtof(text, &end);
    if (end == text) throw std::invalid_argument("invalid stof argument");
    if (errno == ERANGE) throw std::out_of_range("stof argument out of range");
    return value;
}

void lf_loadAirports(const std::string &path) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(path.c_str());
    if (!result) throw std::runtime_error(path + " not loaded " + result.description());
    const pugi::xml_node airports = doc.child("airports");
    if (!airports) throw std::runtime_error(path + " not found");
    for (const pugi::xml_node node : airports.children("airport")) {
        Airport airport;
        airport.code = node.attribute("code").value();
        airport.iata = node.attribute("iata").value();
        airport.lat = lf_stod(node.attribute("lat").value());
        airport.lon = lf_stod(node.attribute("lon").value());
        airport.alt = lf_stof(node.attribute("alt").value());
        airportList.push_back(std::move(airport));
    }
}

} // namespace

bool gf_readAirports() {
    if (airportListLoaded) return !airportList.empty();
    airportList.reserve(reservedAirports);
    const std::string path = airportsListPath.string();
    try {
        lf_loadAirports(path);
    } catch (const std::exception &e) {
        // Drops the airports read before the bad one, so a failed load leaves no partial, unsorted
        // list and the next call starts afresh.
        airportList.clear();
        throw ozk::UserErrorException(88, e.what());
    }
    // Stable, so that of a code listed twice the file's first entry is the one found.
    std::stable_sort(airportList.begin(), airportList.end(),
                     [](const Airport &a, const Airport &b) { return a.code < b.code; });
    for (auto it = airportList.begin(); it != airportList.end();) {
        // Finds the end of the run of equal codes. For A, A, B the distance is 2 at A, which is
        // logged, then 1 at B.
        const auto next = std::find_if(it, airportList.end(), [&](const Airport &a) { return a.code != it->code; });
        if (next - it > 1)
            gf_logMarked(fmt::format("airport {} listed {} times in \"{}\", the first entry is used", it->code,
                                     next - it, path));
        it = next;
    }
    gf_logText(fmt::format("{} airports read from \"{}\"", airportList.size(), path));
    airportList.shrink_to_fit();
    airportListLoaded = true;
    return !airportList.empty();
}

std::optional<Airport> gf_findAirport(const std::string &code) {
    // The list is sorted by code: the first entry of the code is the lower bound.
    const auto it = std::lower_bound(airportList.begin(), airportList.end(), code,
                                     [](const Airport &a, const std::string &c) { return a.code < c; });
    // The lower bound may be a greater code: with only EGLC and EGLL listed, EGLK lands on EGLL
    // and is rejected.
    if (it == airportList.end() || it->code != code) return std::nullopt;
    return *it;
}

// The aircraft and airline data base (input\dbase.xml): known types and their size categories, airline
// codes, similar type groups, scenery publishers, wing spans and what is known of each registration.
// Read once on the start-up worker; afterwards only read, without locks.
#pragma once

#include "run_state/aircraft_categories.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ozk {

struct DbaseRecord {
    std::string airline;
    std::string type;
    std::string operatorAirline; // empty when none
    bool cargo = false;
};

} // namespace ozk

extern std::set<std::string> knownTypes;
extern std::set<std::string> largeTypes;
extern std::set<std::string> heavyTypes;
extern std::set<std::string> buzjetTypes;
extern std::set<std::string> rotorcraftTypes;
extern std::set<std::string> highPerformanceTypes;
extern std::set<std::string> icaoAirlines;
// Each group ascending; the raw material of the similar type tables.
extern std::vector<std::vector<std::string>> similarTypeGroups;
// Each group's first name is the publisher's name.
extern std::vector<std::vector<std::string>> publisherGroups;
// Nautical miles.
extern std::map<std::string, double> halfSpanByType;
extern double maxHalfSpanNm;
// Per AircraftCategory; a category without spans of its own takes the mean over all spans.
extern std::array<double, 6> meanHalfSpanByCategory;
extern std::unordered_map<std::string, ozk::DbaseRecord> dbaseRecords;

// Reads dbaseXmlPath into the tables, which start empty. Throws user error 60 (file not loaded), 61 (an
// obligatory section empty), sys error 299 (publishers) or 288 (wing spans), and the decoders' errors.
void gf_readDbase();

// Tested in the order Large, Heavy, Buzjets, Rotorcraft, HighPerf; Light when in none.
ozk::AircraftCategory gf_sizeCategory(std::string_view type);
bool gf_isKnownType(std::string_view type);
bool gf_isIcaoAirline(std::string_view code);
// The type's own half span, else the mean of its category.
double gf_halfSpanNm(std::string_view type);

// The registration itself; for one of 5 or more characters without "-" also XX-YYY and X-YYYY.
std::optional<ozk::DbaseRecord> gf_lookupRegistration(const std::string &registration);
bool gf_hasRegistration(const std::string &registration);
// Fields of the record gf_lookupRegistration finds; empty when none.
std::string gf_regAirline(const std::string &registration);
std::string gf_regType(const std::string &registration);
std::string gf_regOperator(const std::string &registration);

// The first name of the first publisher group one of whose names the file name contains, plainly
// (case-sensitive) or as a case-blind regular expression; "unknown" when none.
std::string gf_publisherOf(std::string_view fileName);
// The whole text matches ".*" + pattern + ".*", case-blind, in linear time (RE2). An expression RE2
// refuses logs "EXCEPTION " and gives false.
bool gf_regexContains(std::string_view text, std::string_view pattern);

// The livery index: the installed liveries by airline and type, which owns every title text, and the
// lookup tables the livery matcher reads, built from scannedLiveries at every start of a run.
//
// Every other table, the registration bindings and the aircraft hold read-only views of the index's
// titles. The views are taken only once the index is complete, and the index is not changed until the
// next processing, which first empties every table that holds such views.
#pragma once

#include "run_state/aircraft_categories.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ozk {

struct IndexedLivery {
    std::string title; // own copy of the livery's title
    bool cargo = false;
};

using TitleList = std::vector<std::string_view>;
// Type code -> titles of that type.
using TypeTitles = std::unordered_map<std::string, TitleList>;
// Airline code -> its types and their titles.
using AirlineTitles = std::unordered_map<std::string, TypeTitles>;

} // namespace ozk

// Airline code -> type code -> liveries, in the order of the livery list. Generic liveries are filed
// under "ZZZ".
extern std::unordered_map<std::string, std::unordered_map<std::string, std::vector<ozk::IndexedLivery>>> liveryIndex;
// [0] passenger, [1] cargo; only non-empty lists, only airlines with at least one list.
extern std::array<ozk::AirlineTitles, 2> airlineLiveries;
// [0] passenger, [1] cargo; type code -> titles of all airlines.
extern std::array<ozk::TypeTitles, 2> typeLiveries;
// Distinct types with at least one livery, ascending: the fallback of the similar types.
extern std::vector<std::string> installedLightTypes;
extern std::vector<std::string> installedBuzjetTypes;
extern std::vector<std::string> installedRotorcraftTypes;
// The installed list of Light, Buzjets or Rotorcraft; null for the other categories.
std::vector<std::string> *gf_installedTypes(ozk::AircraftCategory category);

// Builds every table from scannedLiveries (which it reads and does not change, apart from the atc ids
// that lose an in-line registration clash): the index, the passenger and cargo tables, the
// registration bindings, the type tables, the similar types and the category checks, which switch
// off LIGHT_AIRCRAFT, HIGH_PERF_AIRCRAFT and HELICOPTERS when none of their liveries is installed.
// Also empties liveryCache, whose views point into the previous index.
void lf_processScannedLiveries();

// The index's own copy of a title equal to the text; empty when no livery has it.
std::string_view lf_findIndexedTitle(std::string_view title);
bool lf_airlineHasType(const std::string &airline, const std::string &type);
// The passenger or the cargo table of typeLiveries has the type.
bool lf_typeHasLiveries(const std::string &type);
// The first three characters of every airline key of the index (the whole key when shorter).
std::vector<std::string> lf_indexAirlineCodes();

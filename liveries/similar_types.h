// Similar types: which other members of a type's similar type group have installed liveries, overall
// and per airline. Built with the livery index; asked by the livery matcher on the main loop thread.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// Type -> the other members of its group with at least one livery, in group order.
extern std::unordered_map<std::string, std::vector<std::string>> installedSimilarTypes;
// Airline -> (type the airline has no livery of -> its similar types the airline has liveries of).
extern std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> airlineSimilarTypes;
extern const std::vector<std::string> emptyTypeList;
// The one type of the latest fallback answer of gf_similarTypes.
extern std::vector<std::string> fallbackTypeList;

// Both tables anew from similarTypeGroups and the livery tables; logs "{} similar model definitions".
void gf_buildSimilarTypeTables();

// The answers refer to stored lists: a table entry (shuffled in place), fallbackTypeList or
// emptyTypeList. Read the answer at once: a later call may change the list it refers to.
//
// The type's entry; without one, for a Light, Buzjets or Rotorcraft type, one installed type of that
// category drawn at random.
const std::vector<std::string> &gf_similarTypes(const std::string &type);
// The airline's entry for the type; empty when none.
const std::vector<std::string> &gf_similarTypesOfAirline(const std::string &airline, const std::string &type);

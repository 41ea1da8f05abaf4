// The code fixes (input\fixes.xml): replacements for aircraft type texts that are no known type, and the
// parking codes that stand for private or government aircraft. Read once, right after the data base,
// whose types and airline codes they are checked against; afterwards read without locks.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

// Wrong type text -> known type.
extern std::unordered_map<std::string, std::string> modelFixes;
extern std::set<std::string> pvtCodes;
// Government codes are filed as private too.
extern std::set<std::string> govCodes;

// Reads fixesXmlPath into the tables, which start empty. Throws user error 3 when the file cannot be
// loaded; a missing section leaves its table empty.
void gf_readFixes();

// The known type that replaces a type text which is no known type; none when no fix applies.
std::optional<std::string> gf_modelFix(std::string_view type);
// "PVT" for a private or government parking code; none for any other code.
std::optional<std::string> gf_parkingCodeFix(std::string_view code);

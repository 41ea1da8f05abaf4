/*
 * Fills three tables from one XML file and answers lookups in them. gf_readFixes empties the
 * tables, loads the file and hands one section to each reader; a bad or repeated entry costs a log
 * line and is skipped while the rest is still read. The two lookup functions only read the tables,
 * so they find nothing until gf_readFixes has run.
 */
#include "liveries/fixes.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/xml.h"
#include "liveries/dbase.h"

#include <fmt/format.h>
#include <pugixml.hpp>

std::unordered_map<std::string, std::string> modelFixes;
std::set<std::string> pvtCodes;
std::set<std::string> govCodes;

namespace {

void lf_readModelFixes(pugi::xml_node section) {
    for (const auto fix : section.children("fix")) {
        const std::string wrong = gf_getAttrString(fix, "wrong");
        const std::string correct = gf_getAttrString(fix, "correct");
        if (correct.empty() || !knownTypes.contains(correct)) {
            gf_logMarked(fmt::format("wrong fix {}->{}, the latter is not a valid model", wrong, correct));
        } else if (!modelFixes.try_emplace(wrong, correct).second) {
            gf_logMarked(fmt::format("wrong part of fix: {}, already exists, skipped", wrong));
        }
    }
}

// kind is "PVT" or "GOV".
void lf_readPrivateCodes(pugi::xml_node section, std::string_view kind, std::set<std::string> &codes) {
    for (const auto fix : section.children("fix")) {
        const std::string code = gf_getAttrString(fix, "wrong");
        // A real airline's code must stay out of the set, or gf_parkingCodeFix would turn that
        // airline's aircraft into "PVT".
        if (!code.empty() && icaoAirlines.contains(code)) {
            gf_logMarked(fmt::format("{} fix {} is an ICAO airline code? ", kind, code));
        } else if (!codes.insert(code).second) {
            gf_logMarked(fmt::format("wrong: {}, already exists, skipped", code));
        }
    }
}

} // namespace

void gf_readFixes() {
    // Emptied before the load, so a file that fails to load leaves no entries of an earlier
    // reading behind.
    modelFixes.clear();
    pvtCodes.clear();
    govCodes.clear();
    const std::string path = fixesXmlPath.string();
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        throw ozk::UserErrorException(3, path + " (or sections of it) not found?");
    }
    lf_readModelFixes(doc.child("fixes"));
    lf_readPrivateCodes(doc.child("PVT_fixes"), "PVT", pvtCodes);
    lf_readPrivateCodes(doc.child("GOV_fixes"), "GOV", govCodes);
    gf_logText(fmt::format("\"{}\" read", path));
}

std::optional<std::string> gf_modelFix(std::string_view type) {
    // Tested first, so a fix whose wrong text is itself a known type never takes effect.
    if (gf_isKnownType(type)) {
        return std::nullopt;
    }
    if (const auto it = modelFixes.find(std::string(type)); it != modelFixes.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> gf_parkingCodeFix(std::string_view code) {
    const std::string key(code);
    if (pvtCodes.contains(key) || govCodes.contains(key)) {
        return "PVT";
    }
    return std::nullopt;
}

#include "airports/park_data.h"
#include "airports/park_state.h"
#include "airports/parking_lookup.h"
#include "airports/stands_lock.h"
#include "core/file_write.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/lateral_range.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/xml.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double metresToNm = 0.0005399568034557236;
constexpr double degToRad = 0.017453292519943295;
constexpr std::int32_t defaultParkingPercentage = 30;

void lf_logSetting(std::string_view key, bool value) {
    gf_logIndented(fmt::format("{:24}: {}", key, value));
}
void lf_logSetting(std::string_view key, std::int32_t value) {
    gf_logIndented(fmt::format("{:24}: {}", key, value));
}

// A yes/no setting with its check box, when the file holds it.
void lf_applyBox(const pugi::xml_document &doc, ozk::BoolBoxParam &param) {
    if (const std::optional<bool> value = lf_apfBoolParameter(doc, param.key)) {
        param.setChecked(*value);
        lf_logSetting(param.key, *value);
    }
}

void lf_applyMaxLive(const pugi::xml_document &doc) {
    if (const std::optional<std::int32_t> value = lf_apfIntParameter(doc, MAX_LIVE.key)) {
        MAX_LIVE.setClamped(*value);
        lf_logSetting(MAX_LIVE.key, *value);
        MAX_LIVE.showValue();
        if (MAX_LIVE.get() == MAX_LIVE.defaultValue) gf_clearEdit(MAX_LIVE.controlId);
    } else {
        MAX_LIVE.set(MAX_LIVE.defaultValue);
        gf_clearEdit(MAX_LIVE.controlId);
    }
}

void lf_applyRange(const pugi::xml_document &doc) {
    if (const std::optional<std::int32_t> value = lf_apfIntParameter(doc, LATERAL_RANGE.key)) {
        gf_setLateralRange(*value);
        lf_logSetting(LATERAL_RANGE.key, *value);
        LATERAL_RANGE.showValue();
        LATERAL_RANGE.enable(true);
    }
    if (const std::optional<bool> automatic = lf_apfBoolParameter(doc, AUTO_RANGE.key)) {
        AUTO_RANGE.setChecked(*automatic);
        lf_logSetting(AUTO_RANGE.key, *automatic);
        LATERAL_RANGE.enable(false);
        if (!*automatic) {
            LATERAL_RANGE.enable(true);
            LATERAL_RANGE.set(savedLateralRange);
            gf_setLateralRange(savedLateralRange);
            gf_clearMessage();
        } else {
            savedLateralRange = LATERAL_RANGE.get();
            apfAutoRange = true;
            LATERAL_RANGE.enable(false);
        }
        LATERAL_RANGE.showValue();
    }
}

// parking_percentage from the file (30 when missing), within its limits, unless the custom setting
// overrules it.
void lf_applyParkingPercentage(const pugi::xml_document &doc) {
    if (const std::optional<std::int32_t> value = lf_apfIntParameter(doc, parking_percentage.key)) {
        parking_percentage.setClamped(*value);
        lf_logSetting(parking_percentage.key, *value);
    } else {
        parking_percentage.set(defaultParkingPercentage);
    }
    if (CUSTOM_PARKING_PERCENTAGE.get() >= 0) {
        parking_percentage.set(CUSTOM_PARKING_PERCENTAGE.get());
        gf_showMessage(fmt::format("parking percentage overruled by {}", CUSTOM_PARKING_PERCENTAGE.key), true);
    }
    parking_percentage.showValue();
}

void lf_applyMaxFit(const pugi::xml_document &doc) {
    std::optional<std::int32_t> value = lf_apfIntParameter(doc, MAX_FIT.key);
    if (!value) value = lf_apfIntParameter(doc, "MAX_FIT_WEEK");
    if (value) lf_setMaxFit(*value);
}

void lf_applyLearnedSettings(const pugi::xml_document &doc) {
    lf_applyBox(doc, LEARN_SOFT);
    lf_applyMaxLive(doc);
    lf_applyRange(doc);
    lf_applyBox(doc, PARK_FAKE);
    lf_applyBox(doc, WEEK);
    lf_applyBox(doc, PARK_SOFT);
    lf_applyParkingPercentage(doc);
    lf_applyBox(doc, INITIAL_LOAD_ONLY);
    lf_applyMaxFit(doc);
    lf_applyBox(doc, RT_PARKTRAFFIC_ONLY);
}

// Why a learned file was not read whole: "{path} {what}: {why}".
struct NotReadWhole {
    std::string what;
    std::string why;
};

// The learned file's bytes as a whole copy beside it, for a file that was not read whole: the next save
// writes only what was read of it. The copy is "{ICAO}0.xml", or the next free name when an earlier copy
// is there. Logs "{path} {what}, saved as *.0.xml: {why}" (with the later copy's name in place of *.0.xml);
// false, shown and logged, when no whole copy could be made.
bool lf_keepBrokenCopy(const fs::path &path, const NotReadWhole &unread) {
    const fs::path copy = gf_freeNameBeside(path, "0");
    std::error_code ec;
    if (!copy.empty() && gf_replaceFile(path, copy, ec)) {
        gf_logText(fmt::format("{} {}, saved as {}: {}", path.string(), unread.what,
                               copy == gf_nameBeside(path, "0", 1) ? "*.0.xml" : copy.filename().string(), unread.why));
        return true;
    }
    gf_showMessage(fmt::format("{} {} ({}), and no whole copy of it could be made ({}): it is not saved over",
                               path.string(), unread.what, unread.why, ec ? ec.message() : "no free name"),
                   true);
    return false;
}

std::string lf_elementText(pugi::xml_node node) {
    std::ostringstream text;
    node.print(text, "", pugi::format_raw);
    return text.str();
}

// Keeps an element the merge does not take as it was read, for the save to write back; one that is kept
// already (the same learning read from two files) is kept once.
void lf_passOver(pugi::xml_node parkpos) {
    const std::string text = lf_elementText(parkpos);
    for (const pugi::xml_node kept : apfPassedOver.children())
        if (lf_elementText(kept) == text) return;
    apfPassedOver.append_copy(parkpos);
}

// A manual stand of the learned file, with all its entries. One without a position or radius is passed
// over, as the file's form has it; true when one is refused for a value that no stand may have.
bool lf_addManualStand(pugi::xml_node parkpos, const std::string &id, const fs::path &path,
                       std::vector<Stand> &standsOut) {
    const double lat = gf_getAttrDouble(parkpos, "latitude");
    const double lon = gf_getAttrDouble(parkpos, "longitude");
    const double radius = gf_getAttrDouble(parkpos, "radius");
    const double headingDeg = gf_getAttrDouble(parkpos, "heading");
    // The position as the save will write it: -0.0000004 comes back as the null position.
    if (!gf_isNotNullIsland(gf_positionAsWritten({lat, lon})) || radius == 0) {
        gf_logMarked(fmt::format("manually created standid {} misses correct attributes in {}", id, path.string()));
        lf_passOver(parkpos);
        return false;
    }
    if (const char *bad = gf_invalidStandValue(lat, lon, headingDeg, radius)) {
        gf_logSkippedStand(parkpos, path, bad);
        return true;
    }
    std::vector<StandOption> entries;
    std::int32_t next = 1;
    for (const pugi::xml_node opt : parkpos.children("opt")) {
        StandOption entry = lf_readOpt(opt);
        entry.learned = true;
        entry.id = next++;
        entries.push_back(std::move(entry));
    }
    const bool heli = gf_getAttrBool(parkpos, "heli");
    const bool ramp = gf_getAttrBool(parkpos, "ramp");
    const bool cargo = gf_getAttrBool(parkpos, "cargo");
    std::lock_guard lock(standsMutex);
    standsOut.emplace_back(id, std::move(entries), StandPosition{lat, lon, headingDeg * degToRad}, radius, cargo, ramp,
                           heli);
    standsOut.back().manual = true;
    return false;
}

// A radius change whose radius no stand may have (a missing one included): the stand keeps its own.
bool lf_refusedRadiusChange(pugi::xml_node parkpos) {
    return gf_getAttrBool(parkpos, "radius_change") && gf_invalidRadius(gf_getAttrDouble(parkpos, "radius"));
}

// Steps 1 to 7 of the learned file's read; what kept it from being read whole, if anything did.
std::optional<NotReadWhole> lf_readLearnedFile(const fs::path &path, std::string &airportName,
                                               std::vector<Stand> &standsOut, bool &handmade) {
    pugi::xml_document doc;
    if (const pugi::xml_parse_result result = doc.load_file(path.c_str()); !result)
        return NotReadWhole{"found, but could not be loaded", result.description()};
    gf_logText(fmt::format("Read from learned airport file: \"{}\"", path.string()));
    if (!gf_readMetaInfo(doc)) return NotReadWhole{"not read whole", "meta data incorrect"};
    const std::string learnedName = lf_apfStringParameter(doc, "airport_name").value_or("");
    if (learnedName != airportName)
        gf_showMessage(fmt::format("Warning: learned file airport name: \"{}\" differs from archived file airport "
                                   "name: \"{}\"",
                                   learnedName, airportName),
                       true);
    lf_applyLearnedSettings(doc);
    std::size_t refused = 0;
    if (const std::optional<std::string> value = lf_apfStringParameter(doc, "handmade")) {
        handmade = true;
        {
            std::lock_guard lock(standsMutex);
            standsOut.clear();
            lf_readParkPositions(doc, path);
            const auto elements = doc.child("parkpositions").children("parkpos");
            refused = static_cast<std::size_t>(std::distance(elements.begin(), elements.end())) - standsOut.size();
        }
        gf_logIndented(fmt::format("{:24}: {}", "handmade", *value));
    } else {
        handmade = false;
        refused = gf_mergeParkPositions(doc, path, standsOut, false);
    }
    // The next save would not write the refused stands as the file has them.
    if (refused > 0)
        return NotReadWhole{"not read whole", fmt::format("{} stand{} refused", refused, refused == 1 ? "" : "s")};
    return std::nullopt;
}

} // namespace

bool lf_readLearned(const fs::path &path, std::string &airportName, std::vector<Stand> &standsOut, bool &handmade) {
    std::optional<NotReadWhole> unread;
    try {
        unread = lf_readLearnedFile(path, airportName, standsOut, handmade);
    } catch (const std::exception &e) {
        gf_logText(fmt::format("exception in lf_readLearned: {}", e.what()));
        unread = NotReadWhole{"not read whole", e.what()};
    }
    return !unread || lf_keepBrokenCopy(path, *unread);
}

std::size_t gf_mergeParkPositions(const pugi::xml_document &doc, const fs::path &path, std::vector<Stand> &standsOut,
                                  bool savedBeside) {
    std::size_t refused = 0;
    for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos")) {
        const std::string id = parkpos.attribute("id").value();
        const bool manual = gf_getAttrBool(parkpos, "manual");
        const auto named =
            std::find_if(standsOut.begin(), standsOut.end(), [&](const Stand &stand) { return stand.parkposId == id; });
        if (!manual) {
            if (lf_refusedRadiusChange(parkpos)) {
                gf_logMarked(fmt::format("radius change of stand {} in {} skipped: radius \"{}\" is not valid", id,
                                         path.string(), parkpos.attribute("radius").value()));
                ++refused;
            }
            if (named != standsOut.end()) {
                lf_mergeLearnedStand(parkpos, id, *named);
            } else {
                gf_logText(fmt::format("learned stand {} in {} not found?", id, path.string()));
                lf_passOver(parkpos);
            }
        } else if (named != standsOut.end() && savedBeside && named->manual) {
            // The same manual stand, saved by another visit.
            lf_mergeLearnedStand(parkpos, id, *named);
        } else if (named != standsOut.end()) {
            gf_logMarked(fmt::format("manually created standid {} already exists in {}", id, path.string()));
            lf_passOver(parkpos);
        } else if (lf_addManualStand(parkpos, id, path, standsOut)) {
            ++refused;
        }
    }
    return refused;
}

bool lf_mergeLearnedStand(pugi::xml_node parkpos, const std::string &id, Stand &stand) {
    if (stand.parkposId != id) return false;
    if (gf_getAttrBool(parkpos, "radius_change") && !lf_refusedRadiusChange(parkpos)) {
        stand.radius = gf_getAttrDouble(parkpos, "radius") * metresToNm;
        stand.radiusChange = true;
    }
    if (gf_getAttrBool(parkpos, "cargo_change")) {
        stand.cargo = gf_getAttrBool(parkpos, "cargo");
        stand.cargoChange = true;
    }
    std::int32_t next = stand.options.empty() ? 1 : stand.options.back().id + 1;
    // One allocation for the new entries rather than a doubling of the parking file's exact-size list.
    const auto children = parkpos.children("opt");
    stand.options.reserve(stand.options.size() +
                          static_cast<std::size_t>(std::distance(children.begin(), children.end())));
    for (const pugi::xml_node opt : children) {
        StandOption entry = lf_readOpt(opt);
        entry.learned = true;
        // An equal learned entry takes the half-hours it lacks: dropping them would lose what the later
        // one learned beyond the earlier (a learning that began a second entry beside the first, a file
        // saved beside this one). An equal entry of the parking file takes nothing: the save leaves it out,
        // so the learned entry stays one of its own.
        if (const auto equal = lf_findEqualOption(stand.options, entry); equal != stand.options.end()) {
            equal->halfHours |= entry.halfHours;
            continue;
        }
        entry.id = next++;
        stand.options.push_back(std::move(entry));
    }
    return true;
}

std::vector<StandOption>::iterator lf_findEqualOption(std::vector<StandOption> &options, const StandOption &entry) {
    return std::find_if(options.begin(), options.end(), [&](const StandOption &e) {
        return e.learned && e.weekday == entry.weekday && e.soft == entry.soft &&
               e.registration == entry.registration && e.airline == entry.airline && e.type == entry.type &&
               (e.halfHours & entry.halfHours) != 0;
    });
}

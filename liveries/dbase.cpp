/*
 * Loads the aircraft and airline data base from xml into global tables and answers questions from
 * them. gf_readDbase empties the tables, parses the document and then has the registration records
 * and the other sections worked on side by side. Within the sections order counts: the known types
 * must stand before the wing spans are checked against them, and the category sets and spans
 * before the means are computed. The lookups take no lock, so they must not run while gf_readDbase
 * is filling the tables.
 */
#include "liveries/dbase.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/regex.h"
#include "core/scrambler.h"
#include "core/xml.h"
#include "liveries/dbase_records.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <iterator>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

// Must be filled before aircraft.cfg files are scanned: lf_atcModelOfFile tests the atc_model
// value against it, and with an empty set no value would count as known.
std::set<std::string> knownTypes;
std::set<std::string> largeTypes;
std::set<std::string> heavyTypes;
std::set<std::string> buzjetTypes;
std::set<std::string> rotorcraftTypes;
std::set<std::string> highPerformanceTypes;
std::set<std::string> icaoAirlines;
std::vector<std::vector<std::string>> similarTypeGroups;
std::vector<std::vector<std::string>> publisherGroups;
// Its ascending order is used by lf_computeMeans, which walks it in step with the sorted category
// sets; an unordered map would break that walk.
std::map<std::string, double> halfSpanByType;
double maxHalfSpanNm = 0;
// Indexed by the numeric value of AircraftCategory: five categories have a set of their own and
// Light takes the rest.
std::array<double, 6> meanHalfSpanByCategory{};
std::unordered_map<std::string, ozk::DbaseRecord> dbaseRecords;

namespace {

// The expressions of publisherGroups, compiled once with the groups.
std::vector<std::vector<ozk::Regex>> publisherPatterns;

// ".*" + pattern + ".*", case-blind: the pattern's own characters keep their meaning as syntax.
ozk::Regex lf_buildContainsPattern(std::string_view pattern) {
    return ozk::Regex(".*" + std::string(pattern) + ".*", true);
}

bool lf_matchesPattern(std::string_view text, const ozk::Regex &pattern) {
    // A refused expression counts as no match. The log line comes with each attempt to match, not
    // when the expression is built.
    if (pattern.ok()) return pattern.fullMatch(text);
    gf_logText("EXCEPTION ");
    return false;
}

// The publisher groups and their patterns have to be emptied together, because gf_publisherOf uses
// the same two indexes for both. The sets must be empty too, or codes from an earlier load would
// hide an empty section from the check in lf_readCodeSet.
void lf_clearTables() {
    for (auto *set : {&knownTypes, &largeTypes, &heavyTypes, &buzjetTypes, &rotorcraftTypes, &highPerformanceTypes,
                      &icaoAirlines}) {
        set->clear();
    }
    similarTypeGroups.clear();
    publisherGroups.clear();
    publisherPatterns.clear();
    halfSpanByType.clear();
    maxHalfSpanNm = 0;
    meanHalfSpanByCategory.fill(0);
    dbaseRecords.clear();
}

using Decoder = std::string (*)(std::string_view);

// Every item of every list of the section through the decoder into the set; an empty set is error 61.
// The codes are sorted first, so that the set is built from the back without a search for each code.
void lf_readCodeSet(const pugi::xml_document &doc, const char *section, const char *element, const char *attribute,
                    Decoder decode, std::set<std::string> &set) {
    std::vector<std::string> codes;
    for (const auto node : doc.child(section).children(element)) {
        // Several elements add up: one with two items and another with one item give three codes
        // before duplicates are dropped.
        for (const auto &item : gf_splitAtCommas(gf_getAttrString(node, attribute))) {
            codes.push_back(decode(item));
        }
    }
    std::sort(codes.begin(), codes.end());
    // unique moves the distinct codes to the front and returns their end, so repeated codes are
    // left out. The strings are moved, since codes is not used afterwards.
    set.insert(std::make_move_iterator(codes.begin()),
               std::make_move_iterator(std::unique(codes.begin(), codes.end())));
    // Reached both when the section is missing and when its lists hold nothing, as a missing xml
    // node simply has no children.
    if (set.empty()) {
        throw ozk::UserErrorException(
            61, fmt::format("In an xml file section {} {} {} is empty ", section, element, attribute));
    }
}

// Unlike the code sets, this section may be absent: the table then stays empty and no error is
// thrown.
void lf_readSimilarTypes(const pugi::xml_document &doc) {
    similarTypeGroups.reserve(64);
    for (const auto node : doc.child("similar_types").children("similar")) {
        std::vector<std::string> group;
        for (const auto &item : gf_splitAtCommas(gf_getAttrString(node, "types"))) {
            group.push_back(gf_decryptType(item));
        }
        std::sort(group.begin(), group.end());
        similarTypeGroups.push_back(std::move(group));
    }
    similarTypeGroups.shrink_to_fit();
}

void lf_readPublishers(const pugi::xml_document &doc, const std::string &path) {
    try {
        // The set drops repeated groups and sorts the rest by their text. gf_publisherOf returns
        // the first group that matches, so this order, not the order in the xml, decides between
        // two matching groups.
        std::set<std::string> texts;
        for (const auto node : doc.child("publishers").children("pub")) {
            texts.insert(gf_getAttrString(node, "names"));
        }
        publisherGroups.reserve(640);
        for (const auto &text : texts) {
            publisherGroups.push_back(gf_splitAtCommas(text));
            // One row for the group and one pattern for each name, in the same order, so that
            // publisherPatterns[g][n] belongs to publisherGroups[g][n].
            auto &patterns = publisherPatterns.emplace_back();
            for (const auto &name : publisherGroups.back()) {
                patterns.push_back(lf_buildContainsPattern(name));
            }
        }
        publisherGroups.shrink_to_fit();
    } catch (const std::exception &e) {
        throw ozk::SysErrorException(299,
                                     fmt::format("exception {} in reading publishers from \"{}\"", e.what(), path));
    }
}

void lf_readWingspans(const pugi::xml_document &doc, const std::string &path) {
    try {
        for (const auto node : doc.child("wingspans").children("wingspan")) {
            const std::string type = gf_decryptType(gf_getAttrString(node, "type"));
            // Relies on knownTypes being complete. Without it the spans would be skipped one by
            // one, with a log line for each.
            if (!gf_isKnownType(type)) {
                gf_logMarked(fmt::format("wingspan model {} is no valid model, skipped", type));
                continue;
            }
            const double meters = gf_getAttrDouble(node, "meters");
            // NaN, infinite or negative spans would spread into the category means.
            if (!std::isfinite(meters) || meters <= 0) {
                gf_logMarked(fmt::format("wingspan {} of model {} is no positive number, skipped",
                                         gf_getAttrString(node, "meters"), type));
                continue;
            }
            // Half of the span, from metres to nautical miles of 1852 m: 37.04 m gives 18.52 /
            // 1852 = 0.01.
            const double halfSpan = meters * 0.5 / 1852;
            // emplace leaves an existing entry alone, so the first span given for a type is the
            // one stored.
            halfSpanByType.emplace(type, halfSpan);
            maxHalfSpanNm = std::max(maxHalfSpanNm, halfSpan);
        }
    } catch (const std::exception &e) {
        throw ozk::SysErrorException(288, fmt::format("exception {} in reading wingspans from \"{}\"", e.what(), path));
    }
}

// The category sets in the order gf_sizeCategory tests them: the first that holds a type gives its
// category.
constexpr std::array<std::pair<std::set<std::string> *, ozk::AircraftCategory>, 5> categorySets{{
    {&largeTypes, ozk::AircraftCategory::Large},
    {&heavyTypes, ozk::AircraftCategory::Heavy},
    {&buzjetTypes, ozk::AircraftCategory::Buzjets},
    {&rotorcraftTypes, ozk::AircraftCategory::Rotorcraft},
    {&highPerformanceTypes, ozk::AircraftCategory::HighPerf},
}};

// The mean half span of each category; a category without spans of its own takes the mean over all
// spans, so that no type ever gets a radius that is not a number. The category sets are walked beside
// the sorted spans instead of searched for each type.
void lf_computeMeans() {
    // Without spans there is nothing to divide by; the means keep the zeros that lf_clearTables
    // put there.
    if (halfSpanByType.empty()) {
        return;
    }
    // One cursor for each category set. Types come in ascending order and the sets are sorted the
    // same way, so a cursor moves forward only and the walk passes through each set at most once.
    std::array<std::set<std::string>::const_iterator, categorySets.size()> next;
    for (std::size_t k = 0; k < categorySets.size(); ++k) {
        next[k] = categorySets[k].first->begin();
    }
    std::array<double, 6> sums{};
    std::array<int, 6> counts{};
    double total = 0;
    for (const auto &[type, halfSpan] : halfSpanByType) {
        auto category = ozk::AircraftCategory::Light;
        for (std::size_t k = 0; k < categorySets.size(); ++k) {
            const std::set<std::string> &set = *categorySets[k].first;
            while (next[k] != set.end() && *next[k] < type) {
                ++next[k];
            }
            // Light doubles as the mark for "not found yet", so the first set that holds the type
            // wins. A type in both largeTypes and heavyTypes counts as Large, as it does in
            // gf_sizeCategory.
            if (category == ozk::AircraftCategory::Light && next[k] != set.end() && *next[k] == type) {
                category = categorySets[k].second;
            }
        }
        const auto c = static_cast<std::size_t>(category);
        sums[c] += halfSpan;
        ++counts[c];
        total += halfSpan;
    }
    // The mean over types, not over categories: half spans 0.01 and 0.02 in one category and 0.03
    // in another give 0.06 / 3 = 0.02.
    const double overall = total / static_cast<double>(halfSpanByType.size());
    for (std::size_t c = 0; c < sums.size(); ++c) {
        meanHalfSpanByCategory[c] = counts[c] > 0 ? sums[c] / counts[c] : overall;
    }
}

// Sections 1 to 12 and the category means.
void lf_readSections(const pugi::xml_document &doc, const std::string &path) {
    // Comes before lf_readWingspans, which skips types not in this set. lf_computeMeans stands
    // last because it needs the category sets and the spans.
    lf_readCodeSet(doc, "aircrafts", "aircraft", "types", gf_decryptType, knownTypes);
    lf_readCodeSet(doc, "high_performance", "hpf", "types", gf_decryptType, highPerformanceTypes);
    lf_readCodeSet(doc, "heavy", "hvy", "types", gf_decryptType, heavyTypes);
    lf_readCodeSet(doc, "large", "lar", "types", gf_decryptType, largeTypes);
    lf_readCodeSet(doc, "buzjet", "bzj", "types", gf_decryptType, buzjetTypes);
    lf_readCodeSet(doc, "rotorcraft", "rot", "types", gf_decryptType, rotorcraftTypes);
    // Local to this function: the section is still decoded and checked, so an empty one stops the
    // load with error 61.
    std::set<std::string> cargoTypes;
    lf_readCodeSet(doc, "cargo_types", "cargo_type", "types", gf_decryptType, cargoTypes);
    lf_readSimilarTypes(doc);
    lf_readCodeSet(doc, "ICAO_airlines", "ICAO", "codes", gf_decryptAirline, icaoAirlines);
    std::set<std::string> cargoOperators;
    lf_readCodeSet(doc, "cargo_operators", "ICAO", "codes", gf_decryptAirline, cargoOperators);
    lf_readPublishers(doc, path);
    lf_readWingspans(doc, path);
    lf_computeMeans();
}

// The exact text is tried first. The pointer leads into dbaseRecords and holds until the table is
// cleared, so it should not be kept across a reload.
const ozk::DbaseRecord *lf_findRegistration(const std::string &registration) {
    if (registration.empty()) {
        return nullptr;
    }
    if (const auto it = dbaseRecords.find(registration); it != dbaseRecords.end()) {
        return &it->second;
    }
    // A text that already has a dash, or is shorter than 5 characters, gets no second try.
    if (registration.size() < 5 || registration.find('-') != std::string::npos) {
        return nullptr;
    }
    // "ABCDE" is tried as "AB-CDE" and then as "A-BCDE"; when both exist the two-character prefix
    // wins.
    for (const std::size_t prefix : {2u, 1u}) {
        const std::string dashed = registration.substr(0, prefix) + "-" + registration.substr(prefix);
        if (const auto it = dbaseRecords.find(dashed); it != dbaseRecords.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

} // namespace

void gf_readDbase() {
    // Comes before the file is opened, so a load that fails leaves no codes of an earlier one
    // behind.
    lf_clearTables();
    const std::string path = dbaseXmlPath.string();
    pugi::xml_document doc;
    if (const auto result = doc.load_file(path.c_str()); !result) {
        throw ozk::UserErrorException(60, fmt::format("\"{}\" not read because of {}", path, result.description()));
    }
    ozk::DbaseRecordReader records(doc, path);
    // The other sections on a thread of their own while the worker helps decode the records, which go in
    // once the sections are read and the document is freed; without a thread the sections are read when the
    // records wait for them.
    const auto readSections = [&doc, &path] { lf_readSections(doc, path); };
    // Declared after doc and path, which the task uses by reference. If an exception leaves this
    // function, the future is destroyed first, and one from a launched thread waits there for its
    // end, so the thread does not lose the document it reads.
    std::future<void> sections;
    try {
        sections = std::async(std::launch::async, readSections);
    } catch (const std::system_error &) {
        sections = std::async(std::launch::deferred, readSections);
    }
    records.putRecords(sections);
    gf_logText(fmt::format("{} dbase records from \"{}\" read", dbaseRecords.size(), path));
}

ozk::AircraftCategory gf_sizeCategory(std::string_view type) {
    // The sets hold std::string and compare without mixed types, so one copy is made here for up
    // to five searches.
    const std::string key(type);
    for (const auto &[set, category] : categorySets) {
        if (set->contains(key)) {
            return category;
        }
    }
    return ozk::AircraftCategory::Light;
}

bool gf_isKnownType(std::string_view type) {
    return !type.empty() && knownTypes.contains(std::string(type));
}

bool gf_isIcaoAirline(std::string_view code) {
    return !code.empty() && icaoAirlines.contains(std::string(code));
}

double gf_halfSpanNm(std::string_view type) {
    if (const auto it = halfSpanByType.find(std::string(type)); it != halfSpanByType.end()) {
        return it->second;
    }
    // A type in none of the category sets, even an unknown or empty one, gets the mean for Light.
    return meanHalfSpanByCategory[static_cast<std::size_t>(gf_sizeCategory(type))];
}

// Returns a copy, so the caller's record does not depend on the table's lifetime.
std::optional<ozk::DbaseRecord> gf_lookupRegistration(const std::string &registration) {
    if (const auto *record = lf_findRegistration(registration)) {
        return *record;
    }
    return std::nullopt;
}

bool gf_hasRegistration(const std::string &registration) {
    return lf_findRegistration(registration) != nullptr;
}

std::string gf_regAirline(const std::string &registration) {
    const auto *record = lf_findRegistration(registration);
    // An empty result can mean no record or a record with an empty airline; gf_hasRegistration
    // tells the two apart.
    return record ? record->airline : std::string{};
}

std::string gf_regType(const std::string &registration) {
    const auto *record = lf_findRegistration(registration);
    return record ? record->type : std::string{};
}

std::string gf_regOperator(const std::string &registration) {
    const auto *record = lf_findRegistration(registration);
    return record ? record->operatorAirline : std::string{};
}

std::string gf_publisherOf(std::string_view fileName) {
    for (std::size_t g = 0; g < publisherGroups.size(); ++g) {
        const auto &names = publisherGroups[g];
        for (std::size_t n = 0; n < names.size(); ++n) {
            // The plain search comes first and saves the expression when it succeeds. It also
            // finds names that are no valid expression: "a(b" is found literally, although its
            // pattern would be refused.
            if (fileName.find(names[n]) != std::string_view::npos ||
                lf_matchesPattern(fileName, publisherPatterns[g][n])) {
                return names.front();
            }
        }
    }
    return "unknown";
}

bool gf_regexContains(std::string_view text, std::string_view pattern) {
    // Compiles the expression on each call, unlike gf_publisherOf, which uses those prepared at
    // load time; this counts when it is called in a loop.
    return lf_matchesPattern(text, lf_buildContainsPattern(pattern));
}

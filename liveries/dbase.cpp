#include "liveries/dbase.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/regex.h"
#include "core/scrambler.h"
#include "core/xml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

#include <fmt/format.h>
#include <pugixml.hpp>

std::set<std::string> knownTypes;
std::set<std::string> largeTypes;
std::set<std::string> heavyTypes;
std::set<std::string> buzjetTypes;
std::set<std::string> rotorcraftTypes;
std::set<std::string> highPerformanceTypes;
std::set<std::string> icaoAirlines;
std::vector<std::vector<std::string>> similarTypeGroups;
std::vector<std::vector<std::string>> publisherGroups;
std::map<std::string, double> halfSpanByType;
double maxHalfSpanNm = 0;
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
    if (pattern.ok()) return pattern.fullMatch(text);
    gf_logText("EXCEPTION ");
    return false;
}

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
void lf_readCodeSet(const pugi::xml_document &doc, const char *section, const char *element, const char *attribute,
                    Decoder decode, std::set<std::string> &set) {
    for (const auto node : doc.child(section).children(element)) {
        for (const auto &item : gf_splitAtCommas(gf_getAttrString(node, attribute))) {
            set.insert(decode(item));
        }
    }
    if (set.empty()) {
        throw ozk::UserErrorException(
            61, fmt::format("In an xml file section {} {} {} is empty ", section, element, attribute));
    }
}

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
        std::set<std::string> texts;
        for (const auto node : doc.child("publishers").children("pub")) {
            texts.insert(gf_getAttrString(node, "names"));
        }
        publisherGroups.reserve(640);
        for (const auto &text : texts) {
            publisherGroups.push_back(gf_splitAtCommas(text));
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
            const double halfSpan = meters * 0.5 / 1852;
            halfSpanByType.emplace(type, halfSpan);
            maxHalfSpanNm = std::max(maxHalfSpanNm, halfSpan);
        }
    } catch (const std::exception &e) {
        throw ozk::SysErrorException(288, fmt::format("exception {} in reading wingspans from \"{}\"", e.what(), path));
    }
}

// The mean half span of each category; a category without spans of its own takes the mean over all
// spans, so that no type ever gets a radius that is not a number.
void lf_computeMeans() {
    if (halfSpanByType.empty()) {
        return;
    }
    std::array<double, 6> sums{};
    std::array<int, 6> counts{};
    double total = 0;
    for (const auto &[type, halfSpan] : halfSpanByType) {
        const auto c = static_cast<std::size_t>(gf_sizeCategory(type));
        sums[c] += halfSpan;
        ++counts[c];
        total += halfSpan;
    }
    const double overall = total / static_cast<double>(halfSpanByType.size());
    for (std::size_t c = 0; c < sums.size(); ++c) {
        meanHalfSpanByCategory[c] = counts[c] > 0 ? sums[c] / counts[c] : overall;
    }
}

std::string lf_decodeAirline(std::string_view stored) {
    return stored.empty() ? std::string{} : gf_decryptAirline(stored);
}

// The attributes of a db element that the reader takes, by name: 0 reg, 1 airl, 2 type, 3 opr, 4 cargo;
// 5 for any other name.
std::size_t lf_registrationAttribute(const char *name) {
    const auto is = [name](const char *wanted) { return std::strcmp(name, wanted) == 0; };
    switch (name[0]) {
    case 'r':
        return is("reg") ? 0 : 5;
    case 'a':
        return is("airl") ? 1 : 5;
    case 't':
        return is("type") ? 2 : 5;
    case 'o':
        return is("opr") ? 3 : 5;
    case 'c':
        return is("cargo") ? 4 : 5;
    default:
        return 5;
    }
}

// The texts of the attributes reg, airl, type, opr and cargo of a db element, each from the first
// attribute of its name (empty when missing), in one pass over the attributes instead of a search for
// each name: the section holds a record for every registration.
std::array<std::string_view, 5> lf_registrationTexts(pugi::xml_node node) {
    std::array<const char *, 6> values{};
    for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const char *&value = values[lf_registrationAttribute(attribute.name())];
        if (value == nullptr) value = attribute.value();
    }
    std::array<std::string_view, 5> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (values[k] != nullptr) texts[k] = values[k];
    }
    return texts;
}

using StagedRecord = std::pair<std::string, ozk::DbaseRecord>;

// The places of the staged records in the order in which they go into dbaseRecords: bucket after bucket
// (a stable counting sort), since putting a large file's records in one by one in file order touches the
// table's bucket array at random for every record, the largest cost of the reading. A few records, whose
// sort would cost more than it saves, keep their file order.
std::vector<std::uint32_t> lf_insertionOrder(const std::vector<StagedRecord> &staged) {
    std::vector<std::uint32_t> order(staged.size());
    const std::size_t buckets = dbaseRecords.bucket_count();
    if (staged.size() < buckets / 8) {
        std::iota(order.begin(), order.end(), 0u);
        return order;
    }
    std::vector<std::uint32_t> bucketOf(staged.size());
    std::vector<std::uint32_t> next(buckets + 1, 0);
    for (std::size_t i = 0; i < staged.size(); ++i) {
        bucketOf[i] = static_cast<std::uint32_t>(dbaseRecords.bucket(staged[i].first));
        ++next[bucketOf[i] + 1];
    }
    std::partial_sum(next.begin(), next.end(), next.begin());
    for (std::size_t i = 0; i < staged.size(); ++i) {
        order[next[bucketOf[i]]++] = static_cast<std::uint32_t>(i);
    }
    return order;
}

// The staged records into dbaseRecords, which has room for them all (its bucket count does not change),
// and the list emptied. Equal registrations keep their file order, so the first stays; the repeats are
// logged in file order.
void lf_insertStaged(std::vector<StagedRecord> &staged) {
    const std::vector<std::uint32_t> order = lf_insertionOrder(staged);
    // The records are fetched a few places ahead of the one going in.
    constexpr std::size_t ahead = 8;
    std::vector<std::uint32_t> repeats;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + ahead < order.size()) {
            const char *record = reinterpret_cast<const char *>(&staged[order[k + ahead]]);
            for (std::size_t line = 0; line < sizeof(StagedRecord); line += 64) {
                __builtin_prefetch(record + line);
            }
        }
        auto &[registration, record] = staged[order[k]];
        // A registration already in the table is left as it is.
        if (!dbaseRecords.try_emplace(std::move(registration), std::move(record)).second) {
            repeats.push_back(order[k]);
        }
    }
    std::sort(repeats.begin(), repeats.end());
    for (const std::uint32_t i : repeats) {
        gf_logMarked(fmt::format("regcode {} already exists", staged[i].first));
    }
    staged.clear();
}

// An airline code that is not in its stored form of 6 characters, which its decoder logs or refuses.
bool lf_loggedByDecoder(std::string_view airline) {
    return !airline.empty() && airline.size() != 6;
}

// The records are decoded in file order and staged; the staged ones go into the table before anything
// a decoder logs or throws, so that the log reads as if every record had gone in as it was read.
void lf_readRegistrations(const pugi::xml_document &doc) {
    const auto section = doc.child("dbase");
    const auto count =
        static_cast<std::size_t>(std::distance(section.children("db").begin(), section.children("db").end()));
    dbaseRecords.reserve(count);
    std::vector<StagedRecord> staged;
    staged.reserve(count);
    try {
        for (const auto node : section.children("db")) {
            const auto [reg, airl, type, opr, cargo] = lf_registrationTexts(node);
            if (lf_loggedByDecoder(airl) || lf_loggedByDecoder(opr)) {
                lf_insertStaged(staged);
            }
            std::string registration = gf_decryptRegcode(reg);
            staged.emplace_back(std::move(registration), ozk::DbaseRecord{lf_decodeAirline(airl), gf_decryptType(type),
                                                                          lf_decodeAirline(opr), gf_isYesText(cargo)});
        }
    } catch (...) {
        lf_insertStaged(staged);
        throw;
    }
    lf_insertStaged(staged);
}

const ozk::DbaseRecord *lf_findRegistration(const std::string &registration) {
    if (registration.empty()) {
        return nullptr;
    }
    if (const auto it = dbaseRecords.find(registration); it != dbaseRecords.end()) {
        return &it->second;
    }
    if (registration.size() < 5 || registration.find('-') != std::string::npos) {
        return nullptr;
    }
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
    lf_clearTables();
    const std::string path = dbaseXmlPath.string();
    pugi::xml_document doc;
    if (const auto result = doc.load_file(path.c_str()); !result) {
        throw ozk::UserErrorException(60, fmt::format("\"{}\" not read because of {}", path, result.description()));
    }
    lf_readCodeSet(doc, "aircrafts", "aircraft", "types", gf_decryptType, knownTypes);
    lf_readCodeSet(doc, "high_performance", "hpf", "types", gf_decryptType, highPerformanceTypes);
    lf_readCodeSet(doc, "heavy", "hvy", "types", gf_decryptType, heavyTypes);
    lf_readCodeSet(doc, "large", "lar", "types", gf_decryptType, largeTypes);
    lf_readCodeSet(doc, "buzjet", "bzj", "types", gf_decryptType, buzjetTypes);
    lf_readCodeSet(doc, "rotorcraft", "rot", "types", gf_decryptType, rotorcraftTypes);
    std::set<std::string> cargoTypes;
    lf_readCodeSet(doc, "cargo_types", "cargo_type", "types", gf_decryptType, cargoTypes);
    lf_readSimilarTypes(doc);
    lf_readCodeSet(doc, "ICAO_airlines", "ICAO", "codes", gf_decryptAirline, icaoAirlines);
    std::set<std::string> cargoOperators;
    lf_readCodeSet(doc, "cargo_operators", "ICAO", "codes", gf_decryptAirline, cargoOperators);
    lf_readPublishers(doc, path);
    lf_readWingspans(doc, path);
    lf_computeMeans();
    lf_readRegistrations(doc);
    gf_logText(fmt::format("{} dbase records from \"{}\" read", dbaseRecords.size(), path));
}

ozk::AircraftCategory gf_sizeCategory(std::string_view type) {
    using enum ozk::AircraftCategory;
    const std::string key(type);
    if (largeTypes.contains(key)) {
        return Large;
    }
    if (heavyTypes.contains(key)) {
        return Heavy;
    }
    if (buzjetTypes.contains(key)) {
        return Buzjets;
    }
    if (rotorcraftTypes.contains(key)) {
        return Rotorcraft;
    }
    if (highPerformanceTypes.contains(key)) {
        return HighPerf;
    }
    return Light;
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
    return meanHalfSpanByCategory[static_cast<std::size_t>(gf_sizeCategory(type))];
}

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
            if (fileName.find(names[n]) != std::string_view::npos ||
                lf_matchesPattern(fileName, publisherPatterns[g][n])) {
                return names.front();
            }
        }
    }
    return "unknown";
}

bool gf_regexContains(std::string_view text, std::string_view pattern) {
    return lf_matchesPattern(text, lf_buildContainsPattern(pattern));
}

/*
 * Works out which installed types can stand in for another type, overall and per airline, and
 * hands them out in random order. gf_buildSimilarTypeTables turns the groups into texts, the texts
 * into installedSimilarTypes, and filters that table for each airline. It needs the livery tables
 * filled first, as it asks them which types have liveries. The two lookups shuffle the stored
 * lists without a lock, so they must not run at the same time as each other or a rebuild.
 */
#include "liveries/similar_types.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/random.h"
#include "liveries/dbase.h"
#include "liveries/livery_index.h"

#include <algorithm>

#include <fmt/format.h>

std::unordered_map<std::string, std::vector<std::string>> installedSimilarTypes;
std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> airlineSimilarTypes;
// Namespace-scope const would be local to this file; the extern declaration in the header is what
// makes it shared.
const std::vector<std::string> emptyTypeList;
// Holds the drawn type outside gf_similarTypes, so the returned reference stays valid after the
// call.
std::vector<std::string> fallbackTypeList;

namespace {

// A new random order of a list of two or more types.
const std::vector<std::string> &lf_shuffled(std::vector<std::string> &types) {
    if (types.size() >= 2) {
        gf_shuffle(types);
    }
    return types;
}

// For each member of each group: "member,other1,other2" of the other members that have liveries.
std::vector<std::string> lf_similarTexts() {
    std::vector<std::string> texts;
    for (const auto &group : similarTypeGroups) {
        if (group.size() < 2) {
            continue;
        }
        // The member itself needs no liveries. In a group A, B, C where only A and C have some,
        // the texts are "A,C", "B,A,C" and "C,A".
        for (std::size_t m = 0; m < group.size(); ++m) {
            std::string text = group[m];
            for (std::size_t x = 0; x < group.size(); ++x) {
                if (x != m && lf_typeHasLiveries(group[x])) {
                    text += ',';
                    text += group[x];
                }
            }
            // Without a comma no other member has liveries, and the type gets no entry.
            if (text.find(',') != std::string::npos) {
                texts.push_back(std::move(text));
            }
        }
    }
    // Sorting brings duplicates together for unique, and also settles which text wins for a type
    // that is in several groups.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

} // namespace

void gf_buildSimilarTypeTables() {
    installedSimilarTypes.clear();
    airlineSimilarTypes.clear();
    // A type in several groups takes the list of the text that sorts first.
    for (const auto &text : lf_similarTexts()) {
        auto items = gf_splitAtCommas(text);
        // try_emplace keeps the first entry: with "A,B" and "A,C", A gets only B. The moves start
        // at the second item because the first is the key.
        installedSimilarTypes.try_emplace(items.front(), std::make_move_iterator(items.begin() + 1),
                                          std::make_move_iterator(items.end()));
    }
    for (const auto &airline : lf_indexAirlineCodes()) {
        std::unordered_map<std::string, std::vector<std::string>> table;
        for (const auto &[type, similar] : installedSimilarTypes) {
            if (lf_airlineHasType(airline, type)) {
                continue;
            }
            std::vector<std::string> own;
            for (const auto &other : similar) {
                if (lf_airlineHasType(airline, other)) {
                    // Copied, so shuffling an airline's list later leaves the overall list as it
                    // is.
                    own.push_back(other);
                }
            }
            if (!own.empty()) {
                table.emplace(type, std::move(own));
            }
        }
        // Airlines without any substitute are left out; the lookup answers them with
        // emptyTypeList.
        if (!table.empty()) {
            airlineSimilarTypes.try_emplace(airline, std::move(table));
        }
    }
    gf_logText(fmt::format("{} similar model definitions", installedSimilarTypes.size()));
}

const std::vector<std::string> &gf_similarTypes(const std::string &type) {
    if (const auto it = installedSimilarTypes.find(type); it != installedSimilarTypes.end()) {
        return lf_shuffled(it->second);
    }
    // Reached only by types without an entry. The check for null or empty must precede the draw,
    // which needs at least one type to index.
    const std::vector<std::string> *installed = gf_installedTypes(gf_sizeCategory(type));
    if (installed == nullptr || installed->empty()) {
        return emptyTypeList;
    }
    fallbackTypeList.assign(1, (*installed)[gf_randomIndex(installed->size())]);
    return fallbackTypeList;
}

const std::vector<std::string> &gf_similarTypesOfAirline(const std::string &airline, const std::string &type) {
    const auto table = airlineSimilarTypes.find(airline);
    if (table == airlineSimilarTypes.end()) {
        return emptyTypeList;
    }
    const auto it = table->second.find(type);
    return it == table->second.end() ? emptyTypeList : lf_shuffled(it->second);
}

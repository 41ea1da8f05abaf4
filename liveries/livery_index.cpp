/*
 * Builds the lookup tables for livery matching out of the sorted scan list. liveryIndex is filled
 * first and takes its own copy of each title; the tables after it are derived from the index and
 * store views of those copies. lf_processScannedLiveries fixes the order: empty everything, build
 * the index, split by airline, bind registrations, build the type tables, then check the size
 * categories, which read the type tables. The lookup functions at the end only read the finished
 * tables.
 */
#include "liveries/livery_index.h"

#include "core/log.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/livery_data.h"
#include "liveries/matcher.h"
#include "liveries/regcodes.h"
#include "liveries/similar_types.h"
#include "run_state/aircraft_categories.h"
#include "run_state/aircraft_records.h"
#include "run_state/gui_state.h"

#include <algorithm>

#include <fmt/format.h>

// A view of a title stays valid only while its IndexedLivery stays where it is. Adding to one of
// the inner vectors can move its elements, and a short string keeps its characters inside the
// object, so views would then point to dead memory.
std::unordered_map<std::string, std::unordered_map<std::string, std::vector<ozk::IndexedLivery>>> liveryIndex;
std::array<ozk::AirlineTitles, 2> airlineLiveries;
std::array<ozk::TypeTitles, 2> typeLiveries;
std::vector<std::string> installedLightTypes;
std::vector<std::string> installedBuzjetTypes;
std::vector<std::string> installedRotorcraftTypes;

namespace {

using ozk::AircraftCategory;

// Every title of the index once, so that binding a registration to a title is one lookup.
std::unordered_set<std::string_view> indexedTitles;

constexpr std::size_t typesPerLine = 20;
constexpr std::size_t typeTitlesRoom = 15000;

// The tables that hold views into the index go first, then the index itself.
void lf_clearTables() {
    liveryCache.clear();
    regcodeTitles.clear();
    reservedTitles.clear();
    reservedTitleSet.clear();
    indexedTitles.clear();
    for (auto &table : airlineLiveries) {
        table.clear();
    }
    for (auto &table : typeLiveries) {
        table.clear();
    }
    installedLightTypes.clear();
    installedBuzjetTypes.clear();
    installedRotorcraftTypes.clear();
    liveryIndex.clear();
}

// The list comes sorted by airline and type: each run of one airline and type becomes one list, and a
// run that comes a second time apart from its first keeps the first.
void lf_buildLiveryIndex() {
    // Collects the finished types of the current airline until closeAirline files them as a whole.
    std::unordered_map<std::string, std::vector<ozk::IndexedLivery>> airlineTypes;
    std::vector<ozk::IndexedLivery> run;
    const ozk::LiveryData *runStart = nullptr;
    // runStart still points to the first record of the run being closed, so scannedLiveries must
    // not change during the loop. try_emplace leaves its argument alone when the key exists;
    // clear() then drops that repeated run, and in the other case brings the moved-from vector
    // back to a known empty state.
    const auto closeType = [&] {
        airlineTypes.try_emplace(runStart->type, std::move(run));
        run.clear();
    };
    // An airline that turns up again after its run was closed loses the later run with all its
    // types, as the first entry stays.
    const auto closeAirline = [&] {
        liveryIndex.try_emplace(runStart->airline, std::move(airlineTypes));
        airlineTypes.clear();
    };
    for (const auto &livery : scannedLiveries) {
        // With ABC/A320, ABC/A320, ABC/B738, XYZ/A320 the third record closes ABC's A320 list. The
        // fourth closes B738 and then ABC. The type has to be closed before the airline, or its
        // list would end up under the next one.
        if (runStart != nullptr && !gf_sameAirlineAndType(*runStart, livery)) {
            closeType();
            if (runStart->airline != livery.airline) {
                closeAirline();
            }
            runStart = nullptr;
        }
        if (runStart == nullptr) {
            runStart = &livery;
        }
        // The title is copied, because the scan list is emptied once processing is over while the
        // index lives on.
        run.push_back({livery.title, livery.cargo});
    }
    // The last run has no following record to close it. With an empty scan list runStart is still
    // null and nothing is filed.
    if (runStart != nullptr) {
        closeType();
        closeAirline();
    }
    // The index is complete: from here on views of its titles stay valid until the next processing.
    for (const auto &[airline, types] : liveryIndex) {
        for (const auto &[type, liveries] : types) {
            for (const auto &livery : liveries) {
                // Liveries that share a title share one entry, which views the copy that was
                // inserted first.
                indexedTitles.insert(livery.title);
            }
        }
    }
}

// Sorts the titles of each airline and type into list 0 for passenger and list 1 for cargo. The
// subscripts create missing entries, so they are used only for a list with content: an airline
// with nothing but cargo liveries gets no key in the passenger table.
void lf_splitPaxCargo() {
    for (const auto &[airline, types] : liveryIndex) {
        for (const auto &[type, liveries] : types) {
            std::array<ozk::TitleList, 2> lists;
            for (const auto &livery : liveries) {
                lists[livery.cargo ? 1 : 0].push_back(livery.title);
            }
            for (std::size_t table = 0; table < 2; ++table) {
                if (!lists[table].empty()) {
                    airlineLiveries[table][airline][type] = std::move(lists[table]);
                }
            }
        }
    }
}

// One sorted collection of every livery by type, split per type into passenger and cargo titles.
void lf_buildModelLiveryMaps() {
    struct TypedTitle {
        std::string_view type;
        std::string_view title;
        bool cargo;
    };
    std::vector<TypedTitle> all;
    for (const auto &[airline, types] : liveryIndex) {
        for (const auto &[type, liveries] : types) {
            for (const auto &livery : liveries) {
                all.push_back({type, livery.title, livery.cargo});
            }
        }
    }
    // Only the type is compared, to bring equal types together. The titles within a type have no
    // defined order, since the index is unordered and std::sort is not stable.
    std::sort(all.begin(), all.end(), [](const TypedTitle &a, const TypedTitle &b) { return a.type < b.type; });
    std::array<ozk::TitleList, 2> lists;
    for (auto &list : lists) {
        // Room taken in advance, not a limit. Both lists serve all types in turn, and clear()
        // keeps the room.
        list.reserve(typeTitlesRoom);
    }
    // The loop header has no step: the inner loop moves the iterator past the whole run of one
    // type. It advances at least once, since the type was taken from the element it starts at.
    for (auto it = all.begin(); it != all.end();) {
        const std::string_view type = it->type;
        for (auto &list : lists) {
            list.clear();
        }
        for (; it != all.end() && it->type == type; ++it) {
            lists[it->cargo ? 1 : 0].push_back(it->title);
        }
        for (std::size_t table = 0; table < 2; ++table) {
            if (!lists[table].empty()) {
                // The list is copied, not moved, so that the working list keeps its reserved room
                // for the next type.
                typeLiveries[table].emplace(std::string(type), lists[table]);
            }
        }
    }
}

// Twenty types to a line, each line led by two blanks.
void lf_logTypeLines(const std::vector<std::string> &types) {
    // 45 types give lines of 20, 20 and 5; the inner limit stops the last line at the end of the
    // list.
    for (std::size_t first = 0; first < types.size(); first += typesPerLine) {
        std::string line = "  ";
        for (std::size_t i = first; i < std::min(types.size(), first + typesPerLine); ++i) {
            if (i > first) {
                line += ',';
            }
            line += types[i];
        }
        gf_logText(line);
    }
}

void lf_logGenericLiveries() {
    const auto generic = liveryIndex.find("ZZZ");
    if (generic == liveryIndex.end()) {
        gf_logText("No generic liveries");
        return;
    }
    // The keys come out of the unordered map in no fixed order, so they are gathered and sorted to
    // give a steady log.
    std::vector<std::string> types;
    for (const auto &[type, liveries] : generic->second) {
        types.push_back(type);
    }
    std::sort(types.begin(), types.end());
    gf_logText(fmt::format("{} model{} have a generic livery", types.size(), types.size() == 1 ? "" : "s"));
    lf_logTypeLines(types);
}

// The traffic category of a size category without liveries goes off, is saved and its box disabled.
void lf_switchOffCategory(AircraftCategory category) {
    struct Switch {
        AircraftCategory category;
        ozk::BoolBoxParam *setting;
        const char *what;
    };
    // Only these three categories have a setting to switch off. For the others the loop finds no
    // match and nothing happens.
    const Switch switches[] = {{AircraftCategory::Rotorcraft, &HELICOPTERS, "Helicopters"},
                               {AircraftCategory::HighPerf, &HIGH_PERF_AIRCRAFT, "High Perf aircraft"},
                               {AircraftCategory::Light, &LIGHT_AIRCRAFT, "light aircraft"}};
    for (const auto &s : switches) {
        if (s.category != category) {
            continue;
        }
        // Saving and logging happen only when the setting was on, so a later start with it already
        // off stays silent. The box is disabled in both cases.
        if (s.setting->get()) {
            s.setting->setChecked(false);
            s.setting->save();
            gf_logText(
                fmt::format("{} temporary switched off because you do not have {} installed", s.setting->key, s.what));
        }
        s.setting->enable(false);
    }
}

// Counts the liveries of one size category and collects its types. A type with both passenger and
// cargo liveries is found in both tables and so collected twice; the counts stay separate per
// table.
void lf_checkCategory(AircraftCategory category) {
    std::array<std::size_t, 2> counts{};
    std::vector<std::string> types;
    for (std::size_t table = 0; table < 2; ++table) {
        for (const auto &[type, titles] : typeLiveries[table]) {
            if (gf_sizeCategory(type) == category) {
                counts[table] += titles.size();
                types.push_back(type);
            }
        }
    }
    const std::string_view name = gf_categoryName(category);
    // The return leaves the category's installed list as lf_clearTables left it, empty.
    if (types.empty()) {
        gf_logText(fmt::format("Category {}: No livery found", name));
        lf_switchOffCategory(category);
        return;
    }
    std::string line = fmt::format("Category {}: {} pax liverie{}", name, counts[0], counts[0] == 1 ? "" : "s");
    if (counts[1] > 0) {
        line += fmt::format(" and {} cargo liverie{}", counts[1], counts[1] > 1 ? "s" : "");
    }
    gf_logText(line);
    // std::unique removes only neighbouring repeats, so the sort must come first. It also gives
    // the ascending order that the installed lists promise.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    lf_logTypeLines(types);
    // Categories without such a list give null and are only logged. The types are moved away here,
    // so the log lines above must be written before.
    if (auto *installed = gf_installedTypes(category)) {
        *installed = std::move(types);
    }
}

} // namespace

void lf_processScannedLiveries() {
    lf_clearTables();
    gf_logText("\nProcessing scanned liveries");
    gui.liveryCount = static_cast<std::int64_t>(scannedLiveries.size());
    gf_invalidateBand(topPanelRect);
    lf_buildLiveryIndex();
    lf_splitPaxCargo();
    // Registrations are bound to views of index titles, so the index and indexedTitles must be
    // complete at this point.
    lf_bindInlineRegcodes();
    lf_processOfflineRegcodes();
    gf_logText(fmt::format("{} registration codes", regcodeTitles.size()));
    lf_buildModelLiveryMaps();
    gf_logText(fmt::format("{} airlines, {} pax aircraft models and {} cargo aircraft models", liveryIndex.size(),
                           typeLiveries[0].size(), typeLiveries[1].size()));
    gf_buildSimilarTypeTables();
    lf_logGenericLiveries();
    for (const auto category : {AircraftCategory::Light, AircraftCategory::Buzjets, AircraftCategory::Large,
                                AircraftCategory::Heavy, AircraftCategory::HighPerf, AircraftCategory::Rotorcraft}) {
        lf_checkCategory(category);
    }
}

std::vector<std::string> *gf_installedTypes(ozk::AircraftCategory category) {
    switch (category) {
    case AircraftCategory::Light:
        return &installedLightTypes;
    case AircraftCategory::Buzjets:
        return &installedBuzjetTypes;
    case AircraftCategory::Rotorcraft:
        return &installedRotorcraftTypes;
    default:
        return nullptr;
    }
}

std::string_view lf_findIndexedTitle(std::string_view title) {
    // The result views the index's own text and not the argument, so it outlives the caller's
    // string. It is valid until the next processing empties the index.
    const auto it = indexedTitles.find(title);
    return it == indexedTitles.end() ? std::string_view{} : *it;
}

bool lf_airlineHasType(const std::string &airline, const std::string &type) {
    // find is used because a subscript would add an empty entry for an unknown airline.
    const auto it = liveryIndex.find(airline);
    return it != liveryIndex.end() && it->second.contains(type);
}

bool lf_typeHasLiveries(const std::string &type) {
    return typeLiveries[0].contains(type) || typeLiveries[1].contains(type);
}

std::vector<std::string> lf_indexAirlineCodes() {
    std::vector<std::string> codes;
    codes.reserve(liveryIndex.size());
    for (const auto &[airline, types] : liveryIndex) {
        // Keys that agree in their first three characters give the same code, so the list can hold
        // repeats: "ABC" and "ABCD" both give "ABC".
        codes.push_back(airline.substr(0, 3));
    }
    return codes;
}

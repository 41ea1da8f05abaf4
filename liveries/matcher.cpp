/*
 * Finds a title for an aircraft by trying its exact registration first, then ever wider groups of
 * liveries, and stopping at the first group that yields one. Both public match functions go
 * through lf_matchByRegcode and lf_matchBelowRegcode; the result is a step number from 1 to 6,
 * with 0 for no match. The number names the kind of rule that hit, not its place in the order.
 * Titles the simulator refused are checked only after the cascade has ended, so a refused title
 * gives no match instead of moving on to the next step.
 */
#include "liveries/matcher.h"

#include "core/errors.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "liveries/dbase.h"
#include "liveries/livery_index.h"
#include "liveries/regcodes.h"
#include "liveries/similar_types.h"
#include "run_state/status_line.h"

#include <algorithm>

#include <fmt/format.h>

// Slot 0 belongs to step 1 and slot 5 to step 6. Stand matches are not counted here.
std::array<std::uint32_t, 6> matchStepCounts{};
std::vector<std::string> notCreatedTitles;
std::vector<std::string> notCreatedLines;
std::unordered_map<std::int32_t, std::string_view> liveryCache;

namespace {

using ozk::AiAircraft;
using ozk::AircraftCategory;
using ozk::TitleList;

const std::string genericAirline = "ZZZ";
const std::string privateAirline = "PVT";
// Random draws tried before the list is filtered for unreserved titles.
constexpr int pickTries = 5;
// Counted per report, so the same title reported twice uses up two of the twenty.
constexpr std::size_t notCreatedLimit = 20;
constexpr std::string_view simName = "P3D";

// A title drawn from the list that no special registration reserves; empty when all are reserved.
bool lf_pickLivery(AiAircraft &aircraft, const TitleList &titles) {
    // The draws avoid copying the list in the usual case. With half of the titles reserved and
    // even draws, all five fail in about 1 of 32 calls. The list must not be empty, because the
    // draw indexes it directly.
    for (int i = 0; i < pickTries; ++i) {
        const std::string_view title = titles[gf_randomIndex(titles.size())];
        if (!reservedTitleSet.contains(title)) {
            aircraft.liveryTitle = title;
            return true;
        }
    }
    // Five failed draws prove nothing, so the exact remainder decides; false is returned only when
    // every title really is reserved.
    TitleList free;
    std::copy_if(titles.begin(), titles.end(), std::back_inserter(free),
                 [](std::string_view title) { return !reservedTitleSet.contains(title); });
    // A failed pick also clears whatever title the aircraft held before.
    aircraft.liveryTitle = free.empty() ? std::string_view{} : free[gf_randomIndex(free.size())];
    return !aircraft.liveryTitle.empty();
}

// The reserved set is not consulted here, which is how a special livery still reaches the
// registration it is reserved for. Neither airline nor type is compared.
bool lf_matchByRegcode(AiAircraft &aircraft) {
    const std::string &registration = aircraft.identity.registration;
    if (registration.empty()) {
        return false;
    }
    const auto it = regcodeTitles.find(registration);
    if (it == regcodeTitles.end()) {
        return false;
    }
    aircraft.liveryTitle = it->second;
    return !aircraft.liveryTitle.empty();
}

// Gives a pointer into the index table, or null when the airline or the type has no entry. Slot 1
// holds cargo liveries, slot 0 passenger ones.
const TitleList *lf_airlineTitles(bool cargo, const std::string &airline, const std::string &type) {
    const auto &table = airlineLiveries[cargo ? 1 : 0];
    const auto types = table.find(airline);
    if (types == table.end()) {
        return nullptr;
    }
    const auto titles = types->second.find(type);
    return titles == types->second.end() ? nullptr : &titles->second;
}

// Cargo aircraft fall back to the passenger liveries of the same airline and type.
bool lf_matchByAirlineModel(AiAircraft &aircraft, const std::string &airline, const std::string &type, bool cargo) {
    // A cargo list whose titles are all reserved counts as a miss too, so the passenger list still
    // gets its turn.
    if (const TitleList *titles = lf_airlineTitles(cargo, airline, type); titles && lf_pickLivery(aircraft, *titles)) {
        return true;
    }
    if (cargo) {
        if (const TitleList *titles = lf_airlineTitles(false, airline, type)) {
            return lf_pickLivery(aircraft, *titles);
        }
    }
    return false;
}

// Any airline's livery of the type; cargo aircraft only find cargo liveries here.
bool lf_matchByModel(AiAircraft &aircraft, const std::string &type, bool cargo) {
    const auto &table = typeLiveries[cargo ? 1 : 0];
    const auto titles = table.find(type);
    return titles != table.end() && lf_pickLivery(aircraft, titles->second);
}

// Only these categories may reach the loosest steps, where an aircraft can end up in the colours
// of an unrelated airline.
bool lf_smallCategory(AircraftCategory category) {
    return category == AircraftCategory::Light || category == AircraftCategory::Buzjets ||
           category == AircraftCategory::Rotorcraft;
}

// The cascade below the registration step, as far as MATCHING_DEPTH allows; the step that found the
// title, 0 when none. anyAirline runs the airline steps also for an aircraft without an airline.
int lf_matchBelowRegcode(AiAircraft &aircraft, bool cargo, bool anyAirline) {
    // Below 2 only the registration step counts. Depth 2 adds the exact type for the airline or
    // the registration's airline, 3 adds similar types and the loose steps for small categories,
    // and 4 opens the generic airline to every category.
    const std::int32_t depth = MATCHING_DEPTH.get();
    if (depth < 2) {
        return 0;
    }
    const std::string &airline = aircraft.identity.airline;
    const std::string &type = aircraft.identity.type;
    const std::string &registration = aircraft.identity.registration;
    // Private aircraft try the generic liveries before their own airline, yet report step 4
    // because that is the kind of rule used.
    if (airline == privateAirline && lf_matchByAirlineModel(aircraft, genericAirline, type, cargo)) {
        return 4;
    }
    const bool byAirline = anyAirline || !airline.empty();
    if (byAirline && lf_matchByAirlineModel(aircraft, airline, type, cargo)) {
        return 2;
    }
    // The operator only decides; the search takes the registration's airline.
    const bool byOperator = byAirline && !gf_regOperator(registration).empty();
    const std::string registrationAirline = byOperator ? gf_regAirline(registration) : std::string{};
    if (byOperator && lf_matchByAirlineModel(aircraft, registrationAirline, type, cargo)) {
        return 2;
    }
    if (depth < 3) {
        return 0;
    }
    // The order of the similar types matters: the first one with an unreserved title wins.
    if (byAirline) {
        for (const auto &similar : gf_similarTypesOfAirline(airline, type)) {
            if (lf_matchByAirlineModel(aircraft, airline, similar, cargo)) {
                return 3;
            }
        }
    }
    if (byOperator) {
        for (const auto &similar : gf_similarTypesOfAirline(registrationAirline, type)) {
            if (lf_matchByAirlineModel(aircraft, registrationAirline, similar, cargo)) {
                return 3;
            }
        }
    }
    if (depth == 4 && lf_matchByAirlineModel(aircraft, genericAirline, type, cargo)) {
        return 4;
    }
    // Larger aircraft stay without a livery from here on.
    if (!lf_smallCategory(aircraft.category)) {
        return 0;
    }
    // A private aircraft had this very lookup at the start of the cascade.
    if (airline != privateAirline && lf_matchByAirlineModel(aircraft, genericAirline, type, cargo)) {
        return 4;
    }
    if (lf_matchByModel(aircraft, type, cargo)) {
        return 5;
    }
    for (const auto &similar : gf_similarTypes(type)) {
        if (lf_matchByModel(aircraft, similar, cargo)) {
            return 6;
        }
    }
    return 0;
}

void lf_logMatch(const AiAircraft &aircraft, std::string_view step) {
    gf_logText(fmt::format("          {} ={}= {}", aircraft.identity.label(), step, aircraft.liveryTitle));
}

} // namespace

bool gf_matchLiveTrafficLivery(AiAircraft &aircraft) {
    const int step = lf_matchByRegcode(aircraft) ? 1 : lf_matchBelowRegcode(aircraft, aircraft.cargoOperator, false);
    if (step == 0) {
        return false;
    }
    // No second draw is made in this call; a later call may draw another title from the same list.
    if (gf_liveryNotCreated(aircraft.liveryTitle)) {
        aircraft.liveryTitle = {};
        return false;
    }
    // Counted only after the refusal check, and step is at least 1 here, so the index cannot fall
    // below 0.
    ++matchStepCounts[static_cast<std::size_t>(step - 1)];
    if (LOG.get()) {
        lf_logMatch(aircraft, fmt::format("{}", step));
    }
    aircraft.fsltlLivery = aircraft.liveryTitle.find("FSLTL_") != std::string_view::npos;
    return true;
}

bool gf_matchStandLivery(AiAircraft &aircraft, const Stand &stand) {
    // This comes before the cascade, so a kept title costs no new draw and leaves standCargo
    // unchanged.
    if (!aircraft.liveryTitle.empty()) {
        if (LOG.get()) {
            lf_logMatch(aircraft, "s");
        }
        return true;
    }
    int step = 1;
    if (!lf_matchByRegcode(aircraft)) {
        // Set only when the registration found nothing; a registration match ignores the stand's
        // cargo flag.
        aircraft.standCargo = stand.cargo;
        step = lf_matchBelowRegcode(aircraft, aircraft.standCargo, true);
    }
    if (step != 0 && gf_liveryNotCreated(aircraft.liveryTitle)) {
        aircraft.liveryTitle = {};
        return false;
    }
    if (LOG.get()) {
        if (step != 0) {
            lf_logMatch(aircraft, fmt::format("{}", step));
        } else {
            gf_logText(fmt::format("{:8}: {} no livery match ...", stand.parkposId, aircraft.identity.shortLabel()));
        }
    }
    return step != 0;
}

void gf_reportLiveryNotCreated(const AiAircraft &aircraft) {
    gf_showMessage(
        fmt::format("{} \"{}\" could not be created by your Sim!", aircraft.identity.callsign, aircraft.liveryTitle),
        true);
    // Recorded before the limit is tested, so the title that raises the error is remembered as
    // well.
    notCreatedTitles.emplace_back(aircraft.liveryTitle);
    notCreatedLines.push_back(aircraft.identity.type + " " + aircraft.identity.airline);
    // Nineteen reports pass and the twentieth throws, as does each one after it if the program
    // carries on.
    if (notCreatedTitles.size() >= notCreatedLimit) {
        const std::string limit = fmt::format("there are too many liveries that could not be created by {}!", simName);
        gf_logText(fmt::format("\n{}Error 81, {}\n", logMarker, limit));
        throw ozk::UserErrorException(81, limit + ", see Log.txt");
    }
}

bool gf_liveryNotCreated(std::string_view title) {
    return std::find(notCreatedTitles.begin(), notCreatedTitles.end(), title) != notCreatedTitles.end();
}

void gf_logMatchingSummary() {
    constexpr std::string_view title = "live traffic livery matching summary";
    // The title has 36 characters, which leaves a width of 64.
    const int width = 100 - static_cast<int>(title.size());
    gf_logText(gf_bannerLine(width, 0, true, false, title));
    gf_logText("Matches at step: ");
    for (std::size_t step = 0; step < matchStepCounts.size(); ++step) {
        gf_logText(fmt::format("  {}: {}", step + 1, matchStepCounts[step]));
    }
    if (!notCreatedLines.empty()) {
        gf_logText(fmt::format("\nCould not be created by {}:", simName));
        // Sorting puts equal lines side by side, which std::unique needs to drop repeats. This
        // changes the global list itself, but the limit is unaffected because it counts
        // notCreatedTitles.
        std::sort(notCreatedLines.begin(), notCreatedLines.end());
        notCreatedLines.erase(std::unique(notCreatedLines.begin(), notCreatedLines.end()), notCreatedLines.end());
        for (const auto &line : notCreatedLines) {
            gf_logText("  " + line);
        }
    }
    gf_logText(gf_bannerLine(width, static_cast<int>(title.size()), false, true, ""));
}

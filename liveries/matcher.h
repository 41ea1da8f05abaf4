// The livery matcher: the title of an installed livery for a live or a static aircraft, through a
// cascade of ever looser rules down to the depth the setting MATCHING_DEPTH allows. Runs on the main
// loop thread only, over the tables of the livery index, which it does not change.
#pragma once

#include "airports/parking_file.h"
#include "run_state/aircraft_records.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Live matches found at the steps 1..6 since the program started.
extern std::array<std::uint32_t, 6> matchStepCounts;
// Titles the simulator refused to create: own copies, kept for the life of the process.
extern std::vector<std::string> notCreatedTitles;
// "type airline" of every refused creation.
extern std::vector<std::string> notCreatedLines;
// A live aircraft's key -> the title it was given, so an aircraft seen again keeps its livery. Views
// into the livery index: emptied with every rebuild of the index, by the daily summary round and by
// the exit sequence.
extern std::unordered_map<std::int32_t, std::string_view> liveryCache;

// Sets liveryTitle (empty when nothing matches) from the live cascade, counts the step and sets
// fsltlLivery; the cargo lookups follow cargoOperator. True when the aircraft has a title.
bool gf_matchLiveTrafficLivery(ozk::AiAircraft &aircraft);
// A static aircraft keeps a title it has; else standCargo takes the stand's cargo flag and the stand
// cascade runs. True when the aircraft has a title.
bool gf_matchStandLivery(ozk::AiAircraft &aircraft, const Stand &stand);
// The simulator refused the aircraft's title: message, and the title is never chosen again. Throws
// user error 81 once 20 titles were refused.
void gf_reportLiveryNotCreated(const ozk::AiAircraft &aircraft);
// True when the simulator refused the title before.
bool gf_liveryNotCreated(std::string_view title);
// The step counts and the refused creations, to the log.
void gf_logMatchingSummary();

// The flight plan files of the live AI aircraft: one AceXML .pln file per simulator object in the
// folder "orig_dest" of the per-user data folder, made at the start of each run and removed at each
// exit and restart.
#pragma once

#include "run_state/aircraft_records.h"

#include <cstdint>
#include <filesystem>

// Empty until gf_createFlightPlanFolder runs.
extern std::filesystem::path flightPlanFolder;

// Sets flightPlanFolder and makes it (with the per-user data folder); true when it exists then.
// A file system error other than a missing folder is thrown.
bool gf_createFlightPlanFolder();
// Removes the folder with its files; true when it does not exist afterwards. A file system error is
// logged, not thrown.
bool gf_removeFlightPlanFolder();
// "{}.pln" of the object id.
std::filesystem::path gf_flightPlanFileName(std::int32_t objectId);
// Writes the aircraft's plan (its category, departure and destination) in eight lines with CR LF,
// replacing the file; false when it cannot be opened. The codes are escaped for XML.
bool gf_writeFlightPlan(const std::filesystem::path &path, const ozk::AiAircraft &aircraft);
// Hands the plan file to the simulator for the object, under simRequestMutex, as the Windows path
// by which the simulator opens it; false when no connection is open or the request fails. The
// simulator's refusal comes later as an exception, which is only logged.
bool gf_setAiFlightPlan(std::uint32_t objectId, const std::filesystem::path &path);

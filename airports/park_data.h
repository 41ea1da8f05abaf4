// The park airport's stand data in use: loaded from its parking file with the learned file merged in
// (gf_readApf), given invented history when PARK_FAKE is on (lf_fakeFill), and closed with what was
// learned saved into the learned file (gf_closeApf). All of it runs on the thread that drives the park
// airport; the writers of the stands vector take standsMutex.
#pragma once

#include "airports/parking_file.h"
#include "core/slots.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// Loads the parking file (the engine passes apfAirportName, its quality factor and `stands`, which the
// parking file reader fills): "" when stands were loaded, else a message for the user. User errors
// (65: no altitude, 94: a repeated stand id) pass to the caller; other faults become the message.
std::string gf_readApf(const std::filesystem::path &path, std::string &airportName, QualityFactor &quality,
                       std::vector<Stand> &standsOut);
// Merges the learned file into the stands and applies the parking settings it holds; a handmade file
// replaces the stands. A file that cannot be loaded, or that is not read whole (an incomplete meta block,
// a stand refused for its values, a fault part-way), is first kept as a whole copy with "0" before its
// extension (an earlier copy is kept too), since the next save writes only what was read. Logs its faults
// and throws nothing. False when the file was not read whole and no whole copy of it could be made: it
// must then not be saved over.
bool lf_readLearned(const std::filesystem::path &path, std::string &airportName, std::vector<Stand> &standsOut,
                    bool &handmade);
// "{stem}{tag}{extension}" beside the path, or, when anything is there already, the first free
// "{stem}{tag}.{n}{extension}" from n = 2 on: no earlier file is written over. Empty when none up to
// n = 999 is free.
std::filesystem::path gf_freeNameBeside(const std::filesystem::path &path, std::string_view tag);
// True when the stand is the one named by id; it then takes the element's changes and its new entries.
bool lf_mergeLearnedStand(pugi::xml_node parkpos, const std::string &id, Stand &stand);
// The first entry of the same weekday, kind, registration, airline and type whose half-hours overlap.
std::vector<StandOption>::const_iterator lf_findEqualOption(const std::vector<StandOption> &options,
                                                            const StandOption &entry);
// Each stand's adjacent := the sids of the stands it overlaps (radii sum above 1.1 x the distance), in
// the order of the stands.
void lf_findOverlaps(std::vector<Stand> &standsOut);

// The fill's running state: the current weekday and half-hour, and the next fake number.
struct FakeFillContext {
    ozk::SlotTime now;
    std::uint64_t halfHours = 0;
    std::int32_t number = 1;
    std::string icao;
};

// One invented soft entry per stand, for the current half-hour, from fixed tables by the stand's kind
// and the airport's region. The entries carry the run-time mark `fake` and are never saved.
void lf_fakeFill(const std::string &icao, std::vector<Stand> &standsOut);
void lf_fakeOptionsForStand(FakeFillContext &context, Stand &stand);

// Saves what was learned when something changed, then ends the loaded state.
void gf_closeApf();
// Writes the learned file of the park airport into airports/learned (stock, ORBX or thirdparty and the
// publisher's folder) and reports on the status line. A learned file that the load could neither read
// whole nor copy is left as it is: the learning goes beside it, to "{ICAO}.new.xml" or the next free name.
void gf_saveLearnedApf();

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
// Merges the parkpos elements of a learned file into the stands: changes and entries into the stand of
// the id, manual stands added. What it cannot take (a stand the parking file no longer has, a manual
// stand with a taken id or without position or radius) goes to apfPassedOver as it was read. A file
// saved beside the learned file merges a manual stand into the manual stand of its id. Returns the number
// of stands refused for a value no stand may have.
std::size_t gf_mergeParkPositions(const pugi::xml_document &doc, const std::filesystem::path &path,
                                  std::vector<Stand> &standsOut, bool savedBeside);
// True when the stand is the one named by id; it then takes the element's changes and its entries: an
// entry equal to a learned entry of the stand's adds its half-hours to it, any other is appended (one
// equal to an entry of the parking file included).
bool lf_mergeLearnedStand(pugi::xml_node parkpos, const std::string &id, Stand &stand);
// The first learned entry of the same weekday, kind, registration, airline and type whose half-hours
// overlap.
std::vector<StandOption>::iterator lf_findEqualOption(std::vector<StandOption> &options, const StandOption &entry);

// "{stem}{tag}{extension}" beside the path; for n from 2 on "{stem}{tag}.{n}{extension}".
std::filesystem::path gf_nameBeside(const std::filesystem::path &path, std::string_view tag, int n);
// The first of those names where nothing is: no earlier file is written over. Empty when none up to
// n = 999 is free.
std::filesystem::path gf_freeNameBeside(const std::filesystem::path &path, std::string_view tag);
// Where a save writes the learning that may not replace the learned file: the first free of
// "{ICAO}.new.xml", "{ICAO}.new.2.xml", ...
std::filesystem::path gf_savedBesideName(const std::filesystem::path &learnedPath);
// Merges every file of learning saved beside the learned file into the stands (their stands only, not
// their settings) and logs each; those read whole go to apfTakenIn.
void gf_takeInSavedBeside(const std::filesystem::path &learnedPath, std::vector<Stand> &standsOut);
// Removes the files of apfTakenIn that lie beside the learned file just written whole, which holds their
// entries now.
void gf_removeTakenIn(const std::filesystem::path &written);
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

// Saves what was learned when something changed, or when the load took in learning saved beside the
// learned file, then ends the loaded state.
void gf_closeApf();
// Writes the learned file of the park airport into airports/learned (stock, ORBX or thirdparty and the
// publisher's folder), with the stands the load passed over as they were read, and reports on the status
// line. A learned file that the load could neither read whole nor copy is left as it is: the learning
// goes beside it, to "{ICAO}.new.xml" or the next free name.
void gf_saveLearnedApf();

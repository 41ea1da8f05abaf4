// The parking file the program uses for an airport found in add-on scenery: a link to the archived file
// of its publisher, a file generated from the stands found in the scenery, or both.
#pragma once

#include "airports/parking_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// "ORBX" when the path holds the word in any capitals (reported), else the publisher group the data base
// finds in it, else "unknown".
std::string gf_publisherFromFileName(const std::string &pathText);

// The archived file of the airport, or none (with the report line of the missing folder or file).
std::optional<std::filesystem::path> lf_archivedOrbxFile(const AirportFile &file);
std::optional<std::filesystem::path> lf_archivedThirdPartyFile(const std::string &publisher, const AirportFile &file);
// Writes {ICAO}.txt naming the archived file into my_ORBX or my_thirdparty; the archived file when the
// link was written.
std::optional<std::filesystem::path> lf_linkArchivedOrbx(const AirportFile &file);
std::optional<std::filesystem::path> lf_linkArchivedThirdParty(const std::string &publisher, const AirportFile &file);

// What the link step found for one airport record.
struct ArchiveLink {
    bool linked = false;
    std::int32_t archivedCount = 0; // num_parkpos of the linked file
};

// Sets the airport's publisher and links its archived file when the publisher is known.
ArchiveLink lf_linkAirport(AirportFile &file);
// After the stands are decoded: reports more stands than the archive has, and generates the file when
// the airport is not linked or the scenery has more stands.
void lf_compareAndGenerate(AirportFile &file, const ArchiveLink &link, int helipads);
// Writes {ICAO}.xml of the stands, sorted by id, into my_ORBX (publisher "ORBX") or my_thirdparty.
// A folder that cannot be made throws its file-system error.
void lf_generateApf(AirportFile &file, int helipads);

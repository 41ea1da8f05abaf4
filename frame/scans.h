// The stock airports folder of the Prepar3D installation, and the parking files of a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// SIM_INSTALL_PATH joined with "Scenery", as Windows path text (paths::localPath gives the folder);
// empty until the start-up worker sets it. Written and read on the start-up worker.
extern std::string stockAirportsFolder;

// The regular files directly in the folder whose extension, upper-cased, is ".XML" and whose stem has
// four characters (an ICAO code), in the order the folder lists them, with their names as they are.
// Status and listing errors are thrown as file-system errors.
std::vector<std::filesystem::path> gf_listXmlFiles(const std::filesystem::path &folder);

// What the scans need to know of the Prepar3D installation, and the parking files of a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The simulator's major version, "5" or "6": from a "v5" or "v6" in SIM_INSTALL_PATH, else P3D_VERSION.
std::string gf_p3dVersion();

// SIM_INSTALL_PATH joined with "Scenery", as Windows path text (paths::localPath gives the folder);
// empty until the start-up worker sets it. Written and read on the start-up worker.
extern std::string stockAirportsFolder;

// The regular files directly in the folder whose extension, upper-cased, is ".XML" and whose stem has
// four characters (an ICAO code), in the order the folder lists them, with their names as they are.
// Status and listing errors are thrown as file-system errors.
std::vector<std::filesystem::path> gf_listXmlFiles(const std::filesystem::path &folder);

// The scans the start-up worker runs on demand (the installed liveries and the add-on airports).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The non-empty afolder0..afolder9 in order. Throws ozk::UserErrorException 42 naming the setting when
// one lies in the stock airports folder (never with SIM_INSTALL_PATH empty: the bare "Scenery" would
// refuse every folder with that word in it).
std::vector<std::string> lf_collectAfolders();
// Removes the entries directly in the folder; a failure is raised as ozk::UserErrorException 5.
void lf_clearAirportsOutput(const std::filesystem::path &folder);
// The livery step of the start-up (scan = SCAN_LIVERIES): a rescan of the liveries, or the saved livery
// list read. A finished rescan switches SCAN_LIVERIES off; one cut short by an exit or a close leaves it on.
void lf_runLiveriesScan(bool scan);
// The add-on airport scan of the start-up; one that finds airports switches SCAN_AIRPORTS off, unless an
// exit or a close cut it short.
void lf_runAirportsScan();

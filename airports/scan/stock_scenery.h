// The simulator's stock airports folder, and the simulator's own scenery areas told from add-on ones by
// folder-name markers in a path line.
#pragma once

#include <string>
#include <string_view>

// SIM_INSTALL_PATH joined with "Scenery", as Windows path text (paths::localPath gives the folder);
// empty until the start-up worker sets it. Written only by a start-up worker at the start of its scans,
// in the scans' turn (run_state/scan_turn.h), so a scan of a run that is ending reads it while the next
// run's worker waits for its turn.
extern std::string stockAirportsFolder;
// Sets stockAirportsFolder; shows and logs "Stock airports path does not exist: {}" when it is missing.
void lf_checkStockAirports();

// True when the text holds one of the stock folder markers (a backslash and a folder name, matched
// byte for byte anywhere in the text, also as the start of a longer name).
bool lf_isStockScenery(std::string_view text);

// The simulator's Scenery folder as Windows path text for substring tests, or empty when
// SIM_INSTALL_PATH is empty (the bare "Scenery" would match every folder with the word in its name):
// then no folder counts as lying inside it.
std::string gf_stockSceneryText();
// The text lies inside the simulator's Scenery folder (false for an empty stock text).
bool gf_inStockScenery(std::string_view text, std::string_view stockText);

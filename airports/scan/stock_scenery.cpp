/*
 * Tells the simulator's own scenery from add-on scenery by two plain substring searches: for fixed
 * folder-name markers, and for the path of the simulator's Scenery folder. lf_checkStockAirports
 * builds that path from SIM_INSTALL_PATH and has to run before gf_stockSceneryText can return it.
 */
#include "airports/scan/stock_scenery.h"

#include "core/settings.h"
#include "platform/paths.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>

std::string stockAirportsFolder;

namespace {

// Only the cities come in three forms of capitals; every other marker matches only as written.
constexpr std::array<std::string_view, 45> stockMarkers{
    "\\Cities", "\\CITIES", "\\cities", "\\World", "\\BASE", "\\0006", "\\0007", "\\0103",   "\\0106",
    "\\0107",   "\\0206",   "\\0207",   "\\0307",  "\\0407", "\\0505", "\\0506", "\\0507",   "\\0606",
    "\\0607",   "\\0706",   "\\0707",   "\\0805",  "\\0806", "\\0807", "\\0900", "\\0906",   "\\0907",
    "\\1000",   "\\1006",   "\\1007",   "\\1100",  "\\1102", "\\1107", "\\AFRI", "\\ASIA",   "\\AUST",
    "\\EURE",   "\\EURW",   "\\NAMC",   "\\NAME",  "\\NAMW", "\\OCEN", "\\SAME", "\\Global", "\\Bathymetry"};

} // namespace

void lf_checkStockAirports() {
    stockAirportsFolder = paths::joinWindowsPath(SIM_INSTALL_PATH.get(), "Scenery");
    std::error_code error;
    // With the error code nothing is thrown: a failed check counts as missing, and the path stays
    // set either way.
    if (!std::filesystem::exists(paths::localPath(stockAirportsFolder), error))
        gf_showMessage(fmt::format("Stock airports path does not exist: {}", stockAirportsFolder), true);
}

bool lf_isStockScenery(std::string_view text) {
    // \World matches in Scenery\World and in Scenery\Worldwide, but not in Scenery\world.
    return std::any_of(stockMarkers.begin(), stockMarkers.end(),
                       [&](std::string_view marker) { return text.find(marker) != std::string_view::npos; });
}

std::string gf_stockSceneryText() {
    return SIM_INSTALL_PATH.get().empty() ? std::string() : stockAirportsFolder;
}

bool gf_inStockScenery(std::string_view text, std::string_view stockText) {
    // The empty text is ruled out first, since find reports it in every string.
    return !stockText.empty() && text.find(stockText) != std::string_view::npos;
}

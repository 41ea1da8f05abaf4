#include "airports/airports_list.h"
#include "airports/park_data.h"
#include "airports/park_state.h"
#include "airports/parking_lookup.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The stands as the learned file keeps them: learned entries only, and only stands that still say
// something; handmade data in full. Invented entries are never kept.
std::vector<Stand> lf_standsToSave() {
    std::vector<Stand> kept;
    for (const Stand &stand : stands) {
        Stand copy = stand;
        std::erase_if(copy.options, [](const StandOption &o) { return o.fake || (!apfHandmade && !o.learned); });
        if (!apfHandmade && copy.options.empty() && !copy.manual && !copy.radiusChange && !copy.cargoChange) continue;
        kept.push_back(std::move(copy));
    }
    return kept;
}

// learned/stock, learned/ORBX, or the publisher's folder under learned/thirdparty (made when missing).
fs::path lf_learnedFolder(const std::string &publisher) {
    if (publisher == "stock") return learnedStockFolder;
    if (publisher == "ORBX") return learnedOrbxFolder;
    const fs::path folder = learnedThirdpartyFolder / gf_publisherFolderName(publisher);
    if (!fs::exists(folder)) fs::create_directory(folder);
    return folder;
}

} // namespace

void gf_saveLearnedApf() {
    AirportFile file;
    {
        std::lock_guard lock(parkAirportMutex);
        file.icao = parkAirport.code;
    }
    file.airportName = apfAirportName;
    file.altitude = apfAltitude;
    file.publisher = apfPublisher;
    file.qfReal = 0;
    file.qfSoft = 0;
    file.stands = lf_standsToSave();
    if (apfHandmade) {
        // Rated as saved: the invented entries would raise the rating of the real history.
        const QualityFactor quality = gf_qualityFactorOf(file.stands);
        file.qfReal = quality.real;
        file.qfSoft = quality.soft;
    }
    const fs::path path = lf_learnedFolder(file.publisher) / lf_apfXmlName(file.icao);
    // A learned file that was read in part and could not be copied keeps its bytes: the learning goes
    // beside it.
    const bool leftAlone =
        !apfUncopiedLearnedPath.empty() && path.lexically_normal() == apfUncopiedLearnedPath.lexically_normal();
    const fs::path target = leftAlone ? gf_savedBesideName(path) : path;
    // A code that is no plain file name never names a file. The stands passed over are kept by a learned
    // file that is left as it is.
    const bool written = gf_isPlainIcao(file.icao) && !target.empty() &&
                         gf_writeApf(file, target, true, leftAlone ? pugi::xml_node() : apfPassedOver);
    if (written && !leftAlone) gf_removeTakenIn(target);

    const std::string time = gf_utcTimeText().substr(11, 8);
    const std::string updates = fmt::format("with {} update{} {}", learnedChangeCount,
                                            learnedChangeCount == 1 || learnedChangeCount < 0 ? "" : "s",
                                            parkingParamsChanged ? "and one or more parameter changes" : "");
    const char *handmade = apfHandmade ? " handmade" : "";
    if (!written)
        gf_showMessage(fmt::format("{} saving \"{}\" did not succeed", time, (target.empty() ? path : target).string()),
                       true);
    else if (leftAlone)
        gf_showMessage(fmt::format("{}{} \"{}\" was not read whole and is left as it is; saved as \"{}\" {}", time,
                                   handmade, path.string(), target.string(), updates),
                       true);
    else
        gf_showMessage(fmt::format("{}{} \"{}\" saved {}", time, handmade, path.string(), updates), true);
    learnedChangeCount = 0;
    parkingParamsChanged = false;
}

void gf_closeApf() {
    if (staticParkingActive && (parkingParamsChanged || learnedChangeCount > 0 || !apfTakenIn.empty())) {
        gf_saveLearnedApf();
        learnedChangeCount = 0;
    }
    apfHandmade = false;
    apfUncopiedLearnedPath.clear();
    apfPassedOver.reset();
    apfTakenIn.clear();
    staticParkingActive = false;
    flushStaticButton.enable(false);
    apfFilePath.clear();
    parking_percentage.enable(false);
}

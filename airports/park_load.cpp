/*
 * Turns a parking file on disk into the stands the program parks on. gf_readApf resets what an
 * earlier load left and hands over to lf_loadApf, whose steps depend on their order: the parking
 * file's stands come first, learned data then change or replace them, only after that are the
 * stands numbered, and lf_findOverlaps works with those numbers. The results go to the state
 * variables of the park airport and to the window. User errors leave as exceptions, other faults
 * as a message.
 */
#include "airports/airports_list.h"
#include "airports/park_data.h"
#include "airports/park_state.h"
#include "airports/parking_lookup.h"
#include "airports/stands_lock.h"
#include "core/errors.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/xml.h"
#include "run_state/gui_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t defaultParkingPercentage = 30;
constexpr double overlapFactor = 1.1;
// A great-circle distance is at least the latitude difference: 60 nm per degree on the program's
// sphere. The bound is widened a little so that rounding never skips a pair the full test would take.
constexpr double nmPerDegreeLatitude = 60.0 * (1.0 - 1e-9);

// Without a learned file there is no saved percentage, so the default applies unless
// CUSTOM_PARKING_PERCENTAGE is zero or more. Zero counts as a real choice: -1 keeps 30, while 0
// replaces it.
void lf_noLearnedFile() {
    parking_percentage.enable(false);
    parking_percentage.set(defaultParkingPercentage);
    if (CUSTOM_PARKING_PERCENTAGE.get() >= 0) {
        parking_percentage.set(CUSTOM_PARKING_PERCENTAGE.get());
        gf_logText(fmt::format("parking percentage overruled by {}", CUSTOM_PARKING_PERCENTAGE.key));
    }
    gf_logIndented(fmt::format("{:24}: {}%", parking_percentage.key, parking_percentage.get()));
    parking_percentage.showValue();
}

bool lf_overlaps(const Stand &p, const Stand &q) {
    return p.radius + q.radius > overlapFactor * gf_distanceNm({p.lat, p.lon}, {q.lat, q.lon});
}

// Steps 3 to 22 of the load; faults go to the caller.
std::string lf_loadApf(const fs::path &path, std::string &airportName, QualityFactor &quality,
                       std::vector<Stand> &standsOut) {
    pugi::xml_document doc;
    if (const pugi::xml_parse_result result = doc.load_file(path.c_str()); !result)
        return fmt::format("{} found, but could not be loaded:", path.string()) + " " + result.description();
    if (!gf_readMetaInfo(doc)) return fmt::format("{} found but refused to load, copyright problem", path.string());
    const std::int32_t rtTrafficWeek = lf_apfIntParameter(doc, "RT_traffic_week").value_or(0);
    apfPublisher = lf_apfStringParameter(doc, "publisher").value_or("");
    const std::optional<std::int32_t> altitude = lf_apfIntParameter(doc, "altitude");
    // Thrown before any stand is read, though apfPublisher already holds the new file's value by
    // then.
    if (!altitude) throw ozk::UserErrorException(65, std::string("Parameter ") + "altitude" + " not found");
    apfAltitude = *altitude;
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirport.alt = static_cast<double>(*altitude);
    }
    airportName = lf_apfStringParameter(doc, "airport_name").value_or("");
    {
        std::lock_guard lock(standsMutex);
        // The reader appends to the global `stands`, not to standsOut, so the steps below need the
        // caller to have passed that very vector, with an earlier airport's stands already gone.
        lf_readParkPositions(doc, path);
    }
    quality = {lf_apfIntParameter(doc, "Qf_real").value_or(-1), lf_apfIntParameter(doc, "Qf_soft").value_or(-1)};

    const fs::path learnedPath = lf_learnedApfPath(path);
    // A learned file whose status cannot be read (a loop of links) is one that cannot be read: it is left
    // as it is, and parking goes on.
    std::error_code statusError;
    if (!fs::exists(learnedPath, statusError) && !statusError) {
        lf_noLearnedFile();
    } else {
        // When the learned file was neither read whole nor copied, the files saved beside it are
        // not taken in; apfTakenIn stays empty, so none of them is removed later.
        if (lf_readLearned(learnedPath, airportName, standsOut, apfHandmade))
            gf_takeInSavedBeside(learnedPath, standsOut);
        else
            apfUncopiedLearnedPath = learnedPath;
        // Replaces the figures read from the parking file above, which stay in force only when
        // there is no learned file.
        quality = gf_qualityFactor();
        if (apfHandmade) gf_logText("A handmade airport file overruled the archived file!");
        if (PARK_FAKE.get()) lf_fakeFill(path.stem().string(), standsOut);
    }
    gui.standCount = static_cast<std::int32_t>(standsOut.size());
    gf_invalidateBand(bottomPanelRect);

    // Numbered only now, because the merge may have added manual stands or replaced the whole
    // vector. A sid is the index plus one, so the stand at index 0 has sid 1.
    for (std::size_t i = 0; i < standsOut.size(); ++i)
        standsOut[i].sid = static_cast<std::int32_t>(i + 1);
    lf_findOverlaps(standsOut);

    gf_logText(
        fmt::format("Airport file read from \"{}\" for {}", (apfHandmade ? learnedPath : path).string(), airportName));
    gui.parkPublisher.set(apfPublisher);
    gui.parkHandmade = apfHandmade;
    gf_invalidateBand(bottomPanelRect);
    gf_logIndented(fmt::format("{:24}: {}", "publisher", apfPublisher));
    gf_logIndented(fmt::format("{:24}: {} ft", "altitude", apfAltitude));
    gf_logIndented(fmt::format("{:24}: {}", "num_parkpos", standsOut.size()));
    const std::string qualityText = lf_qualityFactorText(quality);
    gf_logIndented(fmt::format("{:24}: {}", "quality factor", qualityText));
    gf_logIndented(fmt::format("{:24}: {}", "RT traffic week", rtTrafficWeek));
    gui.qualityText.set(qualityText);
    gf_invalidateBand(bottomPanelRect);

    staticParkingActive = true;
    flushStaticButton.enable(true);
    // Cleared after the learned settings were applied, so that from here on the flag tells of
    // changes made since the load.
    parkingParamsChanged = false;
    apfFilePath = path;
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirportAltitude = static_cast<double>(*altitude);
    }
    gf_invalidateBand(bottomPanelRect);
    // The test comes last: an airport without stands also has its state and the window set before
    // the message is returned.
    return standsOut.empty() ? "no stands found" : "";
}

} // namespace

std::string gf_readApf(const fs::path &path, std::string &airportName, QualityFactor &quality,
                       std::vector<Stand> &standsOut) {
    {
        // The lock ends with this block, since lf_loadApf takes the same mutex itself.
        std::lock_guard lock(parkAirportMutex);
        if (parkAirport.code.empty()) return "gf_readApf, no park airport set";
    }
    // Reset before the load, so that a load that fails early leaves no learned paths or
    // passed-over elements of the previous airport for a later save.
    apfHandmade = false;
    apfAutoRange = false;
    apfUncopiedLearnedPath.clear();
    apfPassedOver.reset();
    apfTakenIn.clear();
    try {
        return lf_loadApf(path, airportName, quality, standsOut);
    } catch (const ozk::UserErrorException &) {
        // This handler has to stay ahead of the general one, which would reduce an error with a
        // number to plain message text.
        throw;
    } catch (const std::exception &e) {
        return fmt::format("exception in readApf: {}", e.what());
    }
}

// Needs the sids assigned, since they are what the lists hold. Clearing the lists first lets it
// run again on the same stands.
void lf_findOverlaps(std::vector<Stand> &standsOut) {
    for (Stand &stand : standsOut)
        stand.adjacent.clear();
    // Stands in latitude order: a pair lies too far apart to overlap once their latitude difference
    // alone exceeds what the larger radii could bridge. Stands without a finite latitude overlap
    // nothing (their distance is no number) and are left out.
    std::vector<std::size_t> order;
    double maxRadius = 0;
    for (std::size_t i = 0; i < standsOut.size(); ++i) {
        if (!std::isfinite(standsOut[i].lat)) continue;
        order.push_back(i);
        // The negated test also lets a radius that is no number through, but std::max then keeps
        // its first argument, so maxRadius stays a number.
        if (!(standsOut[i].radius <= maxRadius)) maxRadius = std::max(maxRadius, standsOut[i].radius);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return standsOut[a].lat < standsOut[b].lat; });
    for (std::size_t a = 0; a < order.size(); ++a) {
        const Stand &p = standsOut[order[a]];
        // The largest distance at which p can still overlap any stand. With p.radius 0.02 and
        // maxRadius 0.035 it is 0.055 / 1.1 = 0.05 nm; a stand 0.001 degrees further north is
        // about 0.06 nm away and ends the inner loop.
        const double reach = (p.radius + maxRadius) / overlapFactor;
        for (std::size_t b = a + 1; b < order.size(); ++b) {
            Stand &q = standsOut[order[b]];
            // Leaving the loop is enough because latitudes only grow from here on. Written negated
            // so that a reach that is no number ends it too.
            if (!((q.lat - p.lat) * nmPerDegreeLatitude <= reach)) break;
            if (p.sid != q.sid && lf_overlaps(p, q)) {
                // The inner loop meets each pair once, from its place earlier in latitude order,
                // so both stands are entered here.
                standsOut[order[a]].adjacent.push_back(q.sid);
                q.adjacent.push_back(p.sid);
            }
        }
    }
    // The lists in the order of the stands; sids are their places in it.
    for (Stand &stand : standsOut) {
        std::sort(stand.adjacent.begin(), stand.adjacent.end());
        stand.adjacent.shrink_to_fit();
    }
}

/*
 * Keeps the list of park airports, built from the user's text file and from the file names in the
 * third-party folder, with each entry's distance to the user aircraft. A read empties the list,
 * takes the text file first and then adds folder airports not yet listed. Codes are looked up with
 * gf_findAirport, so the airports list must be loaded before. In the other direction,
 * gf_writeParkAirports records only the front entry in the text file. gf_isParkAirport and
 * gf_sortParkAirports take no lock, so their caller must hold parkAirportsMutex where another
 * thread may change the list.
 */
#include "airports/park_airports.h"

#include "airports/airports_list.h"
#include "airports/parking_lookup.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/text_file.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// Recursive, so a thread that already holds it can still call gf_readParkAirports or
// gf_writeParkAirports.
std::recursive_mutex parkAirportsMutex;
std::list<ozk::ParkAirportEntry> parkAirports;
ozk::LatLon parkAirportsSortedAt;

namespace {

constexpr const char *fileName = "my_park_airports.txt";
constexpr std::size_t manyAirports = 3000;

const char *lf_plural(std::size_t n) {
    return n > 1 ? "s" : "";
}

// The file's lines; false when it cannot be opened.
bool lf_readFileLines(std::vector<std::string> &lines) {
    ozk::TextInFile file;
    if (!file.open(parkAirportsPath)) return false;
    file.readLines(lines);
    return true;
}

// Takes one line, "EGLL" or "EGLL,A12". The result is only ever set to false, so one unknown
// airport or stand marks the whole read, while wrong syntax and repeated codes are just logged.
void lf_parseParkAirportLine(bool &result, const std::string &line) {
    const std::vector<std::string> fields = gf_splitAtCommas(line);
    if (fields.empty()) return;
    if (fields.size() >= 3) {
        gf_logMarked(fmt::format("{}:{} wrong syntax, skipped", fileName, line));
        return;
    }
    const std::string &code = fields[0];
    const std::optional<Airport> airport = gf_findAirport(code);
    if (!airport) {
        gf_showMessage(fmt::format("airport {} is unknown", code), true);
        result = false;
        return;
    }
    if (gf_isParkAirport(code)) {
        gf_logMarked(fmt::format("{}:{} double, skipped", fileName, code));
        return;
    }
    const std::string stand = fields.size() == 2 ? fields[1] : std::string();
    // An unknown stand does not drop the airport: the entry is still added below with the stand
    // name as given.
    if (!stand.empty() && !gf_readApfForGateCheck(code, stand)) {
        gf_showMessage(fmt::format("{} stand {} is unknown", code, stand), true);
        result = false;
    }
    // The distance is a placeholder until gf_sortParkAirports computes it.
    parkAirports.push_back({code, stand, {airport->lat, airport->lon}, 0});
}

void lf_addFolderParkAirports() {
    if (!fs::exists(myThirdpartyFolder)) {
        gf_logText(fmt::format("{} not found", myThirdpartyFolder.string()));
        return;
    }
    const std::size_t before = parkAirports.size();
    for (const fs::directory_entry &entry : fs::directory_iterator(myThirdpartyFolder)) {
        if (!entry.is_regular_file()) continue;
        const std::string stem = entry.path().stem().string();
        // Airports from the text file come first and keep their reserved stand. The check also
        // sees entries added in this loop, so two files with the same stem give one entry.
        if (gf_isParkAirport(stem)) continue;
        // A file whose stem is no known airport code is passed over silently.
        if (const std::optional<Airport> airport = gf_findAirport(stem))
            parkAirports.push_back({stem, "", {airport->lat, airport->lon}, 0});
    }
    const std::size_t added = parkAirports.size() - before;
    if (added > 0)
        gf_logText(
            fmt::format("{} park airport{} added from \"{}\"", added, lf_plural(added), myThirdpartyFolder.string()));
}

// The line names the first entry's airport: it becomes "ICAO,STAND".
bool lf_updateParkAirportLine(std::string &line, const ozk::ParkAirportEntry &first) {
    const std::vector<std::string> fields = gf_splitAtCommas(line);
    // Compares the whole first field, so a longer code that merely starts the same does not match.
    if (fields.empty() || fields[0] != first.icao) return false;
    line = fmt::format("{},{}", first.icao, first.reservedStand);
    gf_logText(fmt::format("{}:{},{} updated stand", fileName, first.icao, first.reservedStand));
    return true;
}

// Such a character would change how the line reads back: stand "A,1" at EGLL would become
// "EGLL,A,1", three fields, which lf_parseParkAirportLine skips as wrong syntax.
bool lf_breaksLine(const std::string &text) {
    return text.find_first_of(",\r\n") != std::string::npos;
}

} // namespace

bool gf_readParkAirports(bool force) {
    std::lock_guard lock(parkAirportsMutex);
    bool result = true;
    parkAirports.clear();
    std::vector<std::string> lines;
    if (!lf_readFileLines(lines)) {
        gf_logText(parkAirportsPath.string() + " not found");
    } else {
        for (const std::string &line : lines)
            lf_parseParkAirportLine(result, line);
        // Counts the text file's airports only, as those from the folder are added later. The
        // warning below does not shorten the list.
        const std::size_t count = parkAirports.size();
        if (count > 0) gf_logText(fmt::format("{} park airport{} read from \"{}\"", count, lf_plural(count), fileName));
        if (count > manyAirports)
            gf_showMessage(fmt::format("Warning: There are a lot of airports ({}) in {}, that will cost VLMR much cpu "
                                       "time, and may give stutters",
                                       count, fileName),
                           true);
    }
    lf_addFolderParkAirports();

    ozk::LatLon user;
    {
        // Both coordinates are copied under one lock, so they belong to the same moment. It is
        // taken while parkAirportsMutex is held, so code that needs both must lock in this order
        // to avoid a deadlock.
        std::lock_guard userLock(userAcMutex);
        user = {userAcSnapshot.latitude, userAcSnapshot.longitude};
    }
    if (force || user.lat != parkAirportsSortedAt.lat || user.lon != parkAirportsSortedAt.lon)
        gf_sortParkAirports(user);

    gui.parkAirportsOk = result;
    gf_invalidateBand(controlAreaRect);
    return result;
}

bool gf_isParkAirport(const std::string &icao) {
    return std::any_of(parkAirports.begin(), parkAirports.end(),
                       [&](const ozk::ParkAirportEntry &e) { return e.icao == icao; });
}

void gf_sortParkAirports(ozk::LatLon userPosition) {
    parkAirportsSortedAt = userPosition;
    // All distances are set before the sort, since its comparison reads only the stored values.
    for (ozk::ParkAirportEntry &entry : parkAirports)
        entry.distanceNm = gf_distanceNm(entry.position, userPosition);
    // A stable sort of the reversed list leaves entries at the same distance in reverse order.
    parkAirports.reverse();
    // Entries A and B, both at 5 NM and in that order before, come out as B, A.
    parkAirports.sort(
        [](const ozk::ParkAirportEntry &a, const ozk::ParkAirportEntry &b) { return a.distanceNm < b.distanceNm; });
}

void gf_writeParkAirports() {
    std::lock_guard lock(parkAirportsMutex);
    if (parkAirports.empty()) return;
    // After gf_sortParkAirports the front entry is the nearest airport.
    const ozk::ParkAirportEntry &first = parkAirports.front();
    if (lf_breaksLine(first.reservedStand)) {
        gf_logMarked(
            fmt::format("{}:{} not updated: the stand name holds a comma or a line break", fileName, first.icao));
        return;
    }
    const std::string newLine =
        first.reservedStand.empty() ? first.icao : fmt::format("{},{}", first.icao, first.reservedStand);
    std::vector<std::string> lines;
    // What the write records, logged once it is done.
    std::string added;
    if (lf_readFileLines(lines)) {
        bool rewritten = false;
        // Stops at the first line that matches, so further lines with the same code stay as they
        // are.
        for (std::string &line : lines)
            if ((rewritten = lf_updateParkAirportLine(line, first))) break;
        if (!rewritten) {
            lines.insert(lines.begin(), newLine);
            added = fmt::format("{}:{} new entry", fileName, newLine);
        }
    } else {
        lines.push_back(newLine);
        added = fmt::format("{} created with {}", fileName, newLine);
    }
    // std::unique removes only neighbouring repeats, so the lines must be sorted first. The file
    // therefore ends up in byte order, not in the order the user typed.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // The text is empty when an existing line was rewritten, because lf_updateParkAirportLine has
    // logged that already.
    if (!gf_writeLines(lines, parkAirportsPath, ozk::FileWrite::wholeToDisk))
        gf_logMarked(fmt::format("{} could not be written, {} not recorded", parkAirportsPath.string(), newLine));
    else if (!added.empty())
        gf_logText(added);
}

/*
 * Keeps the scanned livery list in memory and carries it to and from an XML file. The writer puts
 * out one element per record in list order, and the reader takes them back in that order, so a
 * list sorted before saving needs no new sort. Both sides use the same element and attribute names
 * and must be changed together. Folder priority is not stored.
 */
#include "liveries/livery_data.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/xml.h"
#include "run_state/aircraft_records.h"
#include "run_state/status_line.h"

#include <tuple>

#include <fmt/format.h>
#include <pugixml.hpp>

std::vector<ozk::LiveryData> scannedLiveries;

namespace ozk {

std::string LiveryData::airlineTypeText() const {
    return gf_airlineTypeText(airline, type);
}

// The title decides only between records equal in airline, type and registration. Records that
// differ in cargo alone are equal here, so a stable sort leaves them in the order found.
bool LiveryData::operator<(const LiveryData &other) const {
    // std::string compares as unsigned bytes, a proper beginning first.
    return std::tie(airline, type, atcid, title) < std::tie(other.airline, other.type, other.atcid, other.title);
}

} // namespace ozk

bool lf_writeLiveriesScanned() {
    // An empty list counts as success, and a list file already on disk is left untouched.
    if (scannedLiveries.empty()) {
        return true;
    }
    pugi::xml_document doc;
    gf_writeMetaInfo(doc);
    auto liveries = doc.append_child("liveries");
    for (const auto &livery : scannedLiveries) {
        auto liv = liveries.append_child("liv");
        liv.append_attribute("airl") = livery.airline.c_str();
        liv.append_attribute("type") = livery.type.c_str();
        if (livery.cargo) {
            liv.append_attribute("cargo") = "true";
        }
        liv.append_attribute("title") = livery.title.c_str();
        liv.append_attribute("atcid") = livery.atcid.c_str();
    }
    const std::string path = liveriesScannedPath.string();
    if (!gf_saveXmlDocument(doc, liveriesScannedPath, ozk::FileWrite::wholeToDisk)) {
        gf_showError(fmt::format("{} could not be saved, liveries are scanned again at the next start", path));
        return false;
    }
    gf_logText(fmt::format("{} liveries in {}", scannedLiveries.size(), path));
    return true;
}

void lf_readLiveriesScanned() {
    scannedLiveries.clear();
    const std::string path = liveriesScannedPath.string();
    pugi::xml_document doc;
    // pugixml's result is also false for a file that exists but cannot be parsed, so both cases
    // end in error 51.
    if (!doc.load_file(path.c_str())) {
        throw ozk::UserErrorException(51, fmt::format("File {} not found", path));
    }
    gf_readMetaInfo(doc);
    const auto liveries = doc.child("liveries");
    if (!liveries) {
        throw ozk::UserErrorException(52, fmt::format("{} does not contain a <liveries> section", path));
    }
    for (const auto liv : liveries.children("liv")) {
        // The values are matched to the fields of LiveryData by position. Four of them are
        // strings, so a changed order would still compile and mix up the fields.
        scannedLiveries.push_back({gf_getAttrString(liv, "airl"), gf_getAttrString(liv, "type"),
                                   gf_getAttrString(liv, "title"), gf_getAttrString(liv, "atcid"), 0,
                                   gf_getAttrBool(liv, "cargo")});
    }
    if (scannedLiveries.empty()) {
        throw ozk::UserErrorException(53, path + " does not contain liveries");
    }
    gf_logText(fmt::format("No scan done, {} liveries read from {}", scannedLiveries.size(), path));
}

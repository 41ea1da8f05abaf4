/*
 * Turns plain tables into parking XML and link files. writeParkingFile builds the whole document
 * in memory: the optional meta block, the parameters in table order, then one parkpos per stand
 * with its opt elements inside, and saves it once at the end. largeParkingTable makes such a table
 * from counts by fixed arithmetic, so the same arguments give the same table.
 */
#include "tests/support/parking_builder.h"

#include "core/xml.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ozk::test {

namespace {

void lf_attr(pugi::xml_node node, const char *name, const std::string &value) {
    node.append_attribute(name).set_value(value.c_str());
}

void lf_writeOpt(pugi::xml_node parkpos, const ParkingOpt &row) {
    pugi::xml_node opt = parkpos.append_child("opt");
    lf_attr(opt, "reg", row.reg);
    if (!row.airline.empty()) lf_attr(opt, "airl", row.airline);
    if (!row.type.empty()) lf_attr(opt, "type", row.type);
    if (row.soft) lf_attr(opt, "soft", "true");
    lf_attr(opt, "day", std::to_string(row.day));
    lf_attr(opt, "hh", row.hh);
    if (!row.cs.empty()) lf_attr(opt, "cs", row.cs);
}

void lf_writeStand(pugi::xml_node parkpositions, const ParkingStand &row) {
    pugi::xml_node parkpos = parkpositions.append_child("parkpos");
    lf_attr(parkpos, "id", row.id);
    // Six decimals keep a position to about 0.1 m; headings and radii are rounded to tenths.
    lf_attr(parkpos, "latitude", fmt::format("{:.6f}", row.lat));
    lf_attr(parkpos, "longitude", fmt::format("{:.6f}", row.lon));
    lf_attr(parkpos, "heading", fmt::format("{:.1f}", row.headingDeg));
    lf_attr(parkpos, "radius", fmt::format("{:.1f}", row.radiusM));
    // A helicopter stand gets the heli attribute in place of cargo, so the row's cargo flag has no
    // effect on it.
    if (row.heli)
        lf_attr(parkpos, "heli", "true");
    else
        lf_attr(parkpos, "cargo", row.cargo ? "true" : "false");
    lf_attr(parkpos, "ramp", row.ramp ? "true" : "false");
    for (const ParkingOpt &opt : row.opts)
        lf_writeOpt(parkpos, opt);
}

} // namespace

ParkingParameters archiveParameters(const std::string &airportName, const std::string &publisher, int altitude,
                                    int standCount, int qfReal, int qfSoft, int rtTrafficWeek) {
    return {{"airport_name", airportName},
            {"publisher", publisher},
            {"altitude", std::to_string(altitude)},
            {"num_parkpos", std::to_string(standCount)},
            {"Qf_real", std::to_string(qfReal)},
            {"Qf_soft", std::to_string(qfSoft)},
            {"RT_traffic_week", std::to_string(rtTrafficWeek)}};
}

ParkingFileTable largeParkingTable(int standCount, int entryCount, const std::string &registrationPrefix) {
    ParkingFileTable table;
    table.parameters = archiveParameters("Large Airport", "stock", 80, standCount, 60, 20);
    for (int s = 0; s < standCount; ++s)
        table.stands.push_back({fmt::format("G{}", s),
                                51.0 + s * 1e-4,
                                -0.4 + s * 1e-4,
                                static_cast<double>(s % 360),
                                30.0,
                                s % 7 == 0,
                                false,
                                false,
                                {}});
    for (int e = 0; e < entryCount; ++e) {
        // Starts run from 0 to 39, so the last of the four half-hours is at most 42 and stays
        // within a day's 48.
        const int hour = e % 40;
        // The remainder picks the stand, so standCount must be above zero when there are entries.
        // With 10 stands, entry 43 goes to G3 as G-002B, day 2, half-hours 3,4,5,6, and is not
        // soft, as 43 % 5 is 3.
        table.stands[e % standCount].opts.push_back(
            {fmt::format("{}-{:04X}", registrationPrefix, e), "BAW", "A320", fmt::format("BAW{}:BAW{}", e, e + 1),
             1 + e % 7, fmt::format("{},{},{},{}", hour, hour + 1, hour + 2, hour + 3), e % 5 == 0});
    }
    return table;
}

void writeParkingFile(const fs::path &path, const ParkingFileTable &table) {
    pugi::xml_document doc;
    // Added before any other element, so that the meta block stands first in the file.
    if (table.meta && !gf_writeMetaInfo(doc)) throw std::runtime_error("meta block not added");
    pugi::xml_node parameters = doc.append_child("parameters");
    for (const auto &[name, value] : table.parameters)
        gf_addXmlParameter(parameters, name, value);
    pugi::xml_node parkpositions = doc.append_child("parkpositions");
    for (const ParkingStand &stand : table.stands)
        lf_writeStand(parkpositions, stand);
    // A bare file name has an empty parent path, for which there is no folder to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    if (!doc.save_file(path.c_str())) throw std::runtime_error("cannot write " + path.string());
}

void writeLinkFile(const fs::path &path, const fs::path &target) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << target.string() << "\r\n";
    // A failed open shows here too, as writing to an unopened stream leaves it in the failed
    // state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace ozk::test

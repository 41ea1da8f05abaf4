// Writes airport parking files and link files from plain tables, for tests and the demo world. The
// files are written element by element as the parking archive holds them, independently of the
// program's own writer.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ozk::test {

// One opt element; empty texts are left out, except reg, day and hh which are always written.
struct ParkingOpt {
    std::string reg;
    std::string airline;
    std::string type;
    std::string cs;
    int day = 1;
    std::string hh;
    bool soft = false;
};

// One parkpos element, in the full form.
struct ParkingStand {
    std::string id;
    double lat = 0.0;
    double lon = 0.0;
    double headingDeg = 0.0;
    double radiusM = 20.0;
    bool cargo = false;
    bool ramp = false;
    bool heli = false;
    std::vector<ParkingOpt> opts;
};

using ParkingParameters = std::vector<std::pair<std::string, std::string>>;

struct ParkingFileTable {
    ParkingParameters parameters; // name, value; in this order
    std::vector<ParkingStand> stands;
    bool meta = true; // write the program's meta block first
};

// The parameters of an archived file: airport_name, publisher, altitude, num_parkpos, Qf_real, Qf_soft
// and RT_traffic_week.
ParkingParameters archiveParameters(const std::string &airportName, const std::string &publisher, int altitude,
                                    int standCount, int qfReal = -1, int qfSoft = -1, int rtTrafficWeek = 1);

// A large airport: stands G0, G1, ... in a row with the entries dealt out over them in turn (each entry
// n: registration {prefix}-{n:04X}, four half-hours, a fifth of them soft).
ParkingFileTable largeParkingTable(int standCount, int entryCount, const std::string &registrationPrefix = "G");

// Writes the file, creating its folder; throws std::runtime_error when it cannot.
void writeParkingFile(const std::filesystem::path &path, const ParkingFileTable &table);
// A link file whose first line is the target path.
void writeLinkFile(const std::filesystem::path &path, const std::filesystem::path &target);

} // namespace ozk::test

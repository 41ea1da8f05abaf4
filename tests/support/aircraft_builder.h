// Writes installed AI aircraft as the simulator keeps them: an aircraft.cfg (or sim.cfg) with a [General]
// section and one [fltsim.N] section per livery, and beside it the model and texture folders and the
// flight-model (.air) file the sections name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ozk::test {

// One [fltsim.N] section; a key whose value is empty is not written.
struct FltsimLivery {
    std::string title{};
    std::string parkingCodes{};            // atc_parking_codes
    std::string parkingTypes = "GATE";     // atc_parking_types
    std::string atcId{};                   // atc_id
    std::string model{};                   // model=: the folder model.<model>, "model" for an empty value
    std::string texture{};                 // texture=: the folder texture.<texture>, "texture" for an empty value
    std::string sim = "sim";               // sim=: the file <sim>.air
    std::vector<std::string> extraLines{}; // written as they stand at the end of the section
};

struct FixtureAircraft {
    std::string atcModel = "B738"; // in [General]
    std::vector<FltsimLivery> liveries{};
    std::string fileName = "aircraft.cfg";
    bool utf16 = false; // UTF-16 little endian with its byte-order mark, else 8-bit text
};

// The file's lines: [General] with atc_model, then [fltsim.0], [fltsim.1], ... in livery order.
std::vector<std::string> aircraftCfgLines(const FixtureAircraft &aircraft);
// Lines written with CR LF ends, as 8-bit text or as UTF-16 little endian with its mark.
void writeCfgLines(const std::filesystem::path &path, const std::vector<std::string> &lines, bool utf16 = false);
// The folders model.<model> and texture.<texture> (each holding one file) and the file <sim>.air.
void writeSectionFiles(const std::filesystem::path &folder, const FltsimLivery &livery);
// The aircraft file in the folder (made with its parents) and every section's files; returns the file.
std::filesystem::path writeAircraft(const std::filesystem::path &folder, const FixtureAircraft &aircraft);

} // namespace ozk::test

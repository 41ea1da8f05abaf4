/*
 * Builds aircraft folders on disk for tests. The description of an aircraft is first turned into
 * the lines of its configuration file, which are then written as UTF-8 or UTF-16, and each livery
 * gets small placeholder model, texture and air files next to it. writeAircraft runs these steps
 * in turn and returns the path of the configuration file, while the separate steps can also be
 * used alone.
 */
#include "tests/support/aircraft_builder.h"

#include "platform/utf.h"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ozk::test {

namespace {

// An empty value gives the plain folder name: "model" for an empty one, "model.b738" for "b738".
std::string lf_folderName(const std::string &kind, const std::string &value) {
    return value.empty() ? kind : kind + "." + value;
}

// An empty value leaves the key out altogether, so a test can describe a file in which the key is
// missing.
void lf_addKey(std::vector<std::string> &lines, const char *key, const std::string &value) {
    if (!value.empty()) lines.push_back(std::string(key) + "=" + value);
}

} // namespace

std::vector<std::string> aircraftCfgLines(const FixtureAircraft &aircraft) {
    std::vector<std::string> lines{"[General]"};
    lf_addKey(lines, "atc_model", aircraft.atcModel);
    lines.push_back("performance=fixture");
    for (std::size_t i = 0; i < aircraft.liveries.size(); ++i) {
        const FltsimLivery &livery = aircraft.liveries[i];
        lines.push_back("");
        // Sections are numbered from 0 in the order of the liveries, without gaps.
        lines.push_back("[fltsim." + std::to_string(i) + "]");
        lf_addKey(lines, "title", livery.title);
        lf_addKey(lines, "sim", livery.sim);
        lf_addKey(lines, "model", livery.model);
        lf_addKey(lines, "texture", livery.texture);
        lf_addKey(lines, "atc_id", livery.atcId);
        lf_addKey(lines, "atc_parking_codes", livery.parkingCodes);
        lf_addKey(lines, "atc_parking_types", livery.parkingTypes);
        lines.push_back("ui_manufacturer=Fixture");
        // Extra lines come last in their section, so they still belong to this livery and not to
        // the next.
        lines.insert(lines.end(), livery.extraLines.begin(), livery.extraLines.end());
    }
    return lines;
}

void writeCfgLines(const fs::path &path, const std::vector<std::string> &lines, bool utf16) {
    // A bare file name has no parent, and there is no folder to create for it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    // Binary mode keeps the line ends and the UTF-16 bytes exactly as built.
    std::ofstream file(path, std::ios::binary);
    if (!utf16) {
        file << text;
        return;
    }
    const auto units = win32::utf8ToUtf16(text);
    if (!units) throw std::invalid_argument("fixture text is no UTF-8");
    // The byte order mark for little-endian UTF-16, followed by each unit with its low byte first:
    // "A" becomes 41 00.
    file << "\xFF\xFE";
    for (const char16_t unit : *units)
        file << static_cast<char>(unit & 0xFF) << static_cast<char>(unit >> 8);
}

void writeSectionFiles(const fs::path &folder, const FltsimLivery &livery) {
    // Liveries that share a model or texture folder are no problem: the folder may exist already,
    // and the same content is written again.
    const fs::path model = folder / lf_folderName("model", livery.model);
    const fs::path texture = folder / lf_folderName("texture", livery.texture);
    fs::create_directories(model);
    fs::create_directories(texture);
    std::ofstream(model / "aircraft.mdl", std::ios::binary) << "mdl";
    std::ofstream(texture / "texture.cfg", std::ios::binary) << "[fltsim]";
    std::ofstream(folder / (livery.sim + ".air"), std::ios::binary) << "air";
}

fs::path writeAircraft(const fs::path &folder, const FixtureAircraft &aircraft) {
    const fs::path file = folder / aircraft.fileName;
    writeCfgLines(file, aircraftCfgLines(aircraft), aircraft.utf16);
    for (const FltsimLivery &livery : aircraft.liveries)
        writeSectionFiles(folder, livery);
    return file;
}

} // namespace ozk::test

// One [fltsim.N] section of an aircraft.cfg into livery records: its keys, the model, texture and
// flight-model files it names beside the file, and one record per airline code of atc_parking_codes.
// Whatever makes a section unusable is a report or log line, never an error.
#pragma once

#include "liveries/aircraft_cfg.h"
#include "liveries/livery_data.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ozk {

// What a section says while it is read; a value counts as set when it is not empty.
struct FltsimSection {
    std::string_view header; // the [fltsim.N] line as read: names the section in report lines
    std::string title;
    std::string parkingCodes;
    std::string parkingTypes;
    std::string registration;
    std::string model;
    std::string sim;
    std::string texture;
    bool unique = true; // no record of the section has claimed the title yet
};

// How a section's lines are read: with or without its airline codes, and by which registration rules.
struct SectionReading {
    bool parkingCodes = true;
    std::string (*registration)(std::string_view value, std::string_view title) = nullptr;
};

// The files a section names in the aircraft folder.
enum class SectionFile { model, texture, sim };

} // namespace ozk

// "<folder text> <header> <what>", the form of incompleteSectionReport's lines.
std::string gf_incompleteSectionLine(const ozk::AircraftCfgFile &file, const ozk::FltsimSection &section,
                                     std::string_view what);
// That line to incompleteSectionReport.
void gf_reportIncompleteSection(const ozk::AircraftCfgFile &file, const ozk::FltsimSection &section,
                                std::string_view what);
// The first model, sim and texture line of a section count; every other line is ignored here.
void gf_readSectionFileKey(ozk::FltsimSection &section, std::string_view line);
// The model. and texture. folders and the .air file, tested in the given order. At the first that is not
// there, "<path> <header> does not exist" goes to incompleteSectionReport and the answer is false; a
// status that cannot be had for another reason than a missing path is thrown ("status").
bool gf_sectionFilesExist(const ozk::FltsimSection &section, const ozk::AircraftCfgFile &file,
                          std::initializer_list<ozk::SectionFile> order);

// Every line of the section (header line first) by the first key rule that applies. False, after its
// report line, when a key stands twice.
bool gf_readSectionLines(ozk::FltsimSection &section, std::span<const std::string> lines,
                         const ozk::AircraftCfgFile &file, const ozk::SectionReading &reading);
// The section's files exist, it has a title (else reported) and the title is no don't-use title.
bool gf_sectionUsable(const ozk::FltsimSection &section, const ozk::AircraftCfgFile &file,
                      std::initializer_list<ozk::SectionFile> order);

// dontUseTitles as a set for the sections' test: indexed once they are read, before the search.
void gf_indexDontUseTitles();
bool gf_isDontUseTitle(std::string_view title);

// The section's records (lines header first), in the ascending order of its airline codes. An exception
// is logged and thrown on.
std::vector<ozk::LiveryData> lf_procesFltSimSection(std::int32_t priority, std::span<const std::string> lines,
                                                    const std::string &type, const ozk::AircraftCfgFile &file);
// One airline code of the section: fixed, tested, and made into a record appended to records.
void lf_liveryForAirlineCode(ozk::FltsimSection &section, std::string code, std::int32_t priority,
                             const std::string &type, const ozk::AircraftCfgFile &file,
                             std::vector<ozk::LiveryData> &records);
// The registration of an atc_id value: cut at ";", one piece of at most 12 characters without "*";
// otherwise empty, with a log line for the first bad piece.
std::string gf_fltsimRegistration(std::string_view value, std::string_view title);

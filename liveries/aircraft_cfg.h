// One installed AI aircraft's aircraft.cfg (or sim.cfg) into its livery records: the key lines, the
// [fltsim.N] numbering check, the file's type from atc_model, the cut into sections, and the records the
// sections make. What makes a file or section unusable goes to the scan report lists (scan_reports.h).
#pragma once

#include "liveries/livery_data.h"
#include "platform/paths.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ozk {

// One aircraft file as the folder search finds it.
struct AircraftCfgFile {
    AircraftCfgFile(std::filesystem::path path, std::string text,
                    std::shared_ptr<const paths::FolderListing> folderListing = nullptr,
                    std::uint64_t walkPosition = 0);

    std::filesystem::path path; // where it is read, and beside which its files are looked for
    std::string text;           // its Windows path text: names it in report lines; the path tests read it
    std::string folderText;     // text up to its last backslash (empty without one): names the aircraft
    // The listing of the file's folder the search made, in which its files are looked up; none: the
    // file system is asked.
    std::shared_ptr<const paths::FolderListing> folderListing;
    // Its place in the rescan's walk, rising from 1: of two files with one title the earlier keeps it.
    // Files outside a search all have 0, and the first to claim a title keeps it.
    std::uint64_t walkPosition = 0;
};

// A record's claim on its title: the place in the walk of its file, and the line that goes to
// incompleteSectionReport when a file earlier in the walk holds the title.
struct TitleClaimant {
    std::uint64_t walkPosition = 0;
    std::string lostLine;
};

} // namespace ozk

inline constexpr std::string_view titleKey = "title";
inline constexpr std::string_view parkingCodesKey = "atc_parking_codes";
inline constexpr std::string_view parkingTypesKey = "atc_parking_types";
inline constexpr std::string_view atcIdKey = "atc_id";
inline constexpr std::string_view modelKey = "model";
inline constexpr std::string_view simKey = "sim";
inline constexpr std::string_view textureKey = "texture";
inline constexpr std::string_view atcModelKey = "atc_model";

// The value of a line that holds the key: the whole line is blanks, the key in any letter case, blanks,
// "=", blanks, the value and blanks, where the value runs from the first to the last non-blank character
// and holds no line end. Empty when the line holds no such key or the value would be blank.
std::string_view gf_keyValue(std::string_view line, std::string_view key);

// The number text of a section header line, "10000" for a header line whose number cannot be read,
// empty for any other line (also for one that starts with "//").
std::string lf_fltsimSectionNumber(std::string_view line);
// The section numbers must be 0 to n-1, each once, in any order. A file without sections passes (and is
// listed as empty).
bool lf_checkFltsimNumbering(const std::vector<std::string> &lines, const ozk::AircraftCfgFile &file);
// The first atc_model value of the file, wherever it stands, when it is a known type or has a fix; else
// empty, with its report line.
std::string lf_atcModelOfFile(const ozk::AircraftCfgFile &file, const std::vector<std::string> &lines);
// BOE, AIB, EMB, BBA and AED: parking codes of an aircraft maker, which mean no airline.
bool lf_isManufacturerCode(std::string_view code);

// The record of the values. With unique set the title is claimed in scannedTitles first: a claim held by
// a file later in the walk is taken over (and that file's lost lines reported); when a file at the same
// or an earlier place holds it the record is empty (no airline). Without unique the record joins the
// claim its section made, and is empty when an earlier file has taken the title over meanwhile.
ozk::LiveryData lf_makeLiveryData(std::int32_t priority, std::string airline, std::string type, bool cargo,
                                  std::string title, std::string registration, bool unique,
                                  const ozk::TitleClaimant &claimant);
// True when the title is held by the file at that place in the walk. Final once every file before it has
// ended, as when the search collects its result.
bool gf_holdsTitle(std::uint64_t walkPosition, std::string_view title);

// Hands every [fltsim.N] section (header line first) to process, in file order. A line that is no header
// ends the open section when it holds a "[" before index bracketLimit (anywhere for npos); such a line and
// the lines before the first header belong to no section.
void gf_forEachFltsimSection(const std::vector<std::string> &lines, std::size_t bracketLimit,
                             const std::function<void(std::span<const std::string>)> &process);

// Reads the file's lines in its encoding. False when no encoding is found (logged as "no character set
// found" when asked) or the lines cannot be read; throws the file system's "file_size" error.
bool gf_readAircraftCfgLines(const ozk::AircraftCfgFile &file, std::vector<std::string> &lines,
                             bool logMissingEncoding);

// The file task of an aircraft.cfg or sim.cfg file: its records, section by section in file order. A
// failure is logged and thrown on.
std::vector<ozk::LiveryData> lf_searchLiveriesinFile(std::int32_t priority, const ozk::AircraftCfgFile &file);

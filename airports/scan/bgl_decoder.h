// The airport records of a compiled scenery file (BGL): each airport with a valid ICAO ident becomes an
// AirportFile with its name, altitude and stands (parking positions and helipads), which the archive
// link step links or writes. What is skipped is told in the scan report.
#pragma once

#include "airports/parking_file.h"
#include "airports/scan/bgl_words.h"
#include "core/geodesy.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Exactly ".BGL" or ".bgl".
bool lf_isBglFile(std::string_view extension);
// The quick test before a task starts: the section table (read alone) lists an airport section.
bool lf_hasAirportSection(const std::filesystem::path &path);
// The task body for one file; pathText is its Windows path, used in reports and as the BGL path. A fault
// (a read past the last word, a folder that cannot be made) is reported and thrown on.
void lf_toParkingPositions(const std::filesystem::path &path, const std::string &pathText);
// Decodes every airport section of the words: the records of each of its subsections, within the extent
// the subsection table gives them, so that every airport record is decoded once.
void lf_decodeBglWords(const ozk::BglWords &words, const std::string &pathText);

// The four-character ident packed in base 38 above bit 5; valid only with four characters, none blank.
std::string lf_decodeIdentifierOrRegionCode(std::uint32_t packed, bool &valid);
// Feet of an altitude in millimetres, 0 outside -20..10000 ft.
std::int32_t lf_altitudeFeet(std::int32_t millimetres);

// State of one airport record's decoding.
struct AirportDecoding {
    int helipadCounter = 1; // the number of the next helipad
    std::vector<ozk::LatLon> helipadPositions;
    std::unordered_set<std::string> parkingIds;
    bool duplicates = false; // a parking id took a letter
};

// One airport record of length words (its size / 4) at index; 0x00AB is the newer form.
void lf_processAirportRecord(std::size_t index, const ozk::BglWords &words, bool newForm, std::int64_t length,
                             const std::string &ident, const std::string &pathText);
// The name subrecord's text (Windows-1252 read, UTF-8 returned), at most 45 characters.
std::string lf_decodeAirportNAME(const ozk::BglWords &words, std::size_t index);
void lf_decodeHelipad(std::size_t index, const ozk::BglWords &words, AirportFile &file, AirportDecoding &state);
void lf_decodeParkingList(std::size_t index, const ozk::BglWords &words, AirportFile &file, AirportDecoding &state,
                          bool newForm, const std::string &pathText);
// The letters that start a stand id of a name code 0..63.
std::string lf_standIdLetters(unsigned code);
// In each group of ids that took letters, the largest radius gets the plain id, the next ones a to f.
void lf_renameDuplicateStands(AirportFile &file);
void lf_renameStandGroup(AirportFile &file, const std::string &base);

// Windows-1252 text as UTF-8.
std::string gf_windows1252ToUtf8(std::string_view text);

// Where an airport's parking file lies (archived, generated, linked, learned), small queries on a
// parking file, and the quality factor of the park airport's history.
#pragma once

#include "airports/parking_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// True for a code of ASCII letters and digits only; any other code finds no file.
bool gf_isPlainIcao(std::string_view icao);
// The publisher as one folder name: the text itself when it is one plain path component, else
// "unknown".
std::string gf_publisherFolderName(std::string_view publisher);

// "{ICAO}.xml" and "{ICAO}.txt".
std::filesystem::path lf_apfXmlName(const std::string &icao);
std::filesystem::path lf_apfLinkName(const std::string &icao);

// Some parking file or link file exists for the airport (a link counts whether or not its target does).
bool gf_airportFileExists(const std::string &icao);
// The parking file to use: a linked or generated file of my_thirdparty, then of my_ORBX, then the
// stock archive's; empty when there is none.
std::filesystem::path gf_findApf(const std::string &icao);
// The first line of a link file as a path; empty when the file cannot be read, has no line, or names
// a place outside airports/archive (logged).
std::filesystem::path lf_readLinkFile(const std::filesystem::path &path);
// The learned file beside a parking file's place: archive -> learned, my_ORBX -> learned/ORBX,
// my_thirdparty -> learned/thirdparty/{publisher}.
std::filesystem::path lf_learnedApfPath(const std::filesystem::path &path);
// The airport's parking file has a parkpos with this id.
bool gf_readApfForGateCheck(const std::string &icao, const std::string &stand);
// airports/archive/stock/{ICAO}.xml loads and rates its history (Qf_real or Qf_soft at least 0).
bool gf_hasArchivedQuality(const std::string &icao);
// The num_parkpos parameter; 0 when the file cannot be loaded or has none.
std::int32_t gf_apfNumParkpos(const std::filesystem::path &path);
// The publisher parameter; "" when the file cannot be loaded or has none.
std::string lf_apfPublisher(const std::filesystem::path &path);

// The rating of the history of stands, real and soft entries apart.
QualityFactor gf_qualityFactor();
// The same of other stands (the ones a save keeps).
QualityFactor gf_qualityFactorOf(const std::vector<Stand> &rated);
// "  " without data, "real/soft" while real is below 45, else real alone.
std::string lf_qualityFactorText(QualityFactor qf);
// MAX_FIT := v within its limits, MAX_FIT_FL follows in hours and shows it; logged.
void lf_setMaxFit(std::int32_t halfHours);

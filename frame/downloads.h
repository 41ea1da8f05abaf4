// Downloads from the maker's server: files over libcurl, the version files of the four items, and the
// updates of the registration codes and the data base. Every call makes its own easy handle, so any
// thread may call it; the one file "version.json" is shared under a mutex.
#pragma once

#include "core/curl.h"
#include "core/errors.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

// A transfer that receives nothing for this long fails; so does a connection not made in time.
inline constexpr std::chrono::seconds downloadStallLimit{30};
inline constexpr std::chrono::seconds downloadConnectLimit{30};

// Downloads url into path; true on success. The bytes go to path + ".part" first, which replaces path
// only when the transfer has ended with an HTTP status of 2xx; otherwise path is left as it was and the
// part file is removed. Text mode writes every line feed not already preceded by CR as CR LF. Once an
// exit is asked the transfer ends as a failure within about a second, so the exit's wait for the
// threads that download is short.
bool gf_downloadFile(CURL *handle, std::string_view url, const std::filesystem::path &path, bool binary);

// downloadBaseUrl followed by the path.
std::string gf_downloadUrl(std::string_view path);

// Downloads the version file into "version.json", reads its first line and deletes it; 0.0.0 when
// the download fails or the file holds no version.
ozk::Version gf_fetchVersion(CURL *handle, std::string_view url);

// The version files of the program, the registration codes, the data base and the parking archive.
// With downloadBaseUrl empty no request is made: one log line, and 0.0.0.
ozk::Version gf_fetchProgramVersion();
ozk::Version gf_fetchAigVersion();
ozk::Version gf_fetchDbaseVersion();
ozk::Version gf_fetchArchiveVersion();

// Bring input\regcodesAIG\AIG-regcodes.xml and input\dbase.xml up to date when the server's version
// is newer than the setting or the file is missing. A file that cannot be copied into place raises its
// file-system error, and the version setting stays.
void gf_updateAigRegcodes();
void gf_updateDbase();

// "==> New version{} for: {}" naming the items newer on the server; empty when none is.
std::string gf_newVersionsText();

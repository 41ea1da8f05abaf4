// The historical parking archive: its download from the maker's server, its unpacking into
// airports\archive and its two documents in docs.
#pragma once

#include "frame/zip_archive.h"

#include <cstdint>
#include <filesystem>
#include <optional>

// Checks the server's version and, when needed, downloads and installs the archive; true when a new
// archive was installed (ARCHIVE_VERSION then holds its version).
bool gf_updateArchive();
// True when airports\archive or one of its folders stock, ORBX and thirdparty does not exist.
bool gf_archiveFoldersMissing();

// Every entry of the zip through lf_extractArchiveEntry; the number written, nullopt (logged) when the
// file is no zip that can be opened.
std::optional<int> gf_extractArchive(const std::filesystem::path &zipPath);
// Writes one .xml entry to airports\ followed by its name and counts it; every 300 shows the progress.
// A name that could leave the airports folder, an entry that cannot be read and a file that cannot be
// written are logged and not counted; folder entries and other files are skipped.
void lf_extractArchiveEntry(int &counter, const ozk::ZipArchive &zip, std::uint64_t index);

// The program's own update: the installer package of a newer version is downloaded and unpacked into
// install_new_version.exe in the program folder, for the user to run. The program never runs it.
#pragma once

#include "core/errors.h"
#include "frame/zip_archive.h"

#include <cstdint>
#include <filesystem>

// With a newer version on the server and its installer unpacked, ends the start-up with user error 99
// naming folder\install_new_version.exe; otherwise returns (a failed download is shown).
void gf_checkProgramUpdate(const std::filesystem::path &folder);
// Downloads and unpacks the installer of that version; true when install_new_version.exe was written.
// The package file is deleted afterwards.
bool gf_downloadInstaller(const ozk::Version &version);
// Writes one entry over install_new_version.exe in 512 KiB pieces: result := true when it was written
// whole. A folder entry is skipped; an entry that cannot be read or written leaves no file and makes
// result false.
void lf_extractInstallerEntry(bool &result, const ozk::ZipArchive &package, std::uint64_t index);

/*
 * Decides from the server's version, the local version and the folders on disk whether the parking
 * archive must be fetched, then downloads the zip, makes the folders and unpacks the .xml entries
 * one by one. Entry names and the publisher names derived from them are checked before a path is
 * built from them. A single entry that fails is logged and the rest goes on, while a failed
 * download or a zip that cannot be opened ends the update with the local version unchanged, so a
 * later call tries again.
 */
#include "frame/archive_update.h"

#include "core/curl.h"
#include "core/file_write.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "frame/downloads.h"
#include "liveries/dbase.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr int progressStep = 300;
// Far above the largest parking file of an airport: a larger entry is refused.
constexpr std::size_t maxParkingFileBytes = std::size_t{64} << 20;

bool lf_isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A relative path of forward-slash components that stays below the folder it is appended to: no root,
// no drive, no backslash (a separator on Windows) and no "..".
bool lf_staysInside(std::string_view name) {
    // An empty name would give the folder itself, and a leading slash makes the path append drop
    // the folder on its left.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    // "C:x.xml" has no slash at all, yet on Windows appending it can replace the whole path, so
    // the drive prefix is tested on its own.
    if (name.size() >= 2 && lf_isDriveLetter(name[0]) && name[1] == ':') return false;
    // Compares whole components, so "a/../b" is refused while "a..b" passes. For "a/b" the parts
    // start at 0 and 2, and from then becomes 4, past the size of 3, which ends the loop. A
    // trailing slash gives one last empty part, which is harmless.
    for (std::size_t from = 0; from <= name.size();) {
        const std::size_t slash = std::min(name.find('/', from), name.size());
        if (name.substr(from, slash - from) == "..") return false;
        from = slash + 1;
    }
    return true;
}

// One folder name, to be made directly in the folder it is appended to.
bool lf_isPlainFolderName(std::string_view name) {
    // "." has to be excluded here because it passes lf_staysInside but names the parent folder
    // itself.
    return lf_staysInside(name) && name != "." && name.find('/') == std::string_view::npos;
}

// Makes one level only, so the parent must exist already; a failure to create the folder throws.
void lf_makeFolder(const fs::path &folder) {
    if (!fs::exists(folder)) fs::create_directory(folder);
}

// Fetches one of the archive's documents into docs.
void lf_downloadArchiveDoc(const fs::path &destination) {
    // The bare file name puts the download in the working directory. The document in docs is
    // replaced only after a complete download, so a failed one leaves the old document as it was.
    const fs::path fileName = destination.filename();
    const CurlHandle handle = gf_curlEasyInit();
    if (!gf_downloadFile(handle.get(), gf_downloadUrl("/downloads/docs/" + fileName.string()), fileName, false)) {
        gf_logMarked(fmt::format("downloading {} failed?", destination.string()));
        return;
    }
    std::error_code error;
    if (gf_replaceFile(fileName, destination, error))
        gf_logText(fmt::format("{} downloaded", fileName.string()));
    else
        gf_logMarked(fmt::format("writing {} failed?", destination.string()));
    // Removing a file that is no longer there is no error, so this works whether or not the
    // replacement left the download behind.
    fs::remove(fileName);
}

} // namespace

bool gf_archiveFoldersMissing() {
    for (const fs::path *folder : {&archiveFolder, &archiveStockFolder, &archiveOrbxFolder, &archiveThirdpartyFolder})
        if (!fs::exists(*folder)) return true;
    return false;
}

void lf_extractArchiveEntry(int &counter, const ozk::ZipArchive &zip, std::uint64_t index) {
    const std::string name = zip.entryName(index);
    if (name.ends_with('/') || !name.ends_with(".xml")) return;
    // Comes before any folder or file is made from the name.
    if (!lf_staysInside(name)) {
        gf_logMarked(fmt::format("zip entry \"{}\" refused: it would land outside {}", name, airportsFolder.string()));
        return;
    }
    // The publisher is checked separately because it becomes a single folder directly below
    // thirdparty. Neither log message ends the entry: it is still read and its write tried.
    if (name.find("thirdparty") != std::string::npos) {
        const std::string publisher = gf_publisherOf(name);
        if (publisher == "unknown")
            gf_logMarked(fmt::format("pub {} not found", name));
        else if (!lf_isPlainFolderName(publisher))
            gf_logMarked(fmt::format("pub {} of {} is no folder name", publisher, name));
        else
            lf_makeFolder(archiveThirdpartyFolder / publisher);
    }
    // The limit of 64 << 20 is 67,108,864 bytes; exceeding it has a code of its own, so it is
    // logged apart from read errors.
    ozk::ZipArchive::ReadResult code = 0;
    const std::optional<std::string> text = zip.readAsText(index, maxParkingFileBytes, code);
    if (code == ozk::ZipArchive::entryTooLarge) {
        gf_logMarked(fmt::format("zip entry \"{}\" refused: larger than {} bytes", name, maxParkingFileBytes));
        return;
    }
    if (!text) {
        gf_logMarked(fmt::format("extracting {} from {} failed, error code : {}", name, zip.fileName(), code));
        return;
    }
    const fs::path target = airportsFolder / name;
    if (!gf_writeTextFile(*text, target, true)) {
        gf_logMarked(fmt::format("writing {} failed?", target.string()));
        return;
    }
    ++counter;
    if (counter % progressStep == 0)
        gf_showMessage(fmt::format("Extracting {} ...  {} files", zip.fileName(), counter), false);
}

// The zip object is destroyed on return, before gf_updateArchive removes the file. A count of 0 is
// still a success; only a zip that cannot be opened gives nullopt.
std::optional<int> gf_extractArchive(const fs::path &zipPath) {
    std::string error;
    const std::unique_ptr<ozk::ZipArchive> zip = ozk::ZipArchive::open(zipPath, error);
    if (!zip) {
        gf_logMarked(fmt::format("coud not open {}", zipPath.string()));
        gf_logIndented(error);
        return std::nullopt;
    }
    int counter = 0;
    for (std::uint64_t index = 0, n = zip->entryCount(); index < n; ++index)
        lf_extractArchiveEntry(counter, *zip, index);
    return counter;
}

// False covers both "nothing to do" and a failure; the log and the status messages tell them
// apart.
bool gf_updateArchive() {
    const ozk::Version server = gf_fetchArchiveVersion();
    if (server == ozk::Version{}) {
        gf_logMarked("No archive version info found at the VLMR server?");
        return false;
    }
    const ozk::Version local = gf_parseVersion(ARCHIVE_VERSION.get());
    // A server that starts its numbering again (1.0.0 or 0.1.0) replaces any newer local archive.
    const bool restarted = (server == ozk::Version{1, 0, 0} || server == ozk::Version{0, 1, 0}) && local > server;
    // With local 2.3.0, a server at 2.2.0 changes nothing, while a server at 1.0.0 counts as
    // restarted and is installed. A local major of 0 or a missing folder forces the download even
    // when the versions are equal.
    if (!(local < server || restarted || local.major == 0 || gf_archiveFoldersMissing())) return false;

    const std::string version = server.toString();
    gf_showMessage(fmt::format("Downloading archive files version {} ...", version), true);
    {
        const CurlHandle handle = gf_curlEasyInit();
        if (!gf_downloadFile(handle.get(), gf_downloadUrl("/downloads/archive/p3d/archive.zip"), archiveZipPath,
                             true)) {
            gf_showMessage(fmt::format("Downloading archive files version {} failed", version), true);
            return false;
        }
    }
    // The parent folder comes first in the list, since lf_makeFolder cannot make its subfolders
    // without it.
    for (const fs::path *folder : {&archiveFolder, &archiveStockFolder, &archiveOrbxFolder, &archiveThirdpartyFolder})
        lf_makeFolder(*folder);
    const std::optional<int> counter = gf_extractArchive(archiveZipPath);
    if (!counter) return false;
    gf_showMessage(fmt::format("{} extracted {} files", archiveZipPath.string(), *counter), true);
    fs::remove(archiveZipPath);

    // Saved only after the unpacking, so a run that breaks off earlier keeps the old version and
    // is repeated. The two documents come afterwards: a failure there is logged and does not
    // change the result.
    ARCHIVE_VERSION.setAndSave(version);
    gf_showMessage(fmt::format("Archive has been updated to version {}", version), true);
    lf_downloadArchiveDoc(docsArchiveTxtPath);
    lf_downloadArchiveDoc(docsArchiveCsvPath);
    return true;
}

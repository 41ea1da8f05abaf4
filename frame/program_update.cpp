/*
 * Compares the server's program version with the running one and, when the server's is newer,
 * fetches a zip package, unpacks the installer from it and deletes the package. Success is
 * reported by throwing a user error, which ends the start-up; a return means that the start-up
 * goes on. The steps run from gf_checkProgramUpdate through gf_downloadInstaller to
 * lf_extractInstallerEntry.
 */
#include "frame/program_update.h"

#include "core/curl.h"
#include "core/folders.h"
#include "core/log.h"
#include "frame/downloads.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"

#include <fmt/format.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t installerChunkBytes = 524288;

// Lets unique_ptr close the file on an early way out, such as an exception; it is not called for a
// null pointer.
struct FileCloser {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};

} // namespace

void lf_extractInstallerEntry(bool &result, const ozk::ZipArchive &package, std::uint64_t index) {
    // Zip folder entries end in a slash. The return leaves result as it was, so a folder after the
    // installer does not undo its success.
    if (package.entryName(index).ends_with('/')) return;
    if (fs::exists(installerPath)) fs::remove(installerPath);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(installerPath.c_str(), "wb"));
    if (!file) {
        gf_logMarked(fmt::format("could not open file: {}", installerPath.string()));
        result = false;
        return;
    }
    const ozk::ZipArchive::ReadResult code =
        package.readContent(index, installerChunkBytes, [&](std::string_view piece) {
            // A short write, as on a full disk, is answered with false.
            return std::fwrite(piece.data(), 1, piece.size(), file.get()) == piece.size();
        });
    // The file is closed by hand because buffered data may be written only now and that can fail;
    // release() keeps FileCloser from closing it a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (code != 0 || !closed) {
        // If the entry was read without an error but the close failed, ZIP_ER_WRITE is logged in
        // place of the 0.
        gf_logMarked(fmt::format("extracting error code : {}", code != 0 ? code : ZIP_ER_WRITE));
        fs::remove(installerPath);
        result = false;
        return;
    }
    gf_logText(fmt::format("{} extracted to {}", package.fileName(), installerPath.string()));
    result = true;
}

bool gf_downloadInstaller(const ozk::Version &version) {
    const fs::path packagePath = fmt::format("setup_{}_v{}.zip", appTitle, version.toString());
    {
        const CurlHandle handle = gf_curlEasyInit();
        if (!gf_downloadFile(handle.get(), gf_downloadUrl("/downloads/release/" + packagePath.string()), packagePath,
                             true)) {
            gf_showMessage(fmt::format("Downloading program installer file version {} failed", version.toString()),
                           true);
            return false;
        }
    }
    gf_logText(fmt::format("downloaded {}", packagePath.string()));
    // Stays false when the package cannot be opened or holds no file entries.
    bool result = false;
    {
        std::string error;
        const std::unique_ptr<ozk::ZipArchive> package = ozk::ZipArchive::open(packagePath, error);
        if (package) {
            for (std::uint64_t index = 0, n = package->entryCount(); index < n; ++index)
                lf_extractInstallerEntry(result, *package, index);
        } else {
            gf_logMarked(fmt::format("could not open {}", packagePath.string()));
            gf_logIndented(error);
        }
    }
    // Comes after the block above so that the package is closed before its file is deleted.
    if (fs::exists(packagePath)) fs::remove(packagePath);
    return result;
}

void gf_checkProgramUpdate(const fs::path &folder) {
    const ozk::Version server = gf_fetchProgramVersion();
    // A default version stands for a failed fetch and must be caught before the comparison.
    if (server == ozk::Version{}) {
        gf_logMarked("Program Version file not found?");
        return;
    }
    // An equal or older server version ends the check here.
    if (!(programVersion < server)) return;
    if (gf_downloadInstaller(server))
        throw ozk::UserErrorException(
            99, fmt::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                            server.toString(), (folder / installerPath).string()));
    gf_showMessage("download/extract of the new version failed? Try manually via my website", true);
}

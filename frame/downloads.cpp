/*
 * Fetches files from the server named by downloadBaseUrl over libcurl and compares the server's
 * versions with those kept in the settings. Transfers run through gf_downloadFile, which streams
 * into a part file and renames it at the end; a Transfer record carries the state between the
 * libcurl callbacks and the final verdict. Version files take the same path under a mutex. A
 * data-file update asks for the server's version first, then downloads, copies into place and only
 * then saves the new version, so a failed update is tried again at the next call.
 */
#include "frame/downloads.h"

#include "core/file_write.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "platform/clock.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every version file passes through version.json: one fetch at a time, from download to deletion.
std::mutex versionFileMutex;

// Lives on the stack of gf_downloadFile; both callbacks get it as their user pointer. stalled and
// endedByExit record why the progress callback stopped the transfer, since libcurl reports the
// same abort code for both.
struct Transfer {
    std::FILE *file = nullptr;
    bool text = false;
    bool lastWasCr = false; // the last byte written, across the pieces libcurl hands over
    // The count at the last progress call that saw a change; lastMoved is the time of that change.
    curl_off_t received = 0;
    ozk::SteadyTime lastMoved;
    bool stalled = false;
    bool endedByExit = false;
};

// Zero bytes count as success, which lf_curlWrite needs when a line feed opens a run or nothing is
// left at its end.
bool lf_put(Transfer &transfer, const char *data, std::size_t n) {
    return std::fwrite(data, 1, n, transfer.file) == n;
}

// The libcurl write callback; a short count makes libcurl end the transfer with a write error.
std::size_t lf_curlWrite(char *data, std::size_t size, std::size_t count, void *target) {
    auto &transfer = *static_cast<Transfer *>(target);
    const std::size_t n = size * count;
    // Returning 0 for 0 bytes is no error to libcurl, and data[n - 1] below needs at least one
    // byte.
    if (n == 0) return 0;
    if (!transfer.text) return lf_put(transfer, data, n) ? n : 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // from marks the first byte not yet written. For "a\nb\r\nc" the first line feed writes
        // "a" and CR LF; the second follows a CR and is skipped, so "b\r\nc" goes out unchanged as
        // the tail.
        if (data[i] != '\n' || (i > 0 ? data[i - 1] == '\r' : transfer.lastWasCr)) continue;
        if (!lf_put(transfer, data + from, i - from) || !lf_put(transfer, "\r\n", 2)) return 0;
        from = i + 1;
    }
    if (!lf_put(transfer, data + from, n - from)) return 0;
    // If this piece ends in CR and the next one starts with a line feed, the flag keeps a second
    // CR from being written.
    transfer.lastWasCr = data[n - 1] == '\r';
    return n;
}

// libcurl calls this about once a second, also while nothing arrives; time is the program clock's.
int lf_curlProgress(void *target, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto &transfer = *static_cast<Transfer *>(target);
    // A nonzero return makes libcurl abort.
    if (exitInProgress) {
        transfer.endedByExit = true;
        return 1;
    }
    const ozk::SteadyTime now = gf_steadyNow();
    // Any change renews the limit, not just growth, so a counter that starts again at 0 counts as
    // movement too.
    if (received != transfer.received) {
        transfer.received = received;
        transfer.lastMoved = now;
        return 0;
    }
    if (now - transfer.lastMoved < downloadStallLimit) return 0;
    transfer.stalled = true;
    return 1;
}

// The error text of an ended transfer; empty when it succeeded.
std::string lf_transferFailure(CURL *handle, CURLcode result, const Transfer &transfer) {
    // The program's own reasons come first: libcurl's text for them would only say that a callback
    // aborted.
    if (transfer.endedByExit) return "ended by the exit";
    if (transfer.stalled) return fmt::format("nothing received for {} seconds", downloadStallLimit.count());
    if (result != CURLE_OK) return curl_easy_strerror(result);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Unless set to fail on such answers, libcurl ends a 404 with CURLE_OK, and the error page
    // would be taken for the file. Status 0 means that no response code was received and is let
    // through.
    if (status != 0 && (status < 200 || status > 299)) return fmt::format("HTTP status {}", status);
    return {};
}

ozk::Version lf_fetchServerVersion(std::string_view path) {
    if (downloadBaseUrl.get().empty()) {
        gf_logMarked(fmt::format("no download server set (downloadBaseUrl is empty): {} not fetched", path));
        return {};
    }
    const CurlHandle handle = gf_curlEasyInit();
    return gf_fetchVersion(handle.get(), gf_downloadUrl(path));
}

// Holds only references and views, so everything it names must outlive the call it is passed to.
struct DataFile {
    std::string_view noVersionLine;
    ozk::StrParam &setting;
    const fs::path &fileName; // in the working folder
    std::string_view downloadPath;
    const fs::path &destination;
    const fs::path *folderToCreate; // made when missing, before the copy
};

void lf_updateDataFile(const DataFile &item, const ozk::Version &server, bool missing) {
    // 0.0.0 means that the server gave no version; even a missing file is not fetched then.
    if (server == ozk::Version{}) {
        gf_logMarked(item.noVersionLine);
        return;
    }
    const ozk::Version local = gf_parseVersion(item.setting.get());
    // Local 1.4.0 against server 1.4.0 returns here, unless the file is missing: then the server's
    // file is fetched whichever version is newer.
    if (!(local < server) && !missing) return;
    gf_showMessage(fmt::format("Downloading {} version {} ...", item.fileName.string(), server.toString()), true);
    const CurlHandle handle = gf_curlEasyInit();
    if (gf_downloadFile(handle.get(), gf_downloadUrl(item.downloadPath), item.fileName, false)) {
        try {
            // create_directory makes one level only, so the parent folder must exist already.
            if (item.folderToCreate && !fs::exists(*item.folderToCreate)) fs::create_directory(*item.folderToCreate);
            std::error_code error;
            // Thrown so that a failed copy and a failed create_directory share the cleanup below.
            if (!gf_replaceFile(item.fileName, item.destination, error))
                throw fs::filesystem_error("copy_file", item.fileName, item.destination, error);
        } catch (...) {
            // The download is not left behind in the working folder.
            std::error_code ignored;
            fs::remove(item.fileName, ignored);
            throw;
        }
        // Saved earlier, a failed copy would leave the new version recorded beside the old file,
        // and later calls would see nothing newer.
        item.setting.setAndSave(server.toString());
    } else {
        gf_logText(fmt::format("downloading {} failed?", item.destination.string()));
    }
    // Reached after a failed download too: gf_downloadFile leaves an earlier file of this name
    // alone, and it is removed here.
    if (fs::exists(item.fileName)) fs::remove(item.fileName);
}

} // namespace

// Blocks until the transfer ends. The handle still points at the local transfer afterwards, so its
// next transfer must set these options anew, as this function does.
bool gf_downloadFile(CURL *handle, std::string_view url, const fs::path &path, bool binary) {
    if (!handle) return false;
    fs::path part = path;
    part += ".part";
    Transfer transfer;
    // Binary in text mode too: lf_curlWrite adds the CR itself, and a translating stream would add
    // another.
    transfer.file = std::fopen(part.c_str(), "wb");
    if (!transfer.file) {
        gf_logText(fmt::format("could not open file: {}", path.string()));
        return false;
    }
    transfer.text = !binary;
    transfer.lastMoved = gf_steadyNow();
    const std::string urlText(url);
    curl_easy_setopt(handle, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, lf_curlWrite);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress callback only with this off; without it neither the stall limit
    // nor an exit would end the transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, lf_curlProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(downloadConnectLimit.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L); // called from any thread
    const CURLcode result = curl_easy_perform(handle);
    // Closing writes out the buffered rest, so a full disk may show only here. It must also come
    // before the rename, which Windows can refuse for an open file.
    const bool closed = std::fclose(transfer.file) == 0;

    std::string failure = lf_transferFailure(handle, result, transfer);
    if (failure.empty() && !closed) failure = "the file could not be written";
    if (failure.empty()) {
        std::error_code error;
        fs::rename(part, path, error);
        if (!error) return true;
        failure = error.message();
    }
    std::error_code ignored;
    fs::remove(part, ignored);
    gf_logText(fmt::format("\"{}\" => \"{}\" download error: {}", url, path.string(), failure));
    return false;
}

std::string gf_downloadUrl(std::string_view path) {
    return downloadBaseUrl.get() + std::string(path);
}

ozk::Version gf_fetchVersion(CURL *handle, std::string_view url) {
    std::lock_guard lock(versionFileMutex);
    if (!gf_downloadFile(handle, url, versionJsonPath, false)) {
        gf_logMarked(fmt::format("downloading \"{}\" failed", url));
        return {};
    }
    ozk::TextInFile file;
    if (!file.open(versionJsonPath)) return {};
    std::vector<std::string> lines;
    file.readLines(lines);
    // Closed before the removal, for the same reason as the part file.
    file.close();
    fs::remove(versionJsonPath);
    // An empty file has no front line to read, so an empty text is parsed instead.
    return gf_parseVersion(lines.empty() ? std::string_view() : std::string_view(lines.front()));
}

ozk::Version gf_fetchProgramVersion() {
    return lf_fetchServerVersion("/downloads/release/version_P3D.json");
}
ozk::Version gf_fetchAigVersion() {
    return lf_fetchServerVersion("/downloads/aig/version.json");
}
ozk::Version gf_fetchDbaseVersion() {
    return lf_fetchServerVersion("/downloads/dbase/version.json");
}
ozk::Version gf_fetchArchiveVersion() {
    return lf_fetchServerVersion("/downloads/archive/p3d/version.json");
}

void gf_updateAigRegcodes() {
    const ozk::Version server = gf_fetchAigVersion();
    const bool missing = !fs::exists(regcodesAigFolder) || !fs::exists(aigRegcodesPath);
    lf_updateDataFile({"No AIG regcodes version info found at the VLMR server?", AIG_VERSION, aigRegcodesFileName,
                       "/downloads/aig/AIG-regcodes.xml", aigRegcodesPath, &regcodesAigFolder},
                      server, missing);
}

void gf_updateDbase() {
    const ozk::Version server = gf_fetchDbaseVersion();
    // filename() returns a new path while DataFile keeps a reference, so the path is given a
    // lasting home.
    static const fs::path dbaseFileName = dbaseXmlPath.filename();
    lf_updateDataFile({"No dbase version info found at the VLMR server?", DBASE_VERSION, dbaseFileName,
                       "/downloads/dbase/dbase.xml", dbaseXmlPath, nullptr},
                      server, !fs::exists(dbaseXmlPath));
}

// Asks for the versions one after another, blocking the caller meanwhile. A failed fetch gives
// 0.0.0, which is never newer, so that item is left out. If the data base and the archive are
// newer, the text is "==> New versions for: dbase.xml, archive".
std::string gf_newVersionsText() {
    std::vector<std::string_view> items;
    if (programVersion < gf_fetchProgramVersion()) items.push_back(appTitle);
    if (gf_parseVersion(DBASE_VERSION.get()) < gf_fetchDbaseVersion()) items.push_back("dbase.xml");
    if (gf_parseVersion(ARCHIVE_VERSION.get()) < gf_fetchArchiveVersion()) items.push_back("archive");
    if (gf_parseVersion(AIG_VERSION.get()) < gf_fetchAigVersion()) items.push_back("AIG-regcodes.xml");
    if (items.empty()) return {};
    return fmt::format("==> New version{} for: {}", items.size() >= 2 ? "s" : "", fmt::join(items, ", "));
}

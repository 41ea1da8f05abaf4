#include "airports/scan/airport_scan.h"

#include "airports/park_state.h"
#include "airports/parking_lookup.h"
#include "airports/scan/bgl_decoder.h"
#include "airports/scan/scenery_lists.h"
#include "airports/scan/stock_scenery.h"
#include "core/file_write.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/task_limit.h"
#include "core/text_file.h"
#include "platform/paths.h"
#include "run_state/gui_state.h"
#include "run_state/scan_turn.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <future>
#include <system_error>

namespace fs = std::filesystem;

std::vector<std::string> scanReport;
std::mutex scanReportMutex;
std::atomic<int> scanLinkedCount{0};

namespace {

constexpr std::size_t scanReportReserved = 2048;
constexpr std::size_t xmlFilesReserved = 512;
constexpr std::size_t icaoLength = 4;

// The Windows path text of an entry below a walked folder: the folder's text and the entry's part below
// it, so that every substring test and report sees the path as the simulator's files name it.
std::string lf_entryText(const std::string &folderText, const std::string &rootText, const fs::path &entry) {
    std::string rest = entry.string().substr(std::min(rootText.size(), entry.string().size()));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    if (!folderText.empty() && (folderText.back() == '\\' || folderText.back() == '/') && !rest.empty() &&
        rest.front() == '\\')
        rest.erase(0, 1);
    return folderText + rest;
}

// Hands the decoding task of one file to the scan's workers; the future carries the fault the task ended
// with.
std::future<void> lf_startDecoding(ozk::ScanTasks &tasks, const fs::path &file, const std::string &fileText) {
    std::packaged_task<void()> task([file, fileText] { lf_toParkingPositions(file, fileText); });
    std::future<void> future = task.get_future();
    tasks.start(std::move(task));
    return future;
}

// One folder's walk: the scan's workers, its text as given, its local path as text, the stock scenery text,
// and the futures of the tasks started and not yet waited for.
struct AirportWalk {
    ozk::ScanTasks &tasks;
    std::string folder;
    std::string rootText;
    std::string stock;
    std::deque<std::future<void>> futures;
};

// Starts the decoding task of an entry that is a BGL file with an airport section. The entry's type is the
// one its folder listed; only a link is followed with a status query.
void lf_decodeIfAirportFile(AirportWalk &walk, const fs::directory_entry &entry, const std::string &entryText) {
    if (!entry.is_regular_file() || !lf_isBglFile(entry.path().extension().string()) ||
        entryText.find("statics") != std::string::npos || entryText.find("_heliports") != std::string::npos ||
        !lf_hasAirportSection(entry.path()))
        return;
    gf_waitForTaskSlot();
    walk.futures.push_back(lf_startDecoding(walk.tasks, entry.path(), entryText));
    if (walk.futures.size() > static_cast<std::size_t>(maxRunningTasks.load())) {
        try {
            walk.futures.front().get();
        } catch (const std::exception &e) {
            gf_addScanReportLine(fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", logMarker,
                                             e.what(), walk.futures.size(), entryText));
        }
        walk.futures.pop_front();
    }
}

// Depth first, each folder's content right after the folder, in the order the folder lists it; links to
// folders are not followed. A folder that cannot be listed is left out with its report line, and the walk
// goes on after it. A stop request (gf_scanStopRequested) ends the walk before the next file and folder.
void lf_walkAirportFolder(AirportWalk &walk, const fs::path &folder, const std::string &folderText) {
    try {
        for (fs::directory_iterator it(folder), end; it != end && !gf_scanStopRequested(); ++it) {
            std::string entryText;
            bool descend = false;
            try {
                entryText = lf_entryText(walk.folder, walk.rootText, it->path());
                if (gf_inStockScenery(entryText, walk.stock)) continue;
                std::error_code error;
                descend = !it->is_symlink(error) && it->is_directory(error);
                lf_decodeIfAirportFile(walk, *it, entryText);
            } catch (const std::exception &e) {
                gf_addScanReportLine(fmt::format("{} airports search in folder {} aborted, cause: {}", logMarker,
                                                 walk.folder, e.what()));
            }
            if (descend) lf_walkAirportFolder(walk, it->path(), entryText);
        }
    } catch (const std::exception &e) {
        gf_addScanReportLine(fmt::format("{} airports search in folder {} aborted because of iterator problem: {}",
                                         logMarker, folderText, e.what()));
    }
}

struct LearnPass {
    std::size_t copied = 0;
    std::size_t notNeeded = 0;
};

// Copies the parking files of airports the archive has learned data for into the learning folder; a
// copied file whose archive link lies beside it is removed from its folder.
LearnPass lf_copyForOfflineLearning(const std::vector<fs::path> &files, const fs::path &folder, bool orbx) {
    LearnPass pass;
    if (!fs::exists(toBeLearnedOfflineFolder)) fs::create_directory(toBeLearnedOfflineFolder);
    for (const fs::path &file : files) {
        const std::string icao = file.stem().string();
        if (!gf_hasArchivedQuality(icao)) {
            ++pass.notNeeded;
            continue;
        }
        const fs::path target = toBeLearnedOfflineFolder / file.filename();
        if (fs::copy_file(file, target, fs::copy_options::overwrite_existing)) {
            gf_logText(fmt::format("{} copied to {}", icao, target.string()));
            ++pass.copied;
            if (fs::exists(folder / lf_apfLinkName(icao))) fs::remove(file);
        } else if (orbx) {
            gf_logMarked(fmt::format("failed to copy {}", file.string()));
        } else {
            gf_logMarked(fmt::format("\"{}\" failed to copy \"{}\"", file.string(), target.string()));
        }
    }
    return pass;
}

void lf_askForOfflineLearning() {
    gf_logText("\n");
    gf_logMarked(fmt::format("Please zip the folder {} and mail it to airports@velmora.example, so that your add-on "
                             "airports can be learned off line.",
                             toBeLearnedOfflineFolder.string()));
}

void lf_writeScanReport() {
    std::lock_guard lock(scanReportMutex);
    if (gf_writeLines(scanReport, airportsScanLogPath, ozk::FileWrite::whole))
        gf_logText(fmt::format("{} written", airportsScanLogPath.string()));
    else
        gf_logMarked(fmt::format("{} could not be written", airportsScanLogPath.string()));
    scanReport.clear();
}

} // namespace

void gf_addScanReportLine(const std::string &line) {
    std::lock_guard lock(scanReportMutex);
    scanReport.push_back(line);
}

bool gf_scanAddonAirports(bool readSimulatorLists, std::vector<std::string> &folders) {
    scanLinkedCount = 0;
    try {
        if (fs::exists(airportsScanLogPath)) fs::remove(airportsScanLogPath);
    } catch (const std::exception &) {
        gf_logText("problems with removing previous files (maybe still open?)");
    }
    filesToLearnOffline = 0;
    {
        std::lock_guard lock(scanReportMutex);
        if (scanReport.capacity() < scanReportReserved) scanReport.reserve(scanReportReserved);
    }
    if (readSimulatorLists) {
        lf_readSceneryCfg(folders);
        lf_readSceneryAddonsXml(folders);
    }
    {
        // The tasks write link and generated files side by side into these two folders.
        const ozk::LeftOversSwept orbxSwept(myOrbxFolder);
        const ozk::LeftOversSwept thirdpartySwept(myThirdpartyFolder);
        ozk::ScanTasks tasks;
        for (const std::string &folder : folders)
            lf_scanAddonFolder(folder, tasks);
    }

    lf_writeScanReport();
    gf_clearMessage();

    const std::vector<fs::path> thirdpartyFiles = gf_listXmlFiles(myThirdpartyFolder);
    const std::vector<fs::path> orbxFiles = gf_listXmlFiles(myOrbxFolder);
    allOrbxLearned = orbxFiles.empty();
    gf_invalidateBand(topPanelRect);
    if (fs::exists(toBeLearnedOfflineFolder)) fs::remove_all(toBeLearnedOfflineFolder);

    if (!orbxFiles.empty()) {
        const LearnPass pass = lf_copyForOfflineLearning(orbxFiles, myOrbxFolder, true);
        allOrbxLearned = pass.copied + pass.notNeeded == orbxFiles.size();
        gf_invalidateBand(topPanelRect);
        if (pass.copied > 0) {
            filesToLearnOffline = static_cast<std::int32_t>(pass.copied);
            lf_askForOfflineLearning();
        } else {
            gf_logText("All your ORBX airports are done, no off line learning needed.");
            fs::remove_all(toBeLearnedOfflineFolder);
        }
    }
    if (!thirdpartyFiles.empty()) {
        const LearnPass pass = lf_copyForOfflineLearning(thirdpartyFiles, myThirdpartyFolder, false);
        if (pass.copied > 0) {
            filesToLearnOffline += static_cast<std::int32_t>(pass.copied);
            lf_askForOfflineLearning();
        } else {
            gf_logText("All your third party airports are done, no off line learning needed.");
            if (filesToLearnOffline == 0) fs::remove_all(toBeLearnedOfflineFolder);
        }
    }

    if (scanLinkedCount > 0) gf_logText("Airports scan successful");
    return scanLinkedCount > 0;
}

void lf_scanAddonFolder(const std::string &folder, ozk::ScanTasks &tasks) {
    if (folder.empty()) return;
    // A folder whose status cannot be had (its name too long, a link loop, no access) is skipped as missing.
    std::error_code error;
    const fs::file_status status = fs::status(paths::localPath(folder), error);
    if (!fs::exists(status)) {
        gf_showMessage(folder + " does not exist, skipped!", true);
    } else if (fs::is_directory(status)) {
        if (!gf_inStockScenery(folder, gf_stockSceneryText())) lf_scanFolderForAirports(folder, tasks);
    } else {
        gf_showMessage(folder + " is not a folder name, skipped!", true);
    }
}

void lf_scanFolderForAirports(const std::string &folder, ozk::ScanTasks &tasks) {
    gf_addScanReportLine("Scanning for addon airports in " + folder);
    const fs::path root = paths::localPath(folder);
    AirportWalk walk{tasks, folder, root.string(), gf_stockSceneryText(), {}};
    lf_walkAirportFolder(walk, root, folder);
    for (; !walk.futures.empty(); walk.futures.pop_front()) {
        try {
            walk.futures.front().get();
        } catch (const std::exception &e) {
            gf_addScanReportLine(
                fmt::format("{} airports search in {} aborted, futs outer error: {}", logMarker, folder, e.what()));
        }
    }
}

std::vector<fs::path> gf_listXmlFiles(const fs::path &folder) {
    std::vector<fs::path> files;
    files.reserve(xmlFilesReserved);
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue; // the type listed; only a link is followed
        const fs::path &path = entry.path();
        if (gf_matchesUpperCase(".XML", path.extension().string()) && path.stem().string().size() == icaoLength)
            files.push_back(path);
    }
    return files;
}

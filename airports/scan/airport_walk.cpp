#include "airports/scan/airport_walk.h"

#include "airports/scan/airport_scan.h"
#include "airports/scan/bgl_decoder.h"
#include "airports/scan/stock_scenery.h"
#include "core/log.h"
#include "platform/paths.h"
#include "run_state/scan_turn.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>

namespace fs = std::filesystem;

namespace {

enum class FolderKind { ignored, missing, notFolder, walked };

// A scenery file to decode (path set, text its Windows path), or the report line of a fault (path empty).
struct WalkEntry {
    fs::path path;
    std::string text;
};

// What one folder text is, and for a folder to walk, what its walk met in walk order; a fault that ended
// the survey itself comes out at the folder's turn.
struct FolderSurvey {
    std::string folder;
    FolderKind kind = FolderKind::ignored;
    std::vector<WalkEntry> entries;
    std::exception_ptr fault;
};

// The survey of one walked folder: its text as given, its local path as text and the stock scenery text.
struct Survey {
    FolderSurvey &result;
    std::string rootText;
    std::string stock;
};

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

std::string lf_causeLine(const std::string &folder, const char *cause) {
    return fmt::format("{} airports search in folder {} aborted, cause: {}", logMarker, folder, cause);
}

// A BGL file with an airport section. The entry's type is the one its folder listed; only a link is
// followed with a status query.
bool lf_isAirportFile(const fs::directory_entry &entry, const std::string &entryText) {
    return entry.is_regular_file() && lf_isBglFile(entry.path().extension().string()) &&
           entryText.find("statics") == std::string::npos && entryText.find("_heliports") == std::string::npos &&
           lf_hasAirportSection(entry.path());
}

// Depth first, each folder's content right after the folder, in the order the folder lists it; links to
// folders are not followed. A folder that cannot be listed is left out with its report line, and the walk
// goes on after it.
void lf_surveyWalk(Survey &survey, const fs::path &folder, const std::string &folderText) {
    std::vector<WalkEntry> &entries = survey.result.entries;
    try {
        for (fs::directory_iterator it(folder), end; it != end && !gf_scanStopRequested(); ++it) {
            std::string entryText;
            bool descend = false;
            try {
                entryText = lf_entryText(survey.result.folder, survey.rootText, it->path());
                if (gf_inStockScenery(entryText, survey.stock)) continue;
                std::error_code error;
                descend = !it->is_symlink(error) && it->is_directory(error);
                if (lf_isAirportFile(*it, entryText)) entries.push_back({it->path(), entryText});
            } catch (const std::exception &e) {
                entries.push_back({{}, lf_causeLine(survey.result.folder, e.what())});
            }
            if (descend) lf_surveyWalk(survey, it->path(), entryText);
        }
    } catch (const std::exception &e) {
        entries.push_back({{},
                           fmt::format("{} airports search in folder {} aborted because of iterator problem: {}",
                                       logMarker, folderText, e.what())});
    }
}

FolderSurvey lf_surveyAddonFolder(const std::string &folder) {
    FolderSurvey survey;
    survey.folder = folder;
    if (folder.empty()) return survey;
    try {
        // A folder whose status cannot be had (its name too long, a link loop, no access) is taken as missing.
        std::error_code error;
        const fs::path root = paths::localPath(folder);
        const fs::file_status status = fs::status(root, error);
        if (!fs::exists(status)) {
            survey.kind = FolderKind::missing;
        } else if (!fs::is_directory(status)) {
            survey.kind = FolderKind::notFolder;
        } else if (!gf_inStockScenery(folder, gf_stockSceneryText())) {
            survey.kind = FolderKind::walked;
            Survey walk{survey, root.string(), gf_stockSceneryText()};
            lf_surveyWalk(walk, root, folder);
        }
    } catch (...) {
        survey.fault = std::current_exception();
    }
    return survey;
}

// Hands the decoding task of one file to the scan's workers; the future carries the fault the task ended
// with.
std::future<void> lf_startDecoding(ozk::ScanTasks &tasks, fs::path file, std::string fileText) {
    std::packaged_task<void()> task(
        [file = std::move(file), fileText = std::move(fileText)] { lf_toParkingPositions(file, fileText); });
    std::future<void> future = task.get_future();
    tasks.start(std::move(task));
    return future;
}

// Waits for a task's end, the fault it ended with thrown; meanwhile the tasks that no worker has taken yet
// run on this thread, oldest first, instead of waiting for a worker to wake up while this thread waits.
void lf_waitForTask(ozk::ScanTasks &tasks, std::future<void> &future) {
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready && tasks.runWaiting()) {
    }
    future.get();
}

// Starts the file's task once a slot is free; with more futures than the task limit, the oldest is waited
// for.
void lf_startAirportTask(ozk::ScanTasks &tasks, std::deque<std::future<void>> &futures, WalkEntry &entry) {
    gf_waitForTaskSlot();
    const std::string entryText = entry.text;
    futures.push_back(lf_startDecoding(tasks, std::move(entry.path), std::move(entry.text)));
    if (futures.size() <= static_cast<std::size_t>(maxRunningTasks.load())) return;
    try {
        lf_waitForTask(tasks, futures.front());
    } catch (const std::exception &e) {
        gf_addScanReportLine(fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", logMarker, e.what(),
                                         futures.size(), entryText));
    }
    futures.pop_front();
}

// A walked folder's turn: its report lines and tasks in walk order; surveyNext runs once they are started,
// while they run, and the turn ends when they have ended.
void lf_scanFolderForAirports(FolderSurvey &survey, ozk::ScanTasks &tasks, const std::function<void()> &surveyNext) {
    gf_addScanReportLine("Scanning for addon airports in " + survey.folder);
    std::deque<std::future<void>> futures;
    for (WalkEntry &entry : survey.entries) {
        if (gf_scanStopRequested()) break;
        if (entry.path.empty()) {
            gf_addScanReportLine(entry.text);
            continue;
        }
        try {
            lf_startAirportTask(tasks, futures, entry);
        } catch (const std::exception &e) {
            gf_addScanReportLine(lf_causeLine(survey.folder, e.what()));
        }
    }
    surveyNext();
    for (; !futures.empty(); futures.pop_front()) {
        try {
            lf_waitForTask(tasks, futures.front());
        } catch (const std::exception &e) {
            gf_addScanReportLine(fmt::format("{} airports search in {} aborted, futs outer error: {}", logMarker,
                                             survey.folder, e.what()));
        }
    }
}

// One folder's turn; surveyNext runs before its tasks are waited for, or at once when it has none.
void lf_scanAddonFolder(FolderSurvey &survey, ozk::ScanTasks &tasks, const std::function<void()> &surveyNext) {
    if (survey.fault) std::rethrow_exception(survey.fault);
    switch (survey.kind) {
    case FolderKind::walked:
        lf_scanFolderForAirports(survey, tasks, surveyNext);
        return;
    case FolderKind::missing:
        gf_showMessage(survey.folder + " does not exist, skipped!", true);
        break;
    case FolderKind::notFolder:
        gf_showMessage(survey.folder + " is not a folder name, skipped!", true);
        break;
    case FolderKind::ignored:
        break;
    }
    surveyNext();
}

} // namespace

void lf_scanAddonFolders(const std::vector<std::string> &folders, ozk::ScanTasks &tasks) {
    if (folders.empty()) return;
    FolderSurvey next = lf_surveyAddonFolder(folders.front());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        FolderSurvey current = std::move(next);
        lf_scanAddonFolder(current, tasks, [&] {
            if (i + 1 < folders.size()) next = lf_surveyAddonFolder(folders[i + 1]);
        });
    }
}

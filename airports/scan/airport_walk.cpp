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
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t foldersAhead = 8;

enum class FolderKind { ignored, missing, notFolder, walked };

// A scenery file to decode (path set, text its Windows path), or the report line of a fault (path empty).
struct WalkEntry {
    fs::path path;
    std::string text;
};

// A folder entered by the walk: its listing, at the entry the walk has come to, and its text.
struct WalkLevel {
    fs::directory_iterator it;
    std::string text;
    bool advance = false; // the entry at it is done; the next is taken once the folder it opened was walked
};

// What one folder text is, and for a folder to walk, what its walk met in walk order. The walk goes a step
// (one entry) at a time: levels holds the folders it is in, innermost last, and is empty once it is done.
// A fault that ended the survey itself comes out at the folder's turn.
struct FolderSurvey {
    std::string folder;
    FolderKind kind = FolderKind::ignored;
    std::vector<WalkEntry> entries;
    std::exception_ptr fault;
    std::string rootText;
    std::string stock;
    std::vector<WalkLevel> levels;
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

std::string lf_iteratorLine(const std::string &folderText, const char *cause) {
    return fmt::format("{} airports search in folder {} aborted because of iterator problem: {}", logMarker, folderText,
                       cause);
}

// A BGL file with an airport section. The entry's type is the one its folder listed; only a link is
// followed with a status query.
bool lf_isAirportFile(const fs::directory_entry &entry, const std::string &entryText) {
    return entry.is_regular_file() && lf_isBglFile(entry.path().extension().string()) &&
           entryText.find("statics") == std::string::npos && entryText.find("_heliports") == std::string::npos &&
           lf_hasAirportSection(entry.path());
}

// A folder that cannot be listed is left out with its report line, and the walk goes on after it.
void lf_enterFolder(FolderSurvey &survey, const fs::path &folder, const std::string &folderText) {
    try {
        survey.levels.push_back({fs::directory_iterator(folder), folderText});
    } catch (const std::exception &e) {
        survey.entries.push_back({{}, lf_iteratorLine(folderText, e.what())});
    }
}

// One step of the walk: depth first, each folder's content right after the folder, in the order the folder
// lists it; links to folders are not followed. A stop request (gf_scanStopRequested) ends the walk.
void lf_surveyStep(FolderSurvey &survey) {
    if (gf_scanStopRequested()) {
        survey.levels.clear();
        return;
    }
    WalkLevel &level = survey.levels.back();
    try {
        if (level.advance) ++level.it;
        level.advance = false;
    } catch (const std::exception &e) {
        survey.entries.push_back({{}, lf_iteratorLine(level.text, e.what())});
        survey.levels.pop_back();
        return;
    }
    if (level.it == fs::directory_iterator()) {
        survey.levels.pop_back();
        return;
    }
    level.advance = true;
    const fs::path path = level.it->path();
    std::string entryText;
    bool descend = false;
    try {
        entryText = lf_entryText(survey.folder, survey.rootText, path);
        if (gf_inStockScenery(entryText, survey.stock)) return;
        std::error_code error;
        descend = !level.it->is_symlink(error) && level.it->is_directory(error);
        if (lf_isAirportFile(*level.it, entryText)) survey.entries.push_back({path, entryText});
    } catch (const std::exception &e) {
        survey.entries.push_back({{}, lf_causeLine(survey.folder, e.what())});
    }
    if (descend) lf_enterFolder(survey, path, entryText);
}

// The folder text's status, and for a folder to walk, its walk begun.
FolderSurvey lf_beginSurvey(const std::string &folder) {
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
            survey.rootText = root.string();
            survey.stock = gf_stockSceneryText();
            lf_enterFolder(survey, root, folder);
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

// While the test holds (tasks run, or no task slot is free), the folders ahead are surveyed.
using SurveyAhead = std::function<void(bool (*)())>;

bool lf_tasksRunning() {
    return runningTasks.load() > 0;
}

bool lf_noTaskSlot() {
    return runningTasks.load() >= maxRunningTasks.load();
}

// Starts the file's task once a slot is free; with more futures than the task limit, the oldest is waited
// for.
void lf_startAirportTask(ozk::ScanTasks &tasks, std::deque<std::future<void>> &futures, WalkEntry &entry,
                         const SurveyAhead &surveyAhead) {
    surveyAhead(lf_noTaskSlot);
    gf_waitForTaskSlot();
    const std::string entryText = entry.text;
    futures.push_back(lf_startDecoding(tasks, std::move(entry.path), std::move(entry.text)));
    if (futures.size() <= static_cast<std::size_t>(maxRunningTasks.load())) return;
    try {
        futures.front().get();
    } catch (const std::exception &e) {
        gf_addScanReportLine(fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", logMarker, e.what(),
                                         futures.size(), entryText));
    }
    futures.pop_front();
}

// A walked folder's turn: its report lines and tasks in walk order, its survey going on as far as the
// entries are taken, and the turn ends when its tasks have ended. While it waits for a task slot it surveys
// on, and when its own survey is done, the folders ahead; so too while it waits for its tasks.
void lf_scanFolderForAirports(FolderSurvey &survey, ozk::ScanTasks &tasks, const SurveyAhead &surveyAhead) {
    gf_addScanReportLine("Scanning for addon airports in " + survey.folder);
    std::deque<std::future<void>> futures;
    for (std::size_t next = 0; !gf_scanStopRequested();) {
        if (next == survey.entries.size()) {
            if (survey.levels.empty()) break;
            lf_surveyStep(survey);
            continue;
        }
        WalkEntry entry = std::move(survey.entries[next++]);
        if (entry.path.empty()) {
            gf_addScanReportLine(entry.text);
            continue;
        }
        try {
            while (lf_noTaskSlot() && !survey.levels.empty())
                lf_surveyStep(survey);
            lf_startAirportTask(tasks, futures, entry, surveyAhead);
        } catch (const std::exception &e) {
            gf_addScanReportLine(lf_causeLine(survey.folder, e.what()));
        }
    }
    surveyAhead(lf_tasksRunning);
    for (; !futures.empty(); futures.pop_front()) {
        try {
            futures.front().get();
        } catch (const std::exception &e) {
            gf_addScanReportLine(fmt::format("{} airports search in {} aborted, futs outer error: {}", logMarker,
                                             survey.folder, e.what()));
        }
    }
}

// One folder's turn.
void lf_scanAddonFolder(FolderSurvey &survey, ozk::ScanTasks &tasks, const SurveyAhead &surveyAhead) {
    if (survey.fault) std::rethrow_exception(survey.fault);
    switch (survey.kind) {
    case FolderKind::walked:
        lf_scanFolderForAirports(survey, tasks, surveyAhead);
        break;
    case FolderKind::missing:
        gf_showMessage(survey.folder + " does not exist, skipped!", true);
        break;
    case FolderKind::notFolder:
        gf_showMessage(survey.folder + " is not a folder name, skipped!", true);
        break;
    case FolderKind::ignored:
        break;
    }
}

bool lf_hasFilesToDecode(const FolderSurvey &survey) {
    return std::any_of(survey.entries.begin(), survey.entries.end(),
                       [](const WalkEntry &entry) { return !entry.path.empty(); });
}

} // namespace

void lf_scanAddonFolders(const std::vector<std::string> &folders, ozk::ScanTasks &tasks) {
    std::deque<FolderSurvey> ahead;
    std::size_t next = 0;
    // While the folder whose turn it is waits for its tasks, the folders after it are surveyed, a step at a
    // time so that the turn goes on as soon as the wait is over, and a few folders ahead at most.
    // The workers are told whether the next folder has files to decode: then they stay awake for its turn.
    const SurveyAhead surveyAhead = [&](bool (*waiting)()) {
        while (waiting()) {
            if (!ahead.empty() && !ahead.back().levels.empty())
                lf_surveyStep(ahead.back());
            else if (next < folders.size() && ahead.size() < foldersAhead)
                ahead.push_back(lf_beginSurvey(folders[next++]));
            else
                break;
        }
        tasks.expectSoon(!ahead.empty() && lf_hasFilesToDecode(ahead.front()));
    };
    while (!ahead.empty() || next < folders.size()) {
        if (ahead.empty()) ahead.push_back(lf_beginSurvey(folders[next++]));
        FolderSurvey current = std::move(ahead.front());
        ahead.pop_front();
        lf_scanAddonFolder(current, tasks, surveyAhead);
    }
}

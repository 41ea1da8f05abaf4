#include "liveries/livery_search.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/task_limit.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/ivao_cfg.h"
#include "liveries/livery_data.h"
#include "platform/paths.h"
#include "run_state/scan_turn.h"

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <vector>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

using FileResult = std::vector<ozk::LiveryData>;

// Entries with a longer path text are not gone into.
constexpr std::size_t maxDescentTextLength = 249;

// The place in the walk of the last file task started. Only the start-up worker starts file tasks, and
// the places keep rising over the folders of a rescan and over rescans.
std::uint64_t lastWalkPosition = 0;

struct PendingFile {
    std::uint64_t walkPosition = 0;
    std::future<FileResult> result;
};

struct FolderSearch {
    std::int32_t priority = 0;
    ozk::ScanTasks &tasks;
    // The results to come of the tasks started and not yet collected, in walk order.
    std::deque<PendingFile> pending;
};

std::string lf_entryText(const std::string &folderText, const std::string &name) {
    if (folderText.empty() || folderText.back() == '\\' || folderText.back() == '/') {
        return folderText + name;
    }
    return folderText + '\\' + name;
}

bool lf_isAircraftFileName(const fs::path &path) {
    if (!gf_matchesUpperCase(".CFG", path.extension().string())) {
        return false;
    }
    const std::string stem = path.stem().string();
    return gf_matchesUpperCase("AIRCRAFT", stem) || gf_matchesUpperCase("SIM", stem);
}

// The oldest result into scannedLiveries; a failed task costs its file's records. Every file before it
// has ended, so a title it no longer holds went to an earlier file for good (which reported the lines).
void lf_collectOldest(FolderSearch &search, const char *where) {
    try {
        PendingFile &oldest = search.pending.front();
        FileResult result = oldest.result.get();
        std::erase_if(result,
                      [&](const ozk::LiveryData &livery) { return !gf_holdsTitle(oldest.walkPosition, livery.title); });
        scannedLiveries.insert(scannedLiveries.end(), std::make_move_iterator(result.begin()),
                               std::make_move_iterator(result.end()));
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("liveries search aborted, futs {}, {}", where, e.what()));
    }
    search.pending.pop_front();
}

// The result to come is queued before the task is handed on: a task that no worker can take leaves a
// broken promise, collected as a failure in its turn. The worker gives the task's slot back right after
// the result is in.
void lf_startFileTask(FolderSearch &search, ozk::AircraftCfgFile file) {
    const bool ivao =
        file.text.find("ivao_x-csl") != std::string::npos || file.text.find("IVAO_MTL") != std::string::npos;
    const std::uint64_t walkPosition = file.walkPosition;
    std::packaged_task<FileResult()> task([file = std::move(file), ivao, priority = search.priority] {
        return ivao ? lf_searchLiveriesInIvaoFile(priority, file) : lf_searchLiveriesinFile(priority, file);
    });
    search.pending.push_back({walkPosition, task.get_future()});
    search.tasks.start(std::packaged_task<void()>(std::move(task)));
}

// Depth first, each folder's content right after the folder, in name order. A folder that cannot be
// listed is left out with its log line, and the walk goes on after it. Entries are taken with the types
// the listing gave; only links are followed with a status query. A stop request (gf_scanStopRequested)
// ends the walk before the next file task and the next folder; the tasks started before it are collected.
void lf_walkFolder(FolderSearch &search, const std::function<paths::FolderListing()> &list,
                   const std::string &folderText) {
    std::shared_ptr<const paths::FolderListing> listing;
    try {
        listing = std::make_shared<const paths::FolderListing>(list());
    } catch (const std::exception &e) {
        gf_logMarked(
            fmt::format("liveries search in folder {} aborted because of iterator problem: {}", folderText, e.what()));
        return;
    }
    for (const paths::FolderEntry &entry : listing->entries()) {
        if (gf_scanStopRequested()) return;
        const std::string text = lf_entryText(folderText, entry.name);
        try {
            if (listing->followedType(entry) == fs::file_type::regular && lf_isAircraftFileName(entry.name)) {
                gf_waitForTaskSlot();
                lf_startFileTask(
                    search, ozk::AircraftCfgFile(listing->folder() / entry.name, text, listing, ++lastWalkPosition));
                if (search.pending.size() > static_cast<std::size_t>(maxRunningTasks.load())) {
                    lf_collectOldest(search, "inner");
                }
            }
        } catch (const std::exception &e) {
            gf_logMarked(fmt::format("liveries search in {} aborted, cause: {}", text, e.what()));
        }
        if (entry.type == fs::file_type::directory && text.find("airport") == std::string::npos &&
            text.size() <= maxDescentTextLength) {
            const auto listSubfolder = [&] { return listing->subfolder(entry); };
            lf_walkFolder(search, listSubfolder, text);
        }
    }
}

} // namespace

void lf_searchLiveriesInFolder(std::int32_t priority, const std::string &folderText, ozk::ScanTasks &tasks) {
    FolderSearch search{priority, tasks, {}};
    const auto listFolder = [&] { return paths::FolderListing(paths::localPath(folderText)); };
    lf_walkFolder(search, listFolder, folderText);
    while (!search.pending.empty()) {
        lf_collectOldest(search, "outer");
    }
}

void lf_searchLiveriesInFolder(std::int32_t priority, const std::string &folderText) {
    ozk::ScanTasks tasks;
    lf_searchLiveriesInFolder(priority, folderText, tasks);
}

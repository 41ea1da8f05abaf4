/*
 * Runs one scan for add-on airports and then collects the parking files that can be learned off
 * line. gf_scanAddonAirports resets the shared counters, lets lf_scanAddonFolders walk the folders
 * with worker tasks, and writes the report once those tasks have ended. Only then does it list the
 * two result folders and pass each list that has files to lf_copyForOfflineLearning, which asks
 * ArchiveChecks file by file whether the archive has rated data. The report lines are shared
 * between threads under scanReportMutex.
 */
#include "airports/scan/airport_scan.h"

#include "airports/park_state.h"
#include "airports/parking_lookup.h"
#include "airports/scan/airport_walk.h"
#include "airports/scan/scenery_lists.h"
#include "core/file_write.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/task_limit.h"
#include "core/text_file.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>

namespace fs = std::filesystem;

// Filled through gf_addScanReportLine during a scan, then written and emptied by
// lf_writeScanReport; touched only with scanReportMutex held.
std::vector<std::string> scanReport;
std::mutex scanReportMutex;
// Set to 0 when a scan begins; a scan that ends with it above 0 is reported as successful.
std::atomic<int> scanLinkedCount{0};

namespace {

constexpr std::size_t scanReportReserved = 2048;
constexpr std::size_t xmlFilesReserved = 512;
constexpr std::size_t icaoLength = 4;

// Files whose copy failed are in neither count, so a sum below the number of files reveals a
// failure.
struct LearnPass {
    std::size_t copied = 0;
    std::size_t notNeeded = 0;
};

// Whether the archive has learned data for one airport, or the fault its check ended with.
struct ArchiveCheck {
    // Stays false when the check ended with a fault, so the fault has to be looked at first.
    bool rated = false;
    std::exception_ptr fault;
};

// The archive checks of the files, each archived file loaded whole, made on the scan's workers a slice of
// files each: the checks only read the archive, and the pass after them keeps the files' order.
class ArchiveChecks {
public:
    // Keeps a reference to files, which must outlive this object. Ten files and four slices give
    // the ranges 0-2, 2-5, 5-7 and 7-10, ends excluded; with no more slices than files none is
    // empty.
    explicit ArchiveChecks(const std::vector<fs::path> &files) : files_(files), checks_(files.size()) {
        // At least one slice even if the task limit is 0, as rated needs a slice that covers the
        // file it is asked for.
        const auto slices = std::min(files.size(), static_cast<std::size_t>(std::max(1, maxRunningTasks.load())));
        for (std::size_t slice = 0; slice < slices; ++slice) {
            const std::size_t begin = files.size() * slice / slices;
            const std::size_t end = files.size() * (slice + 1) / slices;
            std::packaged_task<void()> task([this, begin, end] { check(begin, end); });
            // The future is taken before the task is moved away below.
            slices_.push_back({end, task.get_future()});
            try {
                tasks_.start(std::move(task));
            } catch (const std::exception &) {
                check(begin, end); // no worker to be had: the slice is checked here
                // The task will not run, so its future would never deliver a result and must not
                // be waited for.
                slices_.back().done = std::nullopt;
            }
        }
    }

    // The check of file i, once its slice is done; its fault is thrown here. Asked in file order.
    bool rated(std::size_t i) {
        // next_ only moves forward, so i must not fall below an earlier slice and must be less
        // than the number of files.
        while (slices_[next_].end <= i)
            ++next_;
        if (std::optional<std::future<void>> &done = slices_[next_].done) {
            // A future can be read once only; it is dropped afterwards, and the other files of the
            // slice go straight to their results.
            done->get();
            done.reset();
        }
        if (checks_[i].fault) std::rethrow_exception(checks_[i].fault);
        return checks_[i].rated;
    }

private:
    struct Slice {
        std::size_t end;
        std::optional<std::future<void>> done;
    };

    // Slices do not overlap and checks_ has its full size from the start, so the workers write
    // without a lock. A fault is kept with its file and the rest of the slice is still checked.
    void check(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            try {
                checks_[i].rated = gf_hasArchivedQuality(files_[i].stem().string());
            } catch (...) {
                checks_[i].fault = std::current_exception();
            }
        }
    }

    const std::vector<fs::path> &files_;
    std::vector<ArchiveCheck> checks_;
    std::vector<Slice> slices_;
    std::size_t next_ = 0;
    ozk::ScanTasks tasks_; // last: its workers end before the checks they write go
};

// Copies the parking files of airports the archive has learned data for into the learning folder; a
// copied file whose archive link lies beside it is removed from its folder.
LearnPass lf_copyForOfflineLearning(const std::vector<fs::path> &files, const fs::path &folder, bool orbx) {
    LearnPass pass;
    // Created even if nothing will be copied; the caller removes it again in that case.
    if (!fs::exists(toBeLearnedOfflineFolder)) fs::create_directory(toBeLearnedOfflineFolder);
    ArchiveChecks archived(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path &file = files[i];
        const std::string icao = file.stem().string();
        if (!archived.rated(i)) {
            ++pass.notNeeded;
            continue;
        }
        // Both passes copy into this one folder, so a third-party file replaces one of the same
        // name from the pass before.
        const fs::path target = toBeLearnedOfflineFolder / file.filename();
        if (fs::copy_file(file, target, fs::copy_options::overwrite_existing)) {
            gf_logText(fmt::format("{} copied to {}", icao, target.string()));
            ++pass.copied;
            // Done only after the copy succeeded, so the file is still at hand in the learning
            // folder.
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
    // Held over writing and clearing, so that no line can be added in between and be cleared
    // unwritten.
    std::lock_guard lock(scanReportMutex);
    if (gf_writeLines(scanReport, airportsScanLogPath, ozk::FileWrite::whole))
        gf_logText(fmt::format("{} written", airportsScanLogPath.string()));
    else
        gf_logMarked(fmt::format("{} could not be written", airportsScanLogPath.string()));
    // Cleared even when writing failed, so that the next report starts empty.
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
        // A log that cannot be removed is only noted and the scan goes on.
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
        // Declared last, so it is destroyed first: its workers have ended before the two sweep
        // objects go and before the report is written.
        ozk::ScanTasks tasks;
        lf_scanAddonFolders(folders, tasks);
    }

    lf_writeScanReport();
    gf_clearMessage();

    // Listed after the walk, so that files generated by this scan are included.
    const std::vector<fs::path> thirdpartyFiles = gf_listXmlFiles(myThirdpartyFolder);
    const std::vector<fs::path> orbxFiles = gf_listXmlFiles(myOrbxFolder);
    allOrbxLearned = orbxFiles.empty();
    gf_invalidateBand(topPanelRect);
    // Clears the copies of an earlier scan, so that the folder holds only what this one copies.
    if (fs::exists(toBeLearnedOfflineFolder)) fs::remove_all(toBeLearnedOfflineFolder);

    if (!orbxFiles.empty()) {
        const LearnPass pass = lf_copyForOfflineLearning(orbxFiles, myOrbxFolder, true);
        // Copied files count as done here: with 10 files, 6 copied and 3 not needed, the sum is 9
        // and the one failed copy makes this false.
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
            // Added to the count of the first pass, which was set and not added.
            filesToLearnOffline += static_cast<std::int32_t>(pass.copied);
            lf_askForOfflineLearning();
        } else {
            gf_logText("All your third party airports are done, no off line learning needed.");
            // If the first pass copied 3 files and this one none, the folder stays, as it still
            // holds those 3.
            if (filesToLearnOffline == 0) fs::remove_all(toBeLearnedOfflineFolder);
        }
    }

    // Success depends on the walk alone; what was copied for learning has no part in it.
    if (scanLinkedCount > 0) gf_logText("Airports scan successful");
    return scanLinkedCount > 0;
}

// The folder must exist, or the iterator throws. The order is the one the directory yields and is
// not sorted.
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

// A working folder for the livery scan: the sample data base (with the generic and private airline codes)
// and code fixes read, a Wine prefix of its own whose drive D: is the folder "D" of the working folder,
// and the scan's lists empty before and after each test.
#pragma once

#include "core/folders.h"
#include "core/task_limit.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "liveries/livery_data.h"
#include "liveries/scan_reports.h"
#include "platform/paths.h"
#include "tests/liveries/work_folder.h"
#include "tests/support/aircraft_builder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ozk::test {

class ScanTest : public WorkFolderTest {
protected:
    ScanTest() : prefix_("WINEPREFIX", (std::filesystem::current_path() / "prefix").string()) {
        namespace fs = std::filesystem;
        fs::create_directories(fs::path("prefix") / "dosdevices");
        fs::create_directories(driveFolder());
        fs::create_directory_symlink(driveFolder(), fs::path("prefix") / "dosdevices" / "d:");
        DbaseTables tables = sampleDbase();
        tables.airlines.insert(tables.airlines.end(), {"ZZZ", "PVT", "UAL"});
        tables.knownTypes.insert(tables.knownTypes.end(), {"T154", "GLID", "A3.0"});
        writeDbase(tables, dbaseXmlPath);
        gf_readDbase();
        writeFixes(sampleFixes(), fixesXmlPath);
        gf_readFixes();
        lf_clearScanReports();
        scannedLiveries.clear();
    }
    ~ScanTest() override {
        waitForNoTasks();
        lf_clearScanReports();
        scannedLiveries.clear();
    }

    // The local folder of drive D:.
    static std::filesystem::path driveFolder() { return std::filesystem::current_path() / "D"; }
    // The local path of a Windows text on drive D: ("AI\\B738" is D:\AI\B738).
    static std::filesystem::path onD(const std::string &windowsText) { return driveFolder() / slashes(windowsText); }
    // An aircraft file named by its Windows text below D:\ ("AI\\B738\\aircraft.cfg").
    static AircraftCfgFile cfgOnD(const std::string &windowsText) {
        return AircraftCfgFile(onD(windowsText), "D:\\" + windowsText);
    }
    static std::vector<std::string> lines(ScanReport &report) { return report.lines; }
    // A collected task still gives its slot back: true once every slot is back (false after 20 s).
    static bool waitForNoTasks() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (runningTasks.load() != 0) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    static std::string slashes(std::string text) {
        for (char &c : text) {
            if (c == '\\') {
                c = '/';
            }
        }
        return text;
    }

    ScopedEnv prefix_;
};

} // namespace ozk::test

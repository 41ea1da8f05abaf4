// A working folder for the add-on airport scan: the output folders made, a Wine prefix of its own, the
// scan's report and counts emptied, and helpers to read back the report and the generated files.
#pragma once

#include "airports/scan/airport_scan.h"
#include "airports/scan/stock_scenery.h"
#include "core/folders.h"
#include "core/settings.h"
#include "core/task_limit.h"
#include "liveries/dbase.h"
#include "run_state/exit_request.h"
#include "tests/airports/work_folder.h"
#include "tests/support/bgl_builder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ozk::test {

class ScanFolder : public AirportsWorkFolder {
protected:
    ScanFolder() : prefix_("WINEPREFIX", (std::filesystem::current_path() / "prefix").string()) {
        for (const auto &folder : {myOrbxFolder, myThirdpartyFolder, outputInfoFolder})
            std::filesystem::create_directories(folder);
        resetScan();
    }
    ~ScanFolder() override { resetScan(); }

    static void resetScan() {
        waitForNoTasks();
        {
            std::lock_guard lock(scanReportMutex);
            scanReport.clear();
        }
        scanLinkedCount = 0;
        publisherGroups.clear();
        SIM_INSTALL_PATH.set("");
        stockAirportsFolder.clear();
        userClosed = false;
        exitInProgress = false;
        gf_initTaskLimit();
    }

    // A task's thread gives its slot back just after its future is ready.
    static void waitForNoTasks() {
        while (runningTasks.load() != 0)
            std::this_thread::yield();
    }
    static std::filesystem::path prefix() { return std::filesystem::current_path() / "prefix"; }
    static std::filesystem::path driveC() { return prefix() / "drive_c"; }

    static std::vector<std::string> report() {
        std::lock_guard lock(scanReportMutex);
        return scanReport;
    }
    static std::size_t reportCount(const std::string &line) {
        const std::vector<std::string> lines = report();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    static bool reportHas(const std::string &line) { return reportCount(line) > 0; }
    // Report lines that start with the text.
    static std::size_t reportStartingWith(const std::string &text) {
        const std::vector<std::string> lines = report();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(text); }));
    }

    // The parking file in the folder; an empty document when there is none.
    static pugi::xml_document parkingFile(const std::filesystem::path &path) {
        pugi::xml_document doc;
        doc.load_file(path.c_str());
        return doc;
    }
    static std::string parameter(const pugi::xml_document &doc, const char *name) {
        return doc.select_node((std::string("/parameters/parameter[@name='") + name + "']").c_str())
            .node()
            .attribute("value")
            .value();
    }
    static std::vector<std::string> standIds(const pugi::xml_document &doc) {
        std::vector<std::string> ids;
        for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos"))
            ids.push_back(parkpos.attribute("id").value());
        return ids;
    }

    // Loads a data base whose publisher groups are the given texts ("Name,alias").
    static void loadPublishers(const std::vector<std::string> &names) {
        DbaseTables tables = sampleDbase();
        tables.publisherNames = names;
        std::filesystem::create_directories(inputFolder);
        writeDbase(tables, dbaseXmlPath);
        gf_readDbase();
    }

private:
    ScopedEnv prefix_;
};

} // namespace ozk::test

// A fresh working folder for one test, with the log open in it, and the global state of the airport
// data emptied before and after.
#pragma once

#include "airports/airports_list.h"
#include "airports/parking_file.h"
#include "core/log.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ozk::test {

class AirportsWorkFolder : public ::testing::Test {
protected:
    AirportsWorkFolder() : current_(temp_.path()) {
        resetAirportData();
        gf_openLog();
    }
    ~AirportsWorkFolder() override {
        gf_closeLog();
        resetAirportData();
    }

    static std::string readFile(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void writeFile(const std::filesystem::path &path, const std::string &text) {
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string logText() { return readFile("Log.txt"); }

    static void resetAirportData() {
        airportList.clear();
        airportListLoaded = false;
        stands.clear();
        apfHandmade = false;
    }

    TempFolder temp_;
    CurrentFolder current_;
};

} // namespace ozk::test

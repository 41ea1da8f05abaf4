// A working folder with the sample data base read, the traffic categories and matching settings at
// their defaults, and a livery list turned into the livery tables as a start of a run does.
#pragma once

#include "core/folders.h"
#include "core/random.h"
#include "core/settings.h"
#include "engine/live/aircraft.h"
#include "liveries/dbase.h"
#include "liveries/livery_data.h"
#include "liveries/livery_index.h"
#include "liveries/matcher.h"
#include "tests/liveries/work_folder.h"
#include "tests/support/dbase_builder.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ozk::test {

inline LiveryData livery(std::string airline, std::string type, std::string title, std::string atcid = "",
                         bool cargo = false) {
    return {std::move(airline), std::move(type), std::move(title), std::move(atcid), 0, cargo};
}

// An aircraft as the engine hands it to the matcher: identity, and the category of its type.
inline AiAircraft aircraft(const std::string &airline, const std::string &type, const std::string &registration = "") {
    AircraftIdentity identity;
    identity.airline = airline;
    identity.type = type;
    identity.callsign = "TST123";
    identity.registration = registration;
    AiAircraft a(identity);
    a.category = gf_sizeCategory(type);
    return a;
}

class LiveryTablesTest : public WorkFolderTest {
protected:
    LiveryTablesTest() {
        readDbase(sampleDbase());
        std::filesystem::create_directories(userDataFolder);
        std::filesystem::remove(parametersFilePath);
        for (BoolBoxParam *box : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &LOG}) {
            box->set(true);
        }
        MATCHING_DEPTH.set(4);
        notCreatedTitles.clear();
        notCreatedLines.clear();
        gf_seedRandomEngine(7);
    }
    ~LiveryTablesTest() override {
        MATCHING_DEPTH.set(MATCHING_DEPTH.defaultValue);
        std::filesystem::remove(parametersFilePath);
    }

    static void readDbase(const DbaseTables &tables) {
        writeDbase(tables, dbaseXmlPath);
        gf_readDbase();
    }

    // Sorted as the scan driver leaves the list, then processed.
    static void process(std::vector<LiveryData> list) {
        std::stable_sort(list.begin(), list.end());
        scannedLiveries = std::move(list);
        lf_processScannedLiveries();
    }
};

} // namespace ozk::test

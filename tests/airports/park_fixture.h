// A working folder with the sample data base read, the park airport EGXX set, the learned folders
// made, the parking settings at their defaults and the program clock held at Wednesday 13:10 UTC.
#pragma once

#include "airports/park_data.h"
#include "airports/park_state.h"
#include "core/folders.h"
#include "core/settings.h"
#include "engine/stands/stand_options.h"
#include "liveries/dbase.h"
#include "platform/clock.h"
#include "run_state/status_line.h"
#include "tests/airports/work_folder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/parking_builder.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace ozk::test {

// The search moves on by one character after a hit, so overlapping matches count too: "aaa" holds
// "aa" twice. An empty part matches at each position and at the end, which gives the length plus
// one.
inline std::size_t countOf(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

inline bool logged(const std::string &text) {
    return logFileText().find(text) != std::string::npos;
}

// The globals are reset both before and after a test, so a test may change the settings listed in
// resetState without putting them back. The data base file has to be on disk before gf_readDbase
// runs.
class ParkDataTest : public AirportsWorkFolder {
protected:
    // 7 January 1970 was a Wednesday: day 3, half-hour 26 at 13:10.
    ParkDataTest() : clock_(SystemTime{std::chrono::hours(6 * 24 + 13) + std::chrono::minutes(10)}) {
        setClock(&clock_);
        writeDbase(sampleDbase(), dbaseXmlPath);
        gf_readDbase();
        for (const auto &folder : {learnedStockFolder, learnedOrbxFolder, learnedThirdpartyFolder})
            std::filesystem::create_directories(folder);
        parkAirport = Airport{"EGXX", "", 51.0, -0.5, 0.0};
        resetState();
    }
    // setClock was given the address of clock_, so the pointer has to be taken back here, before
    // the member itself is destroyed.
    ~ParkDataTest() override {
        resetState();
        parkAirport = Airport{};
        setClock(nullptr);
    }

    // The stands are not touched here; load empties them itself.
    static void resetState() {
        staticParkingActive = false;
        parkingParamsChanged = false;
        learnedChangeCount = 0;
        apfAirportName.clear();
        apfPublisher.clear();
        apfAltitude = 0;
        apfFilePath.clear();
        parkAirportAltitude.reset();
        for (BoolParam *p : std::initializer_list<BoolParam *>{&LEARN_SOFT, &AUTO_RANGE, &PARK_FAKE, &WEEK, &PARK_SOFT,
                                                               &INITIAL_LOAD_ONLY, &RT_PARKTRAFFIC_ONLY})
            p->set(p->defaultValue);
        for (IntParam *p : std::initializer_list<IntParam *>{&MAX_LIVE, &LATERAL_RANGE, &parking_percentage,
                                                             &CUSTOM_PARKING_PERCENTAGE, &MAX_FIT})
            p->set(p->defaultValue);
        gf_clearStatusLine();
    }

    // The stock parking file of EGXX and the learned file beside it.
    static std::filesystem::path parkingPath() { return archiveStockFolder / "EGXX.xml"; }
    static std::filesystem::path learnedPath() { return learnedStockFolder / "EGXX.xml"; }

    static void writeParking(std::vector<ParkingStand> rows, ParkingParameters parameters = {}) {
        // The stand count is taken here, before the line below moves rows away. An empty list
        // stands for the usual header, so this helper cannot write a file without parameters.
        if (parameters.empty())
            parameters = archiveParameters("Field", "stock", 120, static_cast<int>(rows.size()), 60, 20);
        writeParkingFile(parkingPath(), {std::move(parameters), std::move(rows)});
    }

    // gf_readApf as the engine calls it, after emptying the stands.
    static std::string load() {
        stands.clear();
        QualityFactor quality;
        // Cleared before the call, so a load that throws leaves no figures of an earlier one
        // behind.
        lastQuality = {};
        const std::string result = gf_readApf(parkingPath(), apfAirportName, quality, stands);
        lastQuality = quality;
        return result;
    }

    static inline QualityFactor lastQuality;
    ManualClock clock_;
};

// Puts the stand northM metres north of the park airport on the same longitude, at 111132.95 m to
// a degree of latitude. Two gates therefore lie apart by the difference of their northM; 100 gives
// a latitude of about 51.0009.
inline ParkingStand gate(const std::string &id, double northM, double radiusM, std::vector<ParkingOpt> opts = {}) {
    ParkingStand stand;
    stand.id = id;
    stand.lat = 51.0 + northM / 111132.95;
    stand.lon = -0.5;
    stand.radiusM = radiusM;
    stand.opts = std::move(opts);
    return stand;
}

} // namespace ozk::test

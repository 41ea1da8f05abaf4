// A working folder with the sample data base read, and the stands, their learning state and the park
// airport emptied before and after each test.
#pragma once

#include "airports/airports_list.h"
#include "airports/park_state.h"
#include "airports/parking_file.h"
#include "core/folders.h"
#include "core/random.h"
#include "core/settings.h"
#include "engine/live/aircraft.h"
#include "engine/stands/stand_options.h"
#include "liveries/dbase.h"
#include "run_state/gui_state.h"
#include "run_state/user_aircraft_state.h"
#include "tests/airports/stand_rows.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ozk::test {

// Builds stand options and live aircraft from a few varying values and gives each test an empty
// engine state over the sample data base. The fixture's constructor writes the data base file,
// reads it and then resets the shared globals, in that order. The destructor resets them again, so
// nothing a test put into the global lists reaches the next one. The helpers are free functions
// that touch none of those globals.
inline StandOption option(std::int32_t id, const std::string &registration, std::int32_t weekday,
                          std::vector<int> halfHours, bool learned = true, bool soft = false) {
    StandOption o;
    o.airline = "BAW";
    o.type = "A320";
    o.registration = registration;
    o.id = id;
    o.weekday = weekday;
    // One bit per half hour, so {0, 2} gives the mask 5 and a repeated value changes nothing.
    // Values must lie in 0 to 63, as a wider shift is undefined.
    for (int h : halfHours)
        o.halfHours |= std::uint64_t{1} << h;
    o.learned = learned;
    o.soft = soft;
    return o;
}

inline std::vector<int> halfHoursOf(const StandOption &o) {
    std::vector<int> hours;
    // Walks the bits upwards, so the result is sorted and free of duplicates, whatever order
    // option() was given.
    for (int h = 0; h < 64; ++h)
        if (o.halfHours >> h & 1u) hours.push_back(h);
    return hours;
}

// An aircraft of the identity, key and category, with the radius in metres.
inline LiveAircraft aircraftOf(const std::string &callsign, const std::string &registration, double radiusM,
                               AircraftCategory category = AircraftCategory::Large, const std::string &airline = "BAW",
                               const std::string &type = "A320") {
    AircraftIdentity identity;
    identity.callsign = callsign;
    identity.registration = registration;
    identity.airline = airline;
    identity.type = type;
    AiAircraft base(identity);
    base.radiusNm = radiusM * metre;
    base.category = category;
    base.key = 40000;
    return LiveAircraft(TrackPoint{}, base, 0);
}

class StandsTest : public ::testing::Test {
protected:
    StandsTest() {
        writeDbase(sampleDbase(), dbaseXmlPath);
        gf_readDbase();
        reset();
    }
    ~StandsTest() override { reset(); }

    static void reset() {
        stands.clear();
        lastLearnedSlots.clear();
        learnedChangeCount = 0;
        gui.standUpdates = 0;
        softLearningAllowed = false;
        parkAirport = Airport{};
        airportList.clear();
        LEARN_SOFT.set(LEARN_SOFT.defaultValue);
        userOnGround = false;
    }

private:
    // As a member it is built before the constructor's body writes the data base, and it outlives
    // the reset in the destructor.
    WorkFolder folder_;
};

} // namespace ozk::test

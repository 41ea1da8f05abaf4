// A fresh working folder for one test, with the log open in it, and the global state of the airport
// data emptied before and after.
#pragma once

#include "airports/airports_list.h"
#include "airports/parking_file.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

namespace ozk::test {

class AirportsWorkFolder : public ::testing::Test {
protected:
    AirportsWorkFolder() { resetAirportData(); }
    ~AirportsWorkFolder() override { resetAirportData(); }

    static void resetAirportData() {
        airportList.clear();
        airportListLoaded = false;
        stands.clear();
        apfHandmade = false;
    }

private:
    WorkFolder folder_;
};

} // namespace ozk::test

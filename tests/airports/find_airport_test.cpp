/*
 * Checks that gf_findAirport matches whole codes exactly and returns the first of several equal
 * entries.
 */
#include "airports/airports_list.h"
#include "tests/airports/work_folder.h"

#include <gtest/gtest.h>

namespace {

class FindAirport : public ozk::test::AirportsWorkFolder {};

TEST_F(FindAirport, FirstEntryOfTheCodeInTheSortedList) {
    // The list must be in code order. The two EGLL entries differ in IATA code, so returning the
    // second would show up as XXX.
    airportList = {
        {"EDDF", "FRA", 50, 8, 1}, {"EGLL", "LHR", 51, 0, 2}, {"EGLL", "XXX", 0, 0, 0}, {"LFPG", "", 49, 2, 3}};
    struct Case {
        const char *code;
        const char *iata; // nullptr: not found
    };
    const Case cases[] = {{"EDDF", "FRA"},   {"EGLL", "LHR"}, {"LFPG", ""},      {"EGL", nullptr}, {"EGLLX", nullptr},
                          {"egll", nullptr}, {"", nullptr},   {"AAAA", nullptr}, {"ZZZZ", nullptr}};
    for (const Case &c : cases) {
        const std::optional<Airport> airport = gf_findAirport(c.code);
        ASSERT_EQ(airport.has_value(), c.iata != nullptr) << c.code;
        if (airport) {
            EXPECT_EQ(airport->code, c.code);
            EXPECT_EQ(airport->iata, c.iata);
        }
    }
    // An empty list must give no airport.
    airportList.clear();
    EXPECT_FALSE(gf_findAirport("EGLL"));
}

} // namespace

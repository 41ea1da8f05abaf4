// The records every subsystem reads: the identity's texts in their columns, the airline taken from a
// callsign, the equal airline and type, and the names of the size categories.
#include "airports/parking_file.h"
#include "run_state/aircraft_categories.h"
#include "run_state/aircraft_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ozk;

TEST(CategoryTables, Names) {
    const char *names[] = {"Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
    // The index is cast straight to the category, so the names must stand in the order of the
    // enum's values 0 to 5.
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(gf_categoryName(static_cast<AircraftCategory>(c)), names[c]);
    }
}

TEST(Labels, KeepTheirColumns) {
    AircraftIdentity id;
    id.callsign = "N12";
    id.airline = "PVT";
    id.type = "C172";
    // Callsign, registration and route each fill at least 8 places, even when empty.
    EXPECT_EQ(id.label(), "N12      " + std::string(8, ' ') + " " + std::string(8, ' ') + " PVT C172");
    // The short label does not pad the registration: five fill spaces after N12, then the
    // separators on both sides of the empty text, make seven.
    EXPECT_EQ(id.shortLabel(), "N12       PVT C172");

    id = {};
    id.callsign = "DLH4AB";
    id.registration = "D-AIBA";
    id.departure = "EDDF";
    id.destination = "";
    id.airline = "DLH";
    id.type = "A20N";
    // An empty destination still takes 3 places, so EDDF-> is followed by those and one separator,
    // four spaces in all.
    EXPECT_EQ(id.label(), "DLH4AB   D-AIBA   EDDF->    DLH A20N");
    id.departure = "FRA";
    id.destination = "MUC";
    EXPECT_EQ(id.label(), "DLH4AB   D-AIBA   FRA->MUC DLH A20N");
    EXPECT_EQ(id.shortLabel(), "DLH4AB   D-AIBA DLH A20N");

    id.airline = "LONGER";
    id.type = "B7";
    // The type is filled up to 4 places, while an airline longer than 3 is not cut.
    EXPECT_EQ(id.airlineTypeText(), "LONGER B7  ");
}

TEST(IdentityTexts, RouteAirlineFromCallsignAndSameAirlineAndType) {
    struct Case {
        std::string departure, destination, route;
    };
    // Each end is padded to 3 places, so EG alone gives "EG ->   "; with both ends empty the arrow
    // goes too, leaving 8 spaces.
    for (const Case &c : {Case{"EGLL", "KJFK", "EGLL->KJFK"}, Case{"", "", "        "}, Case{"EG", "", "EG ->   "}}) {
        AircraftIdentity identity;
        identity.departure = c.departure;
        identity.destination = c.destination;
        EXPECT_EQ(identity.routeText(), c.route);
    }
    struct CallsignCase {
        std::string callsign;
        std::string airline; // after the call; "BAW" stays when nothing changes
        bool changed;
    };
    // The airline is taken when three capitals are followed directly by a digit: EZY9 passes, EZY
    // has no digit and KLMX12 has a letter in fourth place.
    const CallsignCase callsigns[] = {{"KLM1234", "KLM", true}, {"EZY9", "EZY", true},    {"EZY", "BAW", false},
                                      {"KlM123", "BAW", false}, {"KLMX12", "BAW", false}, {"1KLM2", "BAW", false}};
    for (const CallsignCase &c : callsigns) {
        AircraftIdentity identity;
        identity.airline = "BAW";
        identity.callsign = c.callsign;
        EXPECT_EQ(identity.airlineFromCallsign(), c.changed) << c.callsign;
        EXPECT_EQ(identity.airline, c.airline) << c.callsign;
    }
    StandOption option;
    option.airline = "BAW";
    option.type = "A320";
    AircraftIdentity identity;
    identity.airline = "BAW";
    identity.type = "A320";
    EXPECT_TRUE(gf_sameAirlineAndType(option, identity));
    identity.type = "a320";
    // The comparison is case-sensitive.
    EXPECT_FALSE(gf_sameAirlineAndType(option, identity));
}

} // namespace

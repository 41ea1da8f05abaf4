// The airports of the simulator's world, read once from input/airports_p3d.xml, and the park airport.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Airport {
    std::string code; // ICAO code; empty = no airport
    std::string iata; // may be empty
    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0; // feet

    // "EGLL (LHR)", "EGLL", or "? (LHR)" for an airport without code.
    std::string label() const;
};

// Sorted by code (byte-wise), entries of one code in file order; filled once by gf_readAirports and
// only read afterwards.
extern std::vector<Airport> airportList;
extern bool airportListLoaded;

// The airport whose stands are in use; an empty code means none. Writers, and readers on threads other
// than the main loop's, take parkAirportMutex (readers work on a copy).
extern Airport parkAirport;
extern std::mutex parkAirportMutex;
// The park airport's altitude in feet once its parking file is loaded, for the traffic reader's ground check
// of the live altitudes; none while there is no park airport. Guarded by parkAirportMutex.
extern std::optional<double> parkAirportAltitude;

// Reads the airports list on the first successful call; true when the list is not empty. A file that
// cannot be loaded or holds a bad number throws ozk::UserErrorException 88.
bool gf_readAirports();

// The first airport whose code equals the text exactly (a binary search of the sorted list).
std::optional<Airport> gf_findAirport(const std::string &code);

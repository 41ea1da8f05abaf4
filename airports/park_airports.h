// The park airports list: the airports of airports/my_park_airports.txt (each with the stand kept free
// for the user), then the add-on airports of airports/my_thirdparty, sorted by distance to the user.
//
// parkAirports, parkAirportsSortedAt and the file are used by the start-up worker, the main loop, the
// simulator link and the window's thread: each holds parkAirportsMutex while it reads or changes them.
// The mutex is recursive, so a caller may hold it around a change and the write that records it.
// Never call gf_nearestStandName while holding it: look the stand up first.
#pragma once

#include "core/geodesy.h"

#include <list>
#include <mutex>
#include <string>

namespace ozk {

struct ParkAirportEntry {
    std::string icao;
    std::string reservedStand; // may be empty
    LatLon position;           // from the airports list
    double distanceNm = 0;     // to the user at the last sort; 0 until then
};

} // namespace ozk

extern std::recursive_mutex parkAirportsMutex;
extern std::list<ozk::ParkAirportEntry> parkAirports;
// The user position of the last sort.
extern ozk::LatLon parkAirportsSortedAt;

// Reads the list anew and sorts it when the user moved since the last sort, or when forced. False
// when a line named an unknown airport or an unknown stand (shown on the status line). Takes the
// mutex. A folder of my_thirdparty that cannot be walked throws std::filesystem::filesystem_error.
bool gf_readParkAirports(bool force);
// Some entry has the code. Caller holds the mutex.
bool gf_isParkAirport(const std::string &icao);
// parkAirportsSortedAt := the position, every distance to it computed, the list sorted by distance
// (entries at the same distance end in the reverse of their order before). Caller holds the mutex.
void gf_sortParkAirports(ozk::LatLon userPosition);
// Records the first entry's code and reserved stand in the file, which is written anew in sorted
// order. Takes the mutex; nothing happens when the list is empty.
void gf_writeParkAirports();

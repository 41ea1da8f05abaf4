/*
 * Defines the state of the loaded parking data, empty or zero at start; atomics serve values
 * shared between threads, plain objects the rest.
 */
#include "airports/park_state.h"

std::atomic<bool> staticParkingActive{false};
std::atomic<bool> parkingParamsChanged{false};
std::int32_t learnedChangeCount = 0;
std::atomic<std::int32_t> filesToLearnOffline{0};

std::string apfAirportName;
std::string apfPublisher;
std::int32_t apfAltitude = 0;
std::filesystem::path apfFilePath;
bool apfAutoRange = false;
std::filesystem::path apfUncopiedLearnedPath;
pugi::xml_document apfPassedOver;
std::vector<std::filesystem::path> apfTakenIn;

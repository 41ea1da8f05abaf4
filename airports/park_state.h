// The park airport's parking data between its load (gf_readApf) and its close (gf_closeApf): what the
// window paints, the controls read and the learned save writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

// The park airport's parking file is loaded and static parking runs.
extern std::atomic<bool> staticParkingActive;
// A parking setting changed since the data was loaded (the settings controls and the engine set it).
extern std::atomic<bool> parkingParamsChanged;
// Changes of learned history since the park airport's data were read (the engine counts them, the learned
// save writes them). Main-loop thread.
extern std::int32_t learnedChangeCount;
// Parking files that the last add-on airport scan copied to the off-line learning folder.
extern std::atomic<std::int32_t> filesToLearnOffline;

// The parameters of the parking file in use, and its path. Thread that drives the park airport only.
extern std::string apfAirportName;
extern std::string apfPublisher;
extern std::int32_t apfAltitude; // feet
extern std::filesystem::path apfFilePath;
// The learned file switched AUTO_RANGE on: the caller of the load sets the range from the user's situation
// (gf_autoRange), which moves the traffic service's query box.
extern bool apfAutoRange;
// The learned file that the load could neither read whole nor copy whole, which no save replaces; empty
// when there is none.
extern std::filesystem::path apfUncopiedLearnedPath;
// The parkpos elements of the learned data that the load passed over (stands the parking file no longer
// has, manual stands it could not take), as they were read: the save writes them back, and a later load
// takes them up again once their stand is there.
extern pugi::xml_document apfPassedOver;
// The files of learning saved beside the learned file that the load took in; each is removed once the
// learned file holding its entries is written whole.
extern std::vector<std::filesystem::path> apfTakenIn;

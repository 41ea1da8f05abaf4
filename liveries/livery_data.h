// Livery records and the livery list file output\LiveriesScanned.xml, which a rescan writes and every
// later start reads back instead of scanning again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ozk {

struct LiveryData {
    std::string airline; // "ZZZ" generic, "PVT" private or government
    std::string type;
    std::string title;
    std::string atcid;         // registration; empty when none
    std::int32_t priority = 0; // folder priority 1..10; 0 when read from the livery list file
    bool cargo = false;

    // "{:3} {:4}" of airline and type, as in aircraft labels.
    std::string airlineTypeText() const;
    // By airline, type, registration and title, byte by byte; priority and cargo take no part.
    bool operator<(const LiveryData &other) const;
};

} // namespace ozk

// Only the start-up worker touches it.
extern std::vector<ozk::LiveryData> scannedLiveries;

// Writes scannedLiveries after the meta block to liveriesScannedPath; nothing when the list is empty.
// The new list is written beside the old one and renamed over it, so the old list stays whole until the
// new one is. False when the new list could not be saved whole: an error on the status line (it stays
// there, as the user must act on it) and in the log says so, and the count line "{} liveries in {}" is
// not logged.
bool lf_writeLiveriesScanned();
// Replaces scannedLiveries with the file's records (priority 0). Throws user error 51 (file not
// loaded), 52 (no <liveries> element) or 53 (no liv records), leaving the list empty.
void lf_readLiveriesScanned();

// The start-up scans take turns: one run's start-up worker scans at a time, so a restart's worker waits
// until the worker of the run before it has left its scans, and the scans of a run that has ended stop.
#pragma once

#include <cstdint>

namespace ozk {

// Held by a start-up worker across its scans; one per worker, made and destroyed on its thread.
class ScanTurn {
public:
    // Waits until no other worker holds the scans (the wait is logged); run is the worker's run number.
    explicit ScanTurn(std::uint32_t run);
    ~ScanTurn();
    ScanTurn(const ScanTurn &) = delete;
    ScanTurn &operator=(const ScanTurn &) = delete;
};

} // namespace ozk

// The scans look at this between files and folders: an exit is asked, the window was closed, or the run
// that holds the scans' turn has ended. A scan run outside a turn stops on the first two only.
bool gf_scanStopRequested();

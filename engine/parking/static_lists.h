// The lists of the static parking: the rows of the history search and the candidates placed from them,
// the removals and the staying aircraft of a parking adjustment, the live aircraft parked on stands, and
// the fits and key counter of the fill. All belong to the main-loop thread.
#pragma once

#include "core/slots.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ozk {

// One result of the search over the stands' history for one offset.
struct StandHit {
    std::string airline;
    std::string type;
    std::int32_t sid = 0;
    std::int32_t offset = 0; // half-hours
    std::string registration;
    std::string callsignA;
    std::string callsignB; // may be empty
    bool useCallsignA = false;
};

// One static aircraft to be placed.
struct StaticCandidate {
    std::int32_t hexId = 0;  // the parked-traffic aircraft it was made from; 0 for a row from the history
    std::int32_t offset = 0; // half-hours since the aircraft arrived at the stand
    std::string airline;
    std::string type;
    std::int32_t sid = 0;
    std::string callsignA; // borne while the aircraft stays
    std::string callsignB; // borne when its stay is about to end; may be empty
    std::string registration;
    bool fromParkedTraffic = false;
    bool useCallsignA = false;
};

// One static aircraft to be removed by a parking adjustment.
struct StaticRemoval {
    std::string callsign;
    std::int32_t sid = 0;
};

// A static aircraft that stays on its stand through a parking adjustment.
struct StayingStatic {
    std::string callsign; // ends in "*"
    std::string coupleCallsignA;
    std::string coupleCallsignB;
    std::string registration;
    std::string airline;
    std::string type;
    std::int64_t arrivalHalfHours = 0; // the static aircraft's
    std::int32_t sid = 0;
    bool replace = false; // removed and placed again with callsign B
};

// One live aircraft parked on a stand.
struct LiveParkedEntry {
    std::string callsign;
    std::int32_t standId = 0;
    std::int32_t minutesParked = 0; // 0 while reports show it at its stand
};

} // namespace ozk

// The candidates; the placement takes the last one (room for 256 at the start of a run).
extern std::vector<ozk::StaticCandidate> staticCandidates;
extern std::vector<ozk::StaticRemoval> staticRemovals;
extern std::vector<ozk::StayingStatic> stayingStatics;
// Ascending by minutesParked after each listing: the longest parked at the end.
extern std::vector<ozk::LiveParkedEntry> liveParkedList;

// The last key given to a static aircraft (keys run 1 to 9999), and the fit steps at which the last real
// and soft history searches ended (softFit -1 after a real search; both 0 before the first). Kept for the
// life of the process.
extern std::uint32_t staticKeyCounter;
extern std::int32_t realFit;
extern std::int32_t softFit;

// The static parking fill: the wanted number of parked aircraft of the park airport, the widening search
// of the stands' history into static candidates, and the placement of one candidate as a static
// aircraft with a livery and a queued creation. Main-loop thread (the first fill of a run may run on the
// start-up worker before the main loop starts).
#pragma once

#include "core/slots.h"
#include "engine/parking/static_lists.h"

#include <cstdint>
#include <vector>

// round(stands x parking_percentage / 100), at least 1 for one stand and for 2 or 3 stands below 50 %;
// also shown as the panel's max park.
std::int64_t lf_wantedParkedCount();
// Logs the clock line of a pass and returns the slot the pass works with.
ozk::SlotTime lf_logClock();
// Searches the history (soft or real entries) at the offsets 0, 1, ... MAX_FIT until wanted stands are
// taken; true when they are. The hits of the last step stay in batch, the earlier ones go to found.
bool lf_searchWithFit(ozk::SlotTime slot, bool soft, std::int64_t wanted, std::vector<ozk::StandHit> &batch,
                      std::vector<ozk::StandHit> &found);
// Appends history candidates to staticCandidates up to wanted, present aircraft already counted (their
// stands marked taken by the caller): real entries first, then soft ones when still short.
void lf_fillFromHistory(ozk::SlotTime slot, std::int64_t wanted, std::int64_t present);
// Turns the last static candidate into a static aircraft queued for creation.
void lf_placeNextStatic();
// The candidate's history callsign (A or B as it says) without trailing "_", ending in "*".
std::string gf_staticCallsign(const ozk::StaticCandidate &candidate);

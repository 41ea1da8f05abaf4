// The parked aircraft of the park airport within their limits: live aircraft parked too long, the
// wanted number of parked aircraft and the aircraft it keeps out, the user's reserved stand, the flush of
// every static aircraft; the counts and average parked times of the status panel; the callsign of a new
// static aircraft.
// Main-loop thread; every removal goes through gf_removeAct.
#pragma once

#include "engine/live/aircraft.h"
#include "engine/parking/static_lists.h"

#include <cstdint>
#include <string>
#include <vector>

// The live parked aircraft (Parked, in the simulator). With the average, GuiState::avgParkHoursLive
// shows their mean parked time in hours and the bottom panel is repainted when it changed.
int gf_countLiveParked(bool withAverage);
// The static aircraft in the simulator or being removed. With updatePanel (and WEEK off),
// GuiState::avgParkHoursStatic shows their mean parked time in hours.
int gf_countStatics(bool updatePanel);

// Appends the live parked aircraft to liveParkedList (the caller empties it first), longest parked last.
// Unless INITIAL_LOAD_ONLY is on, one without a report at its stand for more than 90 minutes (Heavy:
// 180) is removed instead.
void gf_listLiveParked();
// The n live parked aircraft that have stood longest are removed (gf_removeForParkLimit).
void gf_removeLongestParkedLive(std::int64_t n);
// Before a live aircraft stands on a stand (newcomers 1 when it is not yet counted): over
// GuiState::maxPark the live aircraft parked longest (unless INITIAL_LOAD_ONLY is on; removed with
// gf_removeForParkLimit) and, counting the statics, the static aircraft that arrived earliest go. Nothing
// while only parked traffic is shown (gf_parkedTrafficOnly).
void gf_enforceMaxPark(std::int32_t newcomers);

namespace ozk {

// A live aircraft removed to keep the number of parked aircraft, and the stand it stood on.
struct KeptOutAircraft {
    std::int32_t key = 0;
    std::string callsign;
    std::int32_t standId = 0;
    LatLon stand;
    std::int32_t seenTick = 0; // the engine tick at which its reports last showed it standing there
    bool logged = false;       // the log has said that it is kept out
};

} // namespace ozk

// The aircraft kept out, in the order they were removed. Main-loop thread; like the learning gate it lives
// for the whole process, so a restart keeps them out too.
extern std::vector<ozk::KeptOutAircraft> keptOutAircraft;

// Removes a live parked aircraft to keep the number of parked aircraft. It is kept out of the simulator
// while the reports show it standing where it was removed.
void gf_removeForParkLimit(ozk::LiveAircraft &aircraft);
// The new aircraft is one removed to keep the number of parked aircraft, and every queued report shows it
// on the ground at that stand, not moving: it is not admitted (the log says so once). Reports that show it
// moving or elsewhere end its keeping out, and it counts again; when it stood there until they did, it
// comes in leaving its stand (leavingStand).
bool gf_keptOutAtStand(ozk::LiveAircraft &aircraft);
// At a parking adjustment: the aircraft not reported standing for ten minutes are forgotten; of the others,
// up to `room` (those removed first) may come back, and are listed in liveParkedList as parked there.
void gf_letBackKeptOut(std::int64_t room);

// At the engine's reset: the live parked aircraft's stands and the times they parked are kept (those kept
// before are forgotten), since the restart re-creates them on the stands where they have stood all along.
void gf_keepParkedTimes();
// The time the aircraft, placed on its stand, parked there: the time kept for it at the last reset when it
// stood on this stand then and that reset lies at most ten minutes back (used once), else now.
std::int64_t gf_parkedSinceOnStand(const ozk::LiveAircraft &aircraft);

// Every static aircraft leaves: removed when in the simulator, its queued creation dropped or, once sent,
// cancelled.
void gf_removeAllStatics();
// The first static aircraft, else the first live parked aircraft, on the user's reserved stand is removed.
void gf_clearUserStand();

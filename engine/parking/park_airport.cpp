/*
 * Runs the park airport through its cycle, from choice through loading and watching to leaving.
 * Each call of gf_manageParkAirport does one step: it carries out a pending load, or chooses an
 * airport when parkAirport.code is empty, or checks that the current one is still in sight.
 * Leaving only empties the state, so a successor is chosen at a later run. The shared airport
 * list, user position and parkAirport are each guarded by their own mutex, which is held briefly
 * and, for the first two, mostly to take a copy.
 */
#include "engine/parking/park_airport.h"

#include "airports/airports_list.h"
#include "airports/park_airports.h"
#include "airports/park_data.h"
#include "airports/park_state.h"
#include "airports/parking_lookup.h"
#include "airports/stand_lookup.h"
#include "airports/stands_lock.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_state.h"
#include "engine/live/admission.h"
#include "engine/parking/parked_traffic.h"
#include "engine/parking/parking_limits.h"
#include "engine/parking/static_lists.h"
#include "engine/removal.h"
#include "engine/stands/stand_options.h"
#include "run_state/busy.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "traffic_service/credential.h"
#include "traffic_service/range.h"
#include "traffic_service/traffic_reader.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

std::atomic<std::int32_t> userMaxLive{300};
bool parkAirportLoadPending = false;
QualityFactor parkQualityFactor;

namespace {

using ozk::LifecycleState;

// Used for both the latitude test and the real distance, so the quick test cannot reject an
// airport that the choice would accept.
constexpr double groundChoiceRadiusNm = 5.0;
// Stands of a history with a real quality factor from this value on, and at least this many stands,
// learn no soft entries.
constexpr std::int32_t softLearningQualityLimit = 45;
constexpr std::size_t softLearningStandLimit = 20;

struct UserCopy {
    ozk::LatLon position;
    double altitudeAglFt = 0;
};

// The lock is held for the copy alone; position and height come from the same state of the
// snapshot, and callers calculate without blocking its writer.
UserCopy lf_userCopy() {
    std::lock_guard lock(userAcMutex);
    return {{userAcSnapshot.latitude, userAcSnapshot.longitude}, userAcSnapshot.altitudeAgl};
}

// No user position has been reported yet.
bool lf_isNullPosition(ozk::LatLon p) {
    return p.lat >= 0 && p.lat <= 0.0009 && p.lon >= 0 && p.lon <= 0.05;
}

// Returns a copy, so callers can use it after the lock is gone. The manager keeps the list sorted
// by the user's position, which makes the front entry the one to consider.
std::optional<ozk::ParkAirportEntry> lf_firstParkAirport() {
    std::lock_guard lock(parkAirportsMutex);
    if (parkAirports.empty()) return std::nullopt;
    return parkAirports.front();
}

bool lf_outOfSight(double distanceNm, double altitudeAglFt) {
    // Either limit is enough to be out of sight; a value exactly on a limit is still in sight.
    return distanceNm > AIRPORT_RANGE.get() || altitudeAglFt > AIRPORT_HEIGHT.get();
}

ozk::LatLon lf_parkAirportPosition() {
    return {parkAirport.lat, parkAirport.lon};
}

// The great-circle distance is never shorter than the arc of the latitude difference, so airports
// farther north or south than the radius are passed over without the trigonometry.
bool lf_latitudeWithin(double latA, double latB, double radiusNm) {
    // One degree of latitude is about 60 nm, so 0.1 degree is about 6 nm and rules an airport out
    // for a radius of 5. The small surplus keeps rounding from dropping an airport that lies right
    // on the radius.
    return std::abs(latA - latB) * std::numbers::pi / 180.0 * ozk::earthRadiusNm <= radiusNm * 1.000001 + 1e-9;
}

// Loads the chosen airport's data; with it loaded the static parking pass runs, else the message is
// shown and the airport reset.
void lf_loadAndFill() {
    // Cleared before the load, so that a failed one is not repeated at every run.
    parkAirportLoadPending = false;
    const std::string message = lf_loadParkAirport();
    if (message.empty()) {
        lf_fillStaticParking();
        return;
    }
    gf_showMessage(message, true);
    lf_resetParkAirport();
}

void lf_chooseOnGround(ozk::LatLon user, bool now) {
    const Airport *nearest = nullptr;
    double nearestNm = 0;
    for (const Airport &airport : airportList) {
        if (!lf_latitudeWithin(airport.lat, user.lat, groundChoiceRadiusNm)) continue;
        const double d = gf_distanceNm(user, {airport.lat, airport.lon});
        // At equal distance the airport earlier in the list is kept.
        if (d <= groundChoiceRadiusNm && (nearest == nullptr || d < nearestNm)) {
            nearest = &airport;
            nearestNm = d;
        }
    }
    if (nearest == nullptr) {
        gf_showMessage("User aircraft on the ground, no airport in sight", true);
        return;
    }
    const std::string code = nearest->code;
    // Only the nearest airport is considered: without a file for it, one farther away is not
    // tried.
    if (!gf_airportFileExists(code)) {
        gf_showMessage(fmt::format("User aircraft on the ground at {}", code) + ", no airport file found", true);
        return;
    }
    gf_logText(fmt::format("User aircraft on the ground at {}", code));
    if (lf_setParkAirport(code)) lf_startParkAirport(now);
}

void lf_chooseInFlight(ozk::LatLon user, double altitudeAglFt) {
    const std::optional<ozk::ParkAirportEntry> first = lf_firstParkAirport();
    if (!first) return;
    const double d = gf_distanceNm(user, first->position);
    // The order counts: the park airport is set only once the entry is known to be in sight.
    if (lf_outOfSight(d, altitudeAglFt) || !lf_setParkAirport(first->icao)) return;
    gf_showMessage(fmt::format("{} in sight at {:.1F} nm", first->icao, d), true);
    // With the traffic service the load follows at the next run, whatever the caller; without it now.
    lf_startParkAirport(false);
}

void lf_applySoftLearningRule() {
    // Either shortfall allows soft learning: quality 44 with 100 stands does, and so does 60 with
    // 12 stands; 60 with 25 stands does not. The box is enabled again but not ticked.
    if (parkQualityFactor.real < softLearningQualityLimit || stands.size() < softLearningStandLimit) {
        softLearningAllowed = true;
        LEARN_SOFT.enable(true);
        return;
    }
    softLearningAllowed = false;
    // A ticked box is cleared and locked, and the change of parameters is flagged; an unticked one
    // needs no change.
    if (LEARN_SOFT.get()) {
        LEARN_SOFT.setChecked(false);
        LEARN_SOFT.enable(false);
        parkingParamsChanged = true;
    }
}

// The park airport at the front of the park airports list with the stand the user stands on.
void lf_recordParkAirport() {
    if (!userOnGroundKnown) return;
    // The stand lookup takes standsMutex: never while parkAirportsMutex is held.
    const std::string standName = gf_nearestStandName(lf_userCopy().position);
    std::lock_guard lock(parkAirportsMutex);
    // The airport goes to the front, where lf_takeReservedStand and the in-sight check look for
    // it.
    if (parkAirports.empty() || parkAirports.front().icao != parkAirport.code) {
        parkAirports.push_front({parkAirport.code, standName, lf_parkAirportPosition(), 0});
        gf_writeParkAirports();
    } else if (!standName.empty() && standName != parkAirports.front().reservedStand) {
        parkAirports.front().reservedStand = standName;
        gf_writeParkAirports();
    }
}

void lf_takeReservedStand() {
    const std::optional<ozk::ParkAirportEntry> first = lf_firstParkAirport();
    // The reservation counts only if the front entry belongs to this airport; otherwise one left
    // from an earlier airport is cleared.
    if (!first || first->icao != parkAirport.code || first->reservedStand.empty()) {
        userReservedStand.set("");
        return;
    }
    // The list may name a stand that this parking file does not have; the reservation is then
    // emptied and the panel told so.
    const bool found = gf_findStandByName(first->reservedStand) != stands.end();
    userReservedStand.set(found ? first->reservedStand : "");
    gui.reservedStandFound = found;
    gf_invalidateBand(bottomPanelRect);
}

// The live aircraft parked at the airport leave: removed when in the simulator, their queued creation
// dropped or, once handed on, cancelled.
void lf_removeParkedLive() {
    std::vector<std::int32_t> keys;
    for (const ozk::LiveAircraft &live : liveAircraft)
        if (live.phase == ozk::FlightPhase::Parked) keys.push_back(live.key);
    // A dropped creation erases aircraft (the last one moves into the gap): each is looked up by its key.
    for (const std::int32_t key : keys) {
        const auto live = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                       [key](const ozk::LiveAircraft &a) { return a.key == key; });
        if (live == liveAircraft.end()) continue;
        if (live->state == LifecycleState::InSim) {
            gf_removeAct(*live);
        } else if (live->state == LifecycleState::CreationQueued) {
            ozk::LiveAircraft &aircraft = *live;
            // A successful cancel may erase the aircraft, so the reference is touched only when
            // the cancel failed. The flag then marks the creation as no longer wanted.
            if (!gf_cancelQueuedLiveCreation(aircraft.identity.callsign)) aircraft.cancelCreation = true;
        }
    }
}

} // namespace

void gf_manageParkAirport(bool atStartup) {
    // Busy with no candidates left means that the static parking pass has come to its end.
    if (guiBusy && staticCandidates.empty()) {
        gf_clearBusy();
        gf_clearMessage();
        gf_countStatics(true);
        gf_countLiveParked(true);
    }
    // A pending load takes the whole run; no choice or sight check is made on top of it.
    if (parkAirportLoadPending) {
        gf_clearMessage();
        lf_loadAndFill();
        return;
    }
    const ozk::LatLon user = lf_userCopy().position;
    // Without a position neither distances nor the sort would mean anything.
    if (lf_isNullPosition(user)) return;
    {
        std::lock_guard lock(parkAirportsMutex);
        // Sorts again only when the user has moved since the last sort. The block ends before the
        // calls below, which lock the same mutex again.
        if (user.lat != parkAirportsSortedAt.lat || user.lon != parkAirportsSortedAt.lon) gf_sortParkAirports(user);
    }
    if (parkAirport.code.empty())
        lf_chooseParkAirport(user, atStartup);
    else
        lf_checkParkAirportInSight(user);
}

void lf_chooseParkAirport(ozk::LatLon user, bool now) {
    if (userOnGround)
        lf_chooseOnGround(user, now);
    else
        lf_chooseInFlight(user, lf_userCopy().altitudeAglFt);
}

void lf_checkParkAirportInSight(ozk::LatLon user) {
    // On the ground the airport is kept, whatever the distance.
    if (userOnGround) return;
    const double altitudeAglFt = lf_userCopy().altitudeAglFt;
    const double d = gf_distanceNm(user, lf_parkAirportPosition());
    if (lf_outOfSight(d, altitudeAglFt)) {
        gf_logText(fmt::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", gf_clockStamp(),
                               parkAirport.label(), d));
        lf_leaveParkAirport();
        return;
    }
    const std::optional<ozk::ParkAirportEntry> first = lf_firstParkAirport();
    // With the park airport itself at the front of the sorted list, no other entry is nearer.
    if (!first || first->icao == parkAirport.code) return;
    const double d1 = gf_distanceNm(user, first->position);
    // With the park airport at 12.0 nm and the other at 9.5 nm in sight, the park airport is left;
    // at equal distance it is left too.
    if (lf_outOfSight(d1, altitudeAglFt) || d < d1) return;
    gf_logText(fmt::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first",
                           gf_clockStamp(), first->icao, d1, parkAirport.label()));
    lf_leaveParkAirport();
}

bool lf_setParkAirport(const std::string &code) {
    // The search is done before the lock is taken, so readers of parkAirport wait only for the
    // assignment.
    const std::optional<Airport> airport = gf_findAirport(code);
    if (!airport) return false;
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirport = *airport;
    }
    gf_logText(fmt::format("The park airport is {}", parkAirport.label()));
    return true;
}

void lf_startParkAirport(bool now) {
    // Without the traffic service there is no live traffic to wait for, so the load is done at
    // once even if now is false.
    if (now || !hasRtCredential) {
        lf_loadAndFill();
        return;
    }
    // The next run of the manager picks this up; until then the reader can record the traffic it
    // sees.
    parkAirportLoadPending = true;
    lf_requestStaticCalculation();
}

void lf_requestStaticCalculation() {
    if (!hasRtCredential) return;
    gf_setBusy();
    trafficReader.recordSeen = true;
}

std::string lf_loadParkAirport() {
    // The old stands go first, so that a missing file does not leave those of another airport
    // behind.
    gf_clearStands();
    const std::filesystem::path path = gf_findApf(parkAirport.code);
    // Returns before the panel values are touched; lf_loadAndFill resets them when it gets a
    // message.
    if (path.empty()) return fmt::format("{} not found", parkAirport.code);
    const std::string message = gf_readApf(path, apfAirportName, parkQualityFactor, stands);
    if (apfAutoRange) gf_autoRange();
    if (message.empty()) {
        // The order matters: the rule needs the quality and stands just read, and the reserved
        // stand is taken from the list entry that lf_recordParkAirport has just brought up to
        // date.
        lf_applySoftLearningRule();
        lf_recordParkAirport();
        lf_takeReservedStand();
    }
    gui.parkFileOk = message.empty();
    gui.parkAirportName.set(apfAirportName);
    gf_invalidateBand(bottomPanelRect);
    learnedChangeCount = 0;
    return message;
}

void lf_leaveParkAirport() {
    // Dropped first, so that no static still waiting to be created turns up after the others have
    // left.
    staticCandidates.clear();
    gf_removeAllStatics();
    lf_removeParkedLive();
    // The airport's limit no longer keeps its aircraft out: they come back as the parked ones do.
    keptOutAircraft.clear();
    for (ozk::LiveAircraft &live : liveAircraft) {
        // Aircraft that stay in the simulator lose their stand, whose id would mean nothing at the
        // next airport.
        if (live.state != LifecycleState::InSim) continue;
        live.standLat = 0;
        live.standLon = 0;
        live.standHeading = 0;
        live.standId = 0;
        live.standCargo = false;
    }
    lf_resetParkAirport();
    // The airport may have run with another limit. Once the user's value is back, the live
    // aircraft are reduced to fit it.
    if (MAX_LIVE.get() != userMaxLive) {
        MAX_LIVE.set(userMaxLive);
        gf_reduceLiveToMax();
    }
}

void lf_resetParkAirport() {
    // Must come first: the learned part is saved here, while the airport and its stands are still
    // filled.
    gf_closeApf();
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{};
    }
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirportAltitude.reset();
    }
    // Reads and clears the counter in one step, so an update arriving in between is not lost.
    if (gui.standUpdates.exchange(0) != 0) gf_invalidateBand(bottomPanelRect);
    staticRemovals.clear();
    staticCandidates.clear();
    gf_clearStands();
    gui.parkFileOk = false;
    gui.parkAirportName.set("");
    gui.parkPublisher.set("");
    gui.parkHandmade = false;
    gf_invalidateBand(bottomPanelRect);
}

bool gf_rereadParkAirports(bool reread, std::string &text) {
    // On failure the text is left as the caller passed it.
    if (!gf_readParkAirports(reread)) return false;
    const std::optional<ozk::ParkAirportEntry> first = lf_firstParkAirport();
    const std::string reserved = userReservedStand.get();
    // The reservation follows the list only for the current airport, with the user on the ground,
    // no pass running and no stand occupied; an empty or unchanged name alters nothing.
    if (reread && userOnGroundKnown && !guiBusy && first && first->icao == parkAirport.code && gui.userStand.empty() &&
        !first->reservedStand.empty() && first->reservedStand != reserved) {
        text = fmt::format("reserved stand changed from \"{}\" to \"{}\"", reserved, first->reservedStand);
        // The old stand is released before the new one is marked, or both would stay blocked for
        // the user until the next pass. Either name may be missing among the stands.
        if (!reserved.empty())
            if (const StandIterator old = gf_findStandByName(reserved); old != stands.end())
                old->reservedForUser = false;
        userReservedStand.set(first->reservedStand);
        gf_clearUserStand();
        if (const StandIterator now = gf_findStandByName(first->reservedStand); now != stands.end())
            now->reservedForUser = true;
        gf_invalidateBand(bottomPanelRect);
    }
    // A text that is already filled, by the change above or by the caller, is kept.
    if (text.empty()) text = "park airports and stands are okay";
    return true;
}

/*
 * Spreads the engine's slower work over the rounds, with remainders of the round count deciding
 * what is due. Requests arrive as flags: most are taken with exchange(false) and served once,
 * while the adjustment flag can stay set over two visits and holds off the park airport manager in
 * between. The idle pass and the next round work as a pair through flightPaused, so that stopping
 * and resuming each act once. The reset empties the shared state under one mutex at a time, never
 * nested, so it adds no lock order.
 */
#include "engine/engine_round.h"

#include "airports/airports_list.h"
#include "airports/park_airports.h"
#include "airports/park_state.h"
#include "airports/parking_file.h"
#include "airports/stands_lock.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_state.h"
#include "engine/engine_tick.h"
#include "engine/parking/adjustments.h"
#include "engine/parking/park_airport.h"
#include "engine/parking/parked_traffic.h"
#include "engine/parking/parking_limits.h"
#include "engine/parking/static_lists.h"
#include "engine/parking/static_search.h"
#include "engine/removal.h"
#include "engine/round_requests.h"
#include "engine/stands/stand_options.h"
#include "engine/stands/stand_taking.h"
#include "liveries/matcher.h"
#include "run_state/busy.h"
#include "run_state/engine_events.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "run_state/status_line.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "simlink/sim_queues.h"
#include "traffic_service/credential.h"
#include "traffic_service/traffic_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace {

using ozk::LifecycleState;

// The front key of recentLiveKeys: the couple search of its aircraft, then the static it replaces. The
// key goes in every case.
void lf_serveRecentLiveKey() {
    if (recentLiveKeys.empty()) return;
    const std::int32_t key = recentLiveKeys.front();
    // Taken out before the lookup, so the key of an aircraft that has gone cannot hold up those
    // behind it.
    recentLiveKeys.pop_front();
    const auto live = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                   [key](const ozk::LiveAircraft &a) { return a.key == key; });
    if (live == liveAircraft.end()) return;
    // A key can be queued more than once for the same aircraft; the flag keeps the couple search
    // to one run.
    if (!live->identity.coupleSearched) {
        lf_searchForCoupledCsAroundThisTime(slotNow.load(), *live);
        live->identity.coupleSearched = true;
    }
    if (!live->identity.callsign.empty()) gf_removeStaticReplacedByLive(*live);
}

void lf_serveFlushRequest() {
    if (!flushStaticRequested.exchange(false)) return;
    gf_removeAllStatics();
    // With this setting on, lf_requestRenewal stops asking for adjustments unless just parked
    // traffic is wanted, so the periodic renewal does not refill the stands.
    if (!INITIAL_LOAD_ONLY.get()) INITIAL_LOAD_ONLY.setChecked(true);
}

void lf_serveBlockedCallsign() {
    if (!blockCallsignChanged.exchange(false)) return;
    const std::string blocked = BLOCK_CALLSIGN.get();
    // The change flag is already used up here, so clearing the setting removes nothing and leaves
    // no request behind.
    if (blocked.empty()) return;
    const auto live = std::find_if(liveAircraft.begin(), liveAircraft.end(), [&blocked](const ozk::LiveAircraft &a) {
        return a.state == LifecycleState::InSim && a.identity.callsign == blocked;
    });
    if (live != liveAircraft.end()) gf_removeAct(*live);
}

// A park airport is set and its stands are loaded.
bool lf_parkAirportLoaded() {
    return !parkAirport.code.empty() && !stands.empty();
}

// With the traffic service the first visit arms the adjustment and lets the reader record the live
// traffic of the next 15 rounds; the next visit runs it. Without the service it runs at once.
void lf_serveAdjustment() {
    // Read without clearing, because the request must survive the first visit.
    if (!adjustmentRequested.load()) return;
    // exchange returns the old value: false on the first visit, which arms and leaves, and true on
    // the second, which goes on. A request made in round 20 is armed in round 30 and runs in round
    // 45; the manager, due in round 32, is skipped.
    if (hasRtCredential && !adjustmentArmed.exchange(true)) {
        gf_setBusy();
        trafficReader.recordSeen = true;
        return;
    }
    adjustmentArmed = false;
    gf_clearStatusLine();
    if (lf_parkAirportLoaded()) {
        // A switch of RT_PARKTRAFFIC_ONLY stays pending until an adjustment had parked traffic to act on.
        const bool switched = hasRtCredential && parkTrafficOnlyChanged.load();
        // The adjustment stands first in the condition so that it runs whether or not the setting
        // was switched.
        if (gf_adjustParking(switched) && switched) parkTrafficOnlyChanged = false;
    }
    adjustmentRequested = false;
}

void lf_serveMatchingChange() {
    // The flag is taken even when there are no keys, so an old change cannot clear keys collected
    // later.
    if (!matchingChanged.exchange(false) || noMatchKeys.empty()) return;
    gf_logNoMatches();
    gf_logText(fmt::format("{} No-matches cleared because of matching parameter change\n", noMatchKeys.size()));
    noMatchKeys.clear();
}

// Just raises the flag. lf_serveAdjustment has already run in this round, so a renewal from round
// 1200 is first visited in round 1215 and, with the traffic service, carried out in round 1230.
void lf_requestRenewal() {
    gf_logNoMatches();
    if (staticParkingActive && (!INITIAL_LOAD_ONLY.get() || gf_parkedTrafficOnly())) adjustmentRequested = true;
}

void lf_zeroPanelCount(std::atomic<std::int32_t> &count, const ui::Rect &band) {
    // The exchange zeroes the count and tells whether it was shown as something else, so an
    // unchanged panel is not redrawn.
    if (count.exchange(0) != 0) gf_invalidateBand(band);
}

} // namespace

void gf_engineRound() {
    if (flightPaused.exchange(false)) {
        gf_logText(fmt::format("{} Flight resumed", gf_utcClockText()));
        gf_setReaderFlightRunning(true);
    }
    std::int32_t r = roundCount.load();
    lf_serveRecentLiveKey();
    lf_serveFlushRequest();
    gf_avoidUserCollisions();
    gf_avoidTaxiCollisions();
    lf_serveBlockedCallsign();
    if (r % 5 == 0 && !userReservedStand.empty()) gf_clearUserStand();
    if (r % 15 == 0) lf_serveAdjustment();
    if (r % 30 == 0) lf_serveMatchingChange();
    if (r % 1200 == 0) lf_requestRenewal();
    if (r % 86400 == 0) {
        roundCount = 0;
        // The local copy is zeroed too, so the tests below see round 0: the static twins are
        // checked now, although 86400 is not a multiple of 61.
        r = 0;
        gf_logMatchingSummary();
        liveryCache.clear();
    }
    // While an armed adjustment waits for its second visit the manager does not run.
    if (r % 16 == 0 && !adjustmentArmed) gf_manageParkAirport(false);
    if (r % 61 == 0 && !staticAircraft.empty()) gf_removeStaticTwinsOfLive();
}

// exchange(true) is false just on the first pass of a pause, so the stop is handled and logged
// once.
void gf_engineIdlePass() {
    if (!flightPaused.exchange(true)) {
        gf_setReaderFlightRunning(false);
        {
            const std::lock_guard lock(simRequestMutex);
            // Positions computed before the pause would otherwise still be waiting when the flight
            // resumes.
            for (std::vector<AiPositionSet> &buffer : aiPositionBuffers)
                buffer.clear();
        }
        gf_logText(fmt::format("{} Flight not running", gf_utcClockText()));
    }
    // Created objects go on settling during a pause, since their timers advance with these calls.
    gf_processEngineEvents();
}

void gf_removeStaticTwinsOfLive() {
    for (const ozk::LiveAircraft &live : liveAircraft) {
        if (live.state != LifecycleState::InSim || !live.groundMode) continue;
        // A live "ABC12" is matched with a static "ABC12*".
        const std::string twin = live.identity.callsign + "*";
        const std::string &registration = live.identity.registration;
        for (ozk::AiAircraft &parked : staticAircraft) {
            // An empty registration is not compared; otherwise two aircraft that both lack one
            // would count as the same.
            if (parked.identity.callsign != twin &&
                (registration.empty() || parked.identity.registration != registration))
                continue;
            // Tested after the match, so a twin that is not in the simulator does not end the
            // search for one that is.
            if (parked.state != LifecycleState::InSim) continue;
            gf_removeAct(parked);
            break;
        }
    }
}

void gf_logNoMatches() {
    // gf_logText writes nothing while the log is closed.
    if (noMatchKeys.empty()) return;
    gf_logText("\nNo match found for: ");
    for (const std::string &key : noMatchKeys)
        gf_logText(key);
    gf_logText("");
}

void gf_resetEngine() {
    {
        const std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{};
    }
    {
        const std::lock_guard lock(parkAirportMutex);
        parkAirportAltitude.reset();
    }
    lf_zeroPanelCount(gui.liveCount, topPanelRect);
    lf_zeroPanelCount(gui.parkedLiveCount, bottomPanelRect);
    lf_zeroPanelCount(gui.parkedStaticCount, bottomPanelRect);
    {
        // Both lists are emptied under the mutex that gf_processEngineEvents holds while it works
        // on them.
        const std::lock_guard lock(engineEventMutex);
        engineEvents.clear();
        pendingCreatedObjects.clear();
    }
    ghostCallsigns.clear();
    staticCandidates.clear();
    liveryCache.clear();
    creationKeys.clear();
    {
        const std::lock_guard lock(parkAirportsMutex);
        parkAirports.clear();
    }
    removalQueue.clear();
    liveCreationQueue.clear();
    staticCreationQueue.clear();
    staticRemovals.clear();
    staticAircraft.clear();
    {
        const std::lock_guard lock(trafficBufferMutex);
        trafficBuffer.clear();
        trafficIntakeQueue.clear();
        trafficFeedRemaining = 0;
    }
    flareInProgress = false;
    if (guiBusy.exchange(false)) gf_invalidateBand(controlAreaRect);
    parkAirportLoadPending = false;
    softLearningAllowed = false;
    // Called while the live aircraft and the stands are still filled; both are emptied right
    // after.
    gf_keepParkedTimes();
    liveAircraft.clear();
    gf_clearStands();
    qnhHpa = 1013;
    apfAirportName.clear();
    apfPublisher.clear();
    apfAltitude = -1;
    learnedChangeCount = 0;
    noMatchKeys.clear();
}

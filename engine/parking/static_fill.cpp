/*
 * Tops up the parked aircraft from the history and turns finished candidates into static aircraft,
 * one per call. lf_fillFromHistory widens its search step by step, first for real fits and then,
 * if the settings allow it, for soft ones, and appends the hits to staticCandidates. The stands'
 * taken marks tell a search when to stop, while the length of the hit list decides how much is
 * cut. lf_placeNextStatic takes the last candidate of that list, checks it against live traffic
 * and the user's aircraft, and queues a creation request for it.
 */
#include "engine/parking/static_fill.h"

#include "airports/parking_file.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/random.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/live/ground_phases.h"
#include "engine/parking/static_search.h"
#include "engine/stands/stand_options.h"
#include "engine/stands/stand_taking.h"
#include "engine/stands/stand_text.h"
#include "liveries/dbase.h"
#include "liveries/matcher.h"
#include "run_state/gui_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// Counts the marks whoever set them, so stands held by live aircraft and by parked traffic are
// included.
std::int64_t lf_takenCount() {
    return std::count_if(stands.begin(), stands.end(), [](const Stand &s) { return s.taken; });
}

// Half-hour steps are shown with half an hour added: 0 reads 0.5 and 3 reads 2.
std::string lf_hoursText(std::int32_t halfHours) {
    return gf_numberText(static_cast<float>(halfHours * 0.5 + 0.5));
}

// Cuts the hits to the wanted number: the surplus of the last step goes at random, then the surplus of
// the whole list from its end.
void lf_cutToWanted(std::vector<ozk::StandHit> &batch, std::vector<ozk::StandHit> &found, std::int64_t present,
                    std::int64_t wanted) {
    std::int64_t n = static_cast<std::int64_t>(found.size()) + present - wanted;
    if (n > 0 && !batch.empty()) {
        gf_shuffle(batch);
        for (; n > 0 && !batch.empty(); --n)
            batch.pop_back();
    }
    found.insert(found.end(), batch.begin(), batch.end());
    batch.clear();
    // Counted anew because the batch has joined the list: 12 hits with 10 present and 20 wanted
    // lose the last two. The batch is left empty for a following search.
    for (n = static_cast<std::int64_t>(found.size()) + present - wanted; n > 0 && !found.empty(); --n)
        found.pop_back();
}

// The first live aircraft that holds the candidate's stand or a stand next to it.
const ozk::LiveAircraft *lf_liveNear(const ozk::StaticCandidate &candidate, const Stand *stand) {
    // The first match in list order wins, so an aircraft on a neighbouring stand can be returned
    // ahead of one on the stand itself. Without a stand only the candidate's own id is compared.
    for (const ozk::LiveAircraft &live : liveAircraft) {
        if (!gf_holdsStand(live)) continue;
        if (live.standId == candidate.sid) return &live;
        if (stand != nullptr &&
            std::find(stand->adjacent.begin(), stand->adjacent.end(), live.standId) != stand->adjacent.end())
            return &live;
    }
    return nullptr;
}

// A live aircraft that has not gone (waiting for admission, queued or in the simulator) and is the
// candidate's aircraft: by the parked-traffic hex id, a callsign or the registration.
const ozk::LiveAircraft *lf_liveTwin(const ozk::StaticCandidate &candidate) {
    const auto twin = std::find_if(liveAircraft.begin(), liveAircraft.end(), [&](const ozk::LiveAircraft &live) {
        // An aircraft on its way out, or whose creation is cancelled, no longer stands in the way
        // of its static twin.
        if (live.state == ozk::LifecycleState::Removing || live.cancelCreation) return false;
        // Candidates from the history carry hex id 0, which means none and must not be compared
        // with live keys.
        return (candidate.hexId != 0 && live.key == candidate.hexId) ||
               gf_isAircraftOf(live, candidate.callsignA, candidate.callsignB, candidate.registration);
    });
    return twin == liveAircraft.end() ? nullptr : &*twin;
}

// The next static key, 1..9999, that no static aircraft bears.
std::int32_t lf_nextStaticKey() {
    for (int tries = 0; tries < 9999; ++tries) {
        // The counter keeps its place between calls and goes from 9999 back to 1, so a key just
        // given up is not handed out again at once.
        staticKeyCounter = staticKeyCounter >= 9999 ? 1 : staticKeyCounter + 1;
        const auto key = static_cast<std::int32_t>(staticKeyCounter);
        if (std::none_of(staticAircraft.begin(), staticAircraft.end(),
                         [key](const ozk::AiAircraft &a) { return a.key == key; }))
            return key;
    }
    return static_cast<std::int32_t>(staticKeyCounter);
}

} // namespace

std::int64_t lf_wantedParkedCount() {
    const auto n = static_cast<std::int64_t>(stands.size());
    const std::int64_t p = parking_percentage.get();
    std::int64_t wanted = 1;
    // A single stand always asks for one aircraft, and so do two or three stands below 50 percent.
    // Otherwise the share is rounded: 3 stands at 60 percent give 2, 40 at 30 percent give 12, and
    // 4 at 10 percent give 0.
    if (n != 1 && (n > 3 || p >= 50)) wanted = std::llround(static_cast<double>(n * p) / 100.0);
    // gf_enforceMaxPark works with this number, so each call also renews the limit for live
    // arrivals.
    gui.maxPark = static_cast<std::int32_t>(wanted);
    gf_invalidateBand(bottomPanelRect);
    return wanted;
}

ozk::SlotTime lf_logClock() {
    // The slot is read once and returned, so the search uses the same time as the log even if the
    // clock moves on meanwhile.
    const ozk::SlotTime slot = slotNow.load();
    gf_logText(fmt::format("\n{} (utc) It is day {} ({}), {} hours", gf_clockStamp(), slot.weekday(),
                           gf_dayName(slot.weekday()), lf_hoursText(slot.halfHour())));
    return slot;
}

bool lf_searchWithFit(ozk::SlotTime slot, bool soft, std::int64_t wanted, std::vector<ozk::StandHit> &batch,
                      std::vector<ozk::StandHit> &found) {
    const std::int64_t takenBefore = lf_takenCount();
    const std::int32_t maxFit = MAX_FIT.get();
    bool reached = false;
    std::int32_t step = 0;
    // Steps run from 0 to maxFit inclusive: a maximum of 2 allows three searches. Step 0 is
    // searched even when enough stands are already taken.
    for (;; ++step) {
        lf_searchStands(slot, soft, step, batch, found);
        if (lf_takenCount() >= wanted) {
            // On success the last step's hits stay in batch for lf_cutToWanted; otherwise they
            // have all moved to found and batch is empty.
            reached = true;
            break;
        }
        found.insert(found.end(), batch.begin(), batch.end());
        batch.clear();
        if (step >= maxFit) break;
    }
    if (soft) {
        softFit = step;
    } else {
        // A real search resets softFit, so no value from an earlier soft search remains when none
        // follows.
        realFit = step;
        softFit = -1;
    }
    // Only stands taken during this search are reported, not those marked before it.
    const std::int64_t j = lf_takenCount() - takenBefore;
    if (j > 0)
        gf_logText(fmt::format("{} {} position{} found, Max fit={} hours{}{}", j, soft ? "soft" : "real",
                               j > 1 ? "s" : "", lf_hoursText(maxFit),
                               WEEK.get() ? std::string(", week") : fmt::format(", day {}", slot.weekday()),
                               fmt::format(", hh:{} or {} hrs fit: {} hour", slot.halfHour(),
                                           lf_hoursText(slot.halfHour()), lf_hoursText(step))));
    // The mark is set only by a soft search that found something; a real search clears it.
    gui.staticMark = soft && j > 0;
    gf_invalidateBand(bottomPanelRect);
    return reached;
}

void lf_fillFromHistory(ozk::SlotTime slot, std::int64_t wanted, std::int64_t present) {
    std::vector<ozk::StandHit> batch;
    std::vector<ozk::StandHit> found;
    batch.reserve(512);
    found.reserve(512);
    // A search that falls short needs no cut, since its hits are all in found already.
    if (lf_searchWithFit(slot, false, wanted, batch, found)) lf_cutToWanted(batch, found, present, wanted);
    // The soft search adds to the real hits in found and runs only while the number is still
    // short.
    if (static_cast<std::int64_t>(found.size()) + present < wanted && (PARK_SOFT.get() || PARK_FAKE.get()) &&
        lf_searchWithFit(slot, true, wanted, batch, found))
        lf_cutToWanted(batch, found, present, wanted);
    // Hex id 0 and the false flag mark these as history, so lf_resolveParkedStand later leaves
    // their statics alone.
    for (const ozk::StandHit &hit : found)
        staticCandidates.push_back({0, hit.offset, hit.airline, hit.type, hit.sid, hit.callsignA, hit.callsignB,
                                    hit.registration, false, hit.useCallsignA});
}

void lf_placeNextStatic() {
    if (stands.empty() || staticCandidates.empty()) return;
    // The candidate is off the list before the checks start, so one that is refused is not tried
    // again.
    const ozk::StaticCandidate candidate = std::move(staticCandidates.back());
    staticCandidates.pop_back();
    // May be null; lf_liveNear copes with that, and the test further down must stay ahead of the
    // first use of the stand's position.
    const Stand *stand = gf_standBySid(candidate.sid);
    if (const ozk::LiveAircraft *live = lf_liveNear(candidate, stand)) {
        if (LOG.get()) {
            if (live->standId == candidate.sid)
                gf_logText(fmt::format("{:8}: no static parking for {}, live aircraft {} standing here",
                                       gf_standText(candidate.sid), candidate.callsignA, live->identity.callsign));
            else
                gf_logText(fmt::format("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, "
                                       "possibly colliding",
                                       gf_standText(candidate.sid), candidate.callsignA, live->identity.callsign,
                                       gf_standText(live->standId)));
        }
        return;
    }
    // Tested again at placement because live aircraft can appear after the candidates were listed.
    if (const ozk::LiveAircraft *twin = lf_liveTwin(candidate)) {
        if (LOG.get())
            gf_logText(fmt::format("{:8}: no static parking for {}, live aircraft {} is the same aircraft",
                                   gf_standText(candidate.sid), candidate.callsignA, twin->identity.callsign));
        return;
    }
    if (stand == nullptr) {
        gf_logMarked(fmt::format("stand with id {} not found", candidate.sid));
        return;
    }
    if (gf_userWouldTouch({stand->lat, stand->lon}, gf_halfSpanNm(candidate.type))) {
        if (LOG.get())
            gf_logText(fmt::format("{:8}: no static parking for {}, user aircraft beside it",
                                   gf_standText(candidate.sid), candidate.callsignA));
        return;
    }
    const std::int32_t key = lf_nextStaticKey();
    ozk::AircraftIdentity identity;
    identity.airline = candidate.airline;
    identity.type = candidate.type;
    // Without a callsign one is made from airline and key: ABC with key 37 becomes ABC37*.
    identity.callsign =
        candidate.callsignA.empty() ? fmt::format("{}{}*", candidate.airline, key) : gf_staticCallsign(candidate);
    // The couple callsigns keep their original form, without the "*" of the static callsign.
    identity.coupleCallsignA = candidate.callsignA;
    identity.coupleCallsignB = candidate.callsignB;
    identity.registration = candidate.registration;
    ozk::AiAircraft aircraft(identity);
    aircraft.category = gf_sizeCategory(identity.type);
    aircraft.key = key;
    staticAircraft.push_back(
        gf_makeParkedAct(std::move(aircraft), stand->sid, {stand->lat, stand->lon}, stand->heading, stand->cargo));
    ozk::AiAircraft &placed = staticAircraft.back();
    // The aircraft is already in staticAircraft while its livery is matched; if none fits it is
    // taken out again, and placed must not be used after that.
    if (!gf_matchStandLivery(placed, *stand)) {
        staticAircraft.pop_back();
        return;
    }
    // lf_resolveParkedStand reads these two on a later pass to recognise the static as parked
    // traffic and to list it again under its key.
    placed.fromParkedTraffic = candidate.fromParkedTraffic;
    placed.parkedTrafficKey = candidate.hexId;
    gf_setArrival(placed, candidate.offset);
    placed.state = ozk::LifecycleState::CreationQueued;
    AiCreateRequest request{};
    request.initPos.Latitude = placed.standLat;
    request.initPos.Longitude = placed.standLon;
    request.initPos.Altitude = 0;
    request.initPos.Pitch = 0;
    request.initPos.Bank = 0;
    // The stand heading is in radians and the request takes degrees: 1.5708 becomes 90.
    request.initPos.Heading = placed.standHeading * degreesPerRadian;
    request.initPos.OnGround = 1;
    request.initPos.Airspeed = 0;
    request.callsign = placed.identity.callsign;
    request.liveryTitle = placed.liveryTitle;
    // This is the static key from 1 to 9999, not the candidate's hex id, which is kept in
    // parkedTrafficKey.
    request.hexId = key;
    staticCreationQueue.push_back(std::move(request));
}

std::string gf_staticCallsign(const ozk::StaticCandidate &candidate) {
    std::string callsign = candidate.useCallsignA ? candidate.callsignA : candidate.callsignB;
    // Trailing underscores go before the star is added: ABC12_ becomes ABC12*, and a callsign that
    // already ends in "*" gets no second one. lf_resolveParkedStand relies on exactly one star.
    while (!callsign.empty() && callsign.back() == '_')
        callsign.pop_back();
    if (!callsign.ends_with('*')) callsign += '*';
    return callsign;
}

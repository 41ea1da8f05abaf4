/*
 * Takes aircraft out of the traffic according to how far their creation has come. One with an
 * object in the simulator is set to Removing and its object id queued, while its list element
 * stays; one still waiting loses its request and its element together. Requests and aircraft are
 * linked by key, because erasing moves elements and makes indexes and references stale.
 */
#include "engine/removal.h"

#include "core/log.h"
#include "engine/engine_state.h"
#include "engine/stands/stand_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace {

void lf_freeStand(std::int32_t standId) {
    if (standId == 0) return;
    if (Stand *stand = gf_standBySid(standId)) stand->occupiedByLive = false;
}

// Fills the gap with the last element instead of shifting, so the order changes and an index or
// reference to the last element no longer holds. The index must be below the size; the test avoids
// moving an element onto itself.
template <class List> void lf_eraseAt(List &list, std::size_t index) {
    if (index + 1 != list.size()) list[index] = std::move(list.back());
    list.pop_back();
}

// Takes every request of the callsign out of the queue, keeping the order of the others; the keys they
// were made for.
std::vector<std::int32_t> lf_takeQueuedRequests(std::deque<AiCreateRequest> &queue, const std::string &callsign) {
    std::vector<std::int32_t> keys;
    std::erase_if(queue, [&](const AiCreateRequest &request) {
        if (request.callsign != callsign) return false;
        keys.push_back(request.hexId);
        return true;
    });
    return keys;
}

template <class List> std::optional<std::size_t> lf_indexOfKey(const List &list, std::int32_t key) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].key == key) return i;
    return std::nullopt;
}

} // namespace

void gf_removeAct(ozk::AiAircraft &aircraft) {
    if (aircraft.state == ozk::LifecycleState::Removing) return;
    lf_freeStand(aircraft.standId);
    // A Recreate aircraft's object is already in the removal queue: it now goes for good.
    const bool queued = aircraft.state == ozk::LifecycleState::Recreate;
    aircraft.state = ozk::LifecycleState::Removing;
    // The object must not enter the removal queue a second time.
    if (queued) return;
    if (aircraft.objectId != 0) {
        removalQueue.push_back(aircraft.objectId);
    } else {
        gf_logMarked(fmt::format("removing act {} with objectId=0 ?", aircraft.identity.label()));
    }
}

bool gf_cancelQueuedLiveCreation(const std::string &callsign) {
    const std::vector<std::int32_t> keys = lf_takeQueuedRequests(liveCreationQueue, callsign);
    for (const std::int32_t key : keys)
        if (const auto index = lf_indexOfKey(liveAircraft, key)) gf_eraseLiveAircraft(*index);
    // True when a request was withdrawn, even if no aircraft with its key was found.
    return !keys.empty();
}

bool gf_cancelQueuedStaticCreation(const std::string &callsign) {
    const std::vector<std::int32_t> keys = lf_takeQueuedRequests(staticCreationQueue, callsign);
    for (const std::int32_t key : keys)
        if (const auto index = lf_indexOfKey(staticAircraft, key)) gf_eraseStaticAircraft(*index);
    return !keys.empty();
}

void gf_freeLiveStand(const ozk::AiAircraft &aircraft) {
    lf_freeStand(aircraft.standId);
}

void gf_eraseLiveAircraft(std::size_t index) {
    gf_freeLiveStand(liveAircraft[index]);
    lf_eraseAt(liveAircraft, index);
}

void gf_eraseStaticAircraft(std::size_t index) {
    lf_eraseAt(staticAircraft, index);
}

void gf_forEachStatic(const std::function<void(ozk::AiAircraft &)> &visit) {
    // The keys are collected first because visit may erase statics, which reorders the list; each
    // one is looked up again, and those gone by then are skipped.
    std::vector<std::int32_t> keys;
    keys.reserve(staticAircraft.size());
    for (const ozk::AiAircraft &parked : staticAircraft)
        keys.push_back(parked.key);
    for (const std::int32_t key : keys)
        if (const auto index = lf_indexOfKey(staticAircraft, key)) visit(staticAircraft[*index]);
}

void gf_letStaticGo(ozk::AiAircraft &parked) {
    if (parked.state == ozk::LifecycleState::InSim) {
        gf_removeAct(parked);
    } else if (parked.state == ozk::LifecycleState::CreationQueued) {
        // Copied because the cancelling can erase parked, and its callsign with it. The flag is
        // set only when no request was found, in which case nothing was erased and parked is still
        // valid.
        const std::string callsign = parked.identity.callsign;
        if (!gf_cancelQueuedStaticCreation(callsign)) parked.cancelCreation = true;
    }
}
